# What the call benchmarks share (sourced, with `top` and the build folder as $1 set): the tools,
# a scratch folder removed at the end, the virtual modem started for one call and waited for,
# and a text document of fine pages in the fax font with the same pages as G3 TIFF for efax.
build=${1:-$top/build/release}
vmodem=$build/tools/vmodem/telvane-vmodem
cli=$build/tools/cli/telvane-cli
sender=$build/bench/engine/engine_send
for tool in "$vmodem" "$cli" "$sender"; do
  [[ -x "$tool" ]] || { echo "missing $tool (build it first)" >&2; exit 2; }
done
command -v efax >/dev/null || { echo "efax is not installed" >&2; exit 2; }

work=$(mktemp -d /tmp/telvane_bench.XXXXXX)
vm_pid=
cleanup() {
  [[ -n "$vm_pid" ]] && kill "$vm_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export TELVANE_LOCK_DIR=$work

make_doc() {  # pages name
  local pages=$1 name=$2 p l
  for ((p = 1; p <= pages; p++)); do
    printf 'Page %d of the benchmark document\r\n\r\n' "$p"
    for ((l = 1; l <= 40; l++)); do
      printf 'Line %02d: The quick brown fox jumps over the lazy dog. 0123456789 %d\r\n' "$l" "$p"
    done
    ((p < pages)) && printf '\f'
  done >"$work/$name.txt"
  "$cli" convert "$work/$name.txt" --fine -o "$work/$name.apf" >/dev/null
  "$sender" tiff "$work/$name.apf" "$work/$name"
}

start_modem() {  # rate
  rm -f "$work/modem" "$work/report.json"
  "$vmodem" --link "$work/modem" --class 1 --max-rate "$1" --calls 1 --timeout 900 \
    --report "$work/report.json" >"$work/vmodem.log" 2>&1 &
  vm_pid=$!
  for _ in $(seq 100); do [[ -e "$work/modem" ]] && return; sleep 0.05; done
  echo "the virtual modem did not start" >&2; exit 1
}

stop_modem() {
  wait "$vm_pid" 2>/dev/null || true
  vm_pid=
}
