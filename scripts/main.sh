#!/usr/bin/env bash
# Sets up and runs the most complete job the program can do today, in a terminal, also on a
# machine without a display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" release
bin="$top/build/release"
out="$top/out"
mkdir -p "$out"

# The sample scanned page (a business letter, 1-bit and 24-bit) becomes an APF fax file, and
# what will be sent is drawn as PNG images under out/.
cli="$bin/tools/cli/telvane-cli"
if [[ -x "$cli" ]]; then
  python3 "$top/resources/samples/make_samples.py" "$out/samples"
  "$cli" convert "$out/samples/letter.bmp" -o "$out/letter.APF" --fine --station-id "+44 23 9200 0102"
  "$cli" info "$out/letter.APF"
  "$cli" render "$out/letter.APF" -o "$out/letter"
  "$cli" convert "$out/samples/letter-colour.bmp" -o "$out/letter-colour.APF" --fine
  "$cli" render "$out/letter-colour.APF" -o "$out/letter-colour"
  echo "main: look at what will be sent: $out/letter-1.png and $out/letter-colour-1.png"

  # A real fax: the letter goes through a virtual fax modem on a pseudo-terminal to a software
  # fax machine, which writes what it received; those pages become PNG images next to the sent one.
  vmodem="$bin/tools/vmodem/telvane-vmodem"
  if [[ -x "$vmodem" ]] && "$cli" send --help >/dev/null 2>&1; then
    run="$(mktemp -d)"
    rm -f "$out/received.tif" "$out"/received-*.png
    "$vmodem" --link "$run/modem" --tiff "$out/received.tif" --report "$run/call.json" \
      --speed 8 --calls 1 --timeout 120 --remote-id "+1 555 0100" >"$run/vmodem.log" 2>&1 &
    vmodem_pid=$!
    trap 'kill "$vmodem_pid" 2>/dev/null || true; rm -rf "$run"' EXIT
    for _ in $(seq 100); do [[ -e "$run/modem" ]] && break; sleep 0.1; done
    echo "main: sending $out/letter.APF to 555 0123 through the virtual fax modem ($run/modem)"
    "$cli" send "$out/letter.APF" --device "$run/modem" --to "5550123^Ann Example" \
      --station-id "+44 23 9200 0102" --history "$out/fax-history.txt"
    wait "$vmodem_pid" || true
    tiffcp -c none "$out/received.tif" "$run/plain.tif"
    python3 "$top/scripts/tiff_to_png.py" "$run/plain.tif" "$out/received" | sed 's/^/main: received page: /'
    echo "main: compare what was sent ($out/letter-1.png) with what the fax machine received ($out/received-1.png);"
    echo "      the fax history is in $out/fax-history.txt"
  fi
fi

if [[ -x "$bin/app/telvane" ]]; then
  echo "main: starting telvane for 5 seconds${DISPLAY:+ on $DISPLAY}"
  if [[ -z "${DISPLAY:-}" ]]; then
    xvfb-run -a timeout 5 "$bin/app/telvane" || true
  else
    timeout 5 "$bin/app/telvane" || true
  fi
  # Pictures of the windows in both editions, so that they can be seen without a desktop too.
  shots="$bin/tests/gui/gui_screenshots"
  if [[ -x "$shots" ]]; then
    if [[ -z "${DISPLAY:-}" ]]; then xvfb-run -a "$shots" "$out/windows" >/dev/null || true
    else "$shots" "$out/windows" >/dev/null || true; fi
    echo "main: pictures of the windows (English and Chinese): $out/windows/*.png"
  fi
  echo "main: open the window on a desktop with: $bin/app/telvane (or telvane-zh; /S for the settings only)"
else
  echo "main: built into $bin"
fi
