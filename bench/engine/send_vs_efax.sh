#!/usr/bin/env bash
# Sends the same one-page and three-page documents through telvane-vmodem at real-time line
# speed (Class 1, remote limited to 9600 and to 14400 bit/s), once with the engine and once with
# efax, and prints for each call: the wall time of both senders and their ratio, the engine's CPU
# time, and the delay from each modem reply to the engine's next AT command beyond its deliberate
# pause (median and 99th percentile, from the engine's dispatch log). The last line sums up the
# case that matters most: three fine pages at 14400 bit/s (target: the engine at most 1.05 times
# efax's time). TELVANE_BENCH_KEEP=FOLDER keeps the logs of every call there.
#   bench/engine/send_vs_efax.sh [BUILD_DIR]        (default: build/release)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/bench/engine/calls.sh"
keep=${TELVANE_BENCH_KEEP:-}
[[ -n "$keep" ]] && mkdir -p "$keep"

make_doc 1 one
make_doc 3 three

now() { date +%s.%N; }

# Reply-to-command delays in ms beyond the pause the engine keeps before that command on
# purpose: 100 ms before an AT command (210 ms for the first one of a run, which waits for the
# session's first status tick of 2 x 55 ms); 40 ms before a Class 1 modulation or frame command,
# 240 ms after an OK, 540 ms before a post-page message (queries such as AT+FTM=? are plain AT
# commands). Times are rounded to the log's whole milliseconds. Hang-up commands, with their
# one-second pauses, are left out.
delays() {  # dispatch log
  awk '
    function ms(t) { return t * 1000 }
    $2 == "Dispatch" && $3 == "ReadCom" { last = $1; next }
    $2 == "Dispatch" && $3 == "WriteCom" && $5 ~ /^AT/ && last != "" {
      cmd = $5
      if (cmd ~ /^ATH/) { last = ""; next }
      d = int(ms($1) - ms(last) + 0.5)
      n = split(cmd ~ /^AT\+F(TH|RH|TM|RM|TS|RS)=[0-9]/ ? "40 240 540" : "100 210", pauses, " ")
      best = -1
      for (i = 1; i <= n; i++) if (d >= pauses[i] && (best < 0 || d - pauses[i] < best)) best = d - pauses[i]
      if (best >= 0) print best
      last = ""
    }' "$1" | sort -n | awk '
    { v[NR] = $1 }
    END {
      if (NR == 0) { print "n/a n/a 0"; exit }
      m = v[int((NR + 1) / 2)]; i = int(NR * 0.99 + 0.999); if (i < 1) i = 1; if (i > NR) i = NR
      printf "%.0f %.0f %d\n", m, v[i], NR
    }'
}

printf '%-6s %-6s %10s %10s %6s %10s %8s %14s %14s\n' rate pages engine_s efax_s ratio engine_cpu cpu_% \
  delay_med_ms delay_p99_ms
summary=
for rate in 9600 14400; do
  for doc in one three; do
    pages=$([[ $doc == one ]] && echo 1 || echo 3)

    start_modem "$rate"
    t0=$(now)
    out=$("$sender" send "$work/modem" 1 "$work/$doc.log" "$work/$doc.apf") || { echo "engine failed: $out" >&2; exit 1; }
    t1=$(now)
    stop_modem
    engine_wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
    cpu=$(awk '{ print $4 }' <<<"$out")
    call_wall=$(awk '{ print $2 }' <<<"$out")

    start_modem "$rate"
    t0=$(now)
    efax -d "$work/modem" -o1 -h "" -l 4711 -v "ewinch" -t 5551234 "$work/$doc"-*.tif >"$work/efax.log" 2>&1 ||
      { echo "efax failed, see its log:" >&2; cat "$work/efax.log" >&2; exit 1; }
    t1=$(now)
    stop_modem
    efax_wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')

    if [[ -n "$keep" ]]; then
      cp "$work/$doc.log" "$keep/engine-$rate-$doc.log"
      cp "$work/efax.log" "$keep/efax-$rate-$doc.log"
    fi
    ratio=$(awk -v e="$engine_wall" -v f="$efax_wall" 'BEGIN { printf "%.2f", e / f }')
    read -r med p99 count < <(delays "$work/$doc.log")
    printf '%-6s %-6s %10.2f %10.2f %6s %10.3f %8.3f %14s %14s\n' "$rate" "$pages" "$engine_wall" "$efax_wall" \
      "$ratio" "$cpu" "$(awk -v c="$cpu" -v w="$call_wall" 'BEGIN { print 100 * c / w }')" "$med" "$p99 (n=$count)"
    if [[ $rate == 14400 && $doc == three ]]; then
      summary=$(printf '3 fine pages at 14400 bit/s: engine %.1f s, efax %.1f s, ratio %s (target: at most 1.05)' \
        "$engine_wall" "$efax_wall" "$ratio")
    fi
  done
done
echo "$summary"
