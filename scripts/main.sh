#!/usr/bin/env bash
# Sets up and runs the most complete job the program can do today, in a terminal, also on a
# machine without a display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" release
bin="$top/build/release"
out="$top/out"
mkdir -p "$out"

if [[ -x "$bin/app/telvane" ]]; then
  echo "main: starting telvane for 5 seconds${DISPLAY:+ on $DISPLAY}"
  if [[ -z "${DISPLAY:-}" ]]; then
    xvfb-run -a timeout 5 "$bin/app/telvane" || true
  else
    timeout 5 "$bin/app/telvane" || true
  fi
  echo "main: open the window on a desktop with: $bin/app/telvane (or telvane-zh)"
else
  echo "main: built into $bin"
fi
