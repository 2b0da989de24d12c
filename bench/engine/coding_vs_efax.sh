#!/usr/bin/env bash
# Line time of one fax by coding: three fine text pages at 14400 bit/s through telvane-vmodem at
# real-time line speed (Class 1), sent by efax (MH) and by the engine with MH, with MR, and with
# ECM and MMR. For each call it prints the line time the modem measured, its ratio to efax's,
# and the engine's CPU time as a share of the call.
# Targets: MR at most 0.80 and ECM+MMR at most 0.65 times efax's line time; engine CPU under 2 %.
#   bench/engine/coding_vs_efax.sh [BUILD_DIR]        (default: build/release)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/bench/engine/calls.sh"
make_doc 3 doc

# A number field of the modem's report on the call.
report() {
  sed -n "s/.*\"$1\":\([0-9.]*\).*/\1/p" "$work/report.json" | tail -1
}

start_modem 14400
efax -d "$work/modem" -o1 -h "" -l 4711 -v "ewinch" -t 5551234 "$work"/doc-*.tif >"$work/efax.log" 2>&1 ||
  { echo "efax failed, see its log:" >&2; cat "$work/efax.log" >&2; exit 1; }
stop_modem
efax_line=$(report line_seconds)
[[ -n "$efax_line" ]] || { echo "no line time for efax" >&2; exit 1; }

printf '%-10s %8s %8s %10s %8s %s\n' sender line_s ratio cpu_s cpu_% target
printf '%-10s %8.1f %8s %10s %8s %s\n' "efax MH" "$efax_line" 1.00 - - -
for coding in mh mr ecm-mmr; do
  start_modem 14400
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
