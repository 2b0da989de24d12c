#!/usr/bin/env bash
# Line time of one fax by coding: three fine text pages at 14400 bit/s through telvane-vmodem at
# real-time line speed (Class 1), sent by efax (MH) and by the engine with MH, with MR, and with
# ECM and MMR. For each call it prints the line time the modem measured, its ratio to efax's,
# and the engine's CPU time as a share of the call.
# Targets: MR at most 0.80 and ECM+MMR at most 0.65 times efax's line time; engine CPU under 2 %.
#   bench/engine/coding_vs_efax.sh [BUILD_DIR]        (default: build/release)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build/release}
vmodem=$build/tools/vmodem/telvane-vmodem
cli=$build/tools/cli/telvane-cli
sender=$build/bench/engine/engine_send
for tool in "$vmodem" "$cli" "$sender"; do
  [[ -x "$tool" ]] || { echo "missing $tool (build it first)" >&2; exit 2; }
done
command -v efax >/dev/null || { echo "efax is not installed" >&2; exit 2; }

work=$(mktemp -d /tmp/coding_vs_efax.XXXXXX)
vm_pid=
cleanup() {
  [[ -n "$vm_pid" ]] && kill "$vm_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export TELVANE_LOCK_DIR=$work

# Three text pages in the fax font, fine resolution: efax gets the same pages as G3 TIFF files.
for ((p = 1; p <= 3; p++)); do
  printf 'Page %d of the benchmark document\r\n\r\n' "$p"
  for ((l = 1; l <= 40; l++)); do
    printf 'Line %02d: The quick brown fox jumps over the lazy dog. 0123456789 %d\r\n' "$l" "$p"
  done
  ((p < 3)) && printf '\f'
done >"$work/doc.txt"
"$cli" convert "$work/doc.txt" --fine -o "$work/doc.apf" >/dev/null
"$sender" tiff "$work/doc.apf" "$work/doc"

start_modem() {
  rm -f "$work/modem" "$work/report.json"
  "$vmodem" --link "$work/modem" --class 1 --max-rate 14400 --calls 1 --timeout 900 \
    --report "$work/report.json" >"$work/vmodem.log" 2>&1 &
  vm_pid=$!
  for _ in $(seq 100); do [[ -e "$work/modem" ]] && return; sleep 0.05; done
  echo "the virtual modem did not start" >&2; exit 1
}

stop_modem() {
  wait "$vm_pid" 2>/dev/null || true
  vm_pid=
}

# A number field of the modem's report on the call.
report() {
  sed -n "s/.*\"$1\":\([0-9.]*\).*/\1/p" "$work/report.json" | tail -1
}

start_modem
efax -d "$work/modem" -o1 -h "" -l 4711 -v "ewinch" -t 5551234 "$work"/doc-*.tif >"$work/efax.log" 2>&1 ||
  { echo "efax failed, see its log:" >&2; cat "$work/efax.log" >&2; exit 1; }
stop_modem
efax_line=$(report line_seconds)
[[ -n "$efax_line" ]] || { echo "no line time for efax" >&2; exit 1; }

printf '%-10s %8s %8s %10s %8s %s\n' sender line_s ratio cpu_s cpu_% target
printf '%-10s %8.1f %8s %10s %8s %s\n' "efax MH" "$efax_line" 1.00 - - -
for coding in mh mr ecm-mmr; do
  start_modem
  out=$("$sender" send "$work/modem" 1 "$work/$coding.log" "$work/doc.apf" "$coding") ||
    { echo "engine ($coding) failed: $out" >&2; exit 1; }
  stop_modem
  line=$(report line_seconds)
  cpu=$(awk '{ print $4 }' <<<"$out")
  wall=$(awk '{ print $2 }' <<<"$out")
  target=$(case $coding in mr) echo "at most 0.80" ;; ecm-mmr) echo "at most 0.65" ;; *) echo - ;; esac)
  printf '%-10s %8.1f %8.2f %10.3f %8.3f %s\n' "engine $coding" "$line" \
    "$(awk -v a="$line" -v b="$efax_line" 'BEGIN { print a / b }')" "$cpu" \
    "$(awk -v c="$cpu" -v w="$wall" 'BEGIN { print 100 * c / w }')" "$target"
done
