#!/usr/bin/env bash
# Adds a fax queue to the print spooler, so that any program's Print dialog can send a fax.
#   scripts/fax-printer.sh                    lists the modems found; with one, uses it
#   scripts/fax-printer.sh --device PATH      uses that modem
#   scripts/fax-printer.sh --virtual          starts telvane-vmodem for a try-out and uses it
# More: --name QUEUE (default Fax), --class auto|1|2|2.0, --history FILE, and --station-id TEXT, this
# station's ID in the header of every fax (asked for when not given and the script runs in a terminal).
# Needs the telvane backend installed (the package, or sudo cmake --install build/release --prefix /usr) and
# the right to administer the spooler (run it with sudo).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
name=Fax device= class=auto station_id= history= virtual=0

while (($#)); do
  case $1 in
    --name) name=$2; shift 2 ;;
    --device) device=$2; shift 2 ;;
    --class) class=$2; shift 2 ;;
    --station-id) station_id=$2; shift 2 ;;
    --history) history=$2; shift 2 ;;
    --virtual) virtual=1; shift ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "fax-printer: unknown argument '$1' (--help lists them)" >&2; exit 2 ;;
  esac
done

# The spooler runs backends from its own folder only (/usr/lib/cups on Debian).
serverbin=${CUPS_SERVERBIN:-$(cups-config --serverbin 2>/dev/null || echo /usr/lib/cups)}
if [[ ! -e $serverbin/backend/telvane ]]; then
  echo "fax-printer: no telvane backend in $serverbin/backend; install the package (README," \
       "\"Installing the package\") or sudo cmake --install build/release --prefix /usr" >&2
  exit 1
fi
ppd=
for candidate in /usr/share/ppd/telvane/telvane-fax.ppd /usr/local/share/ppd/telvane/telvane-fax.ppd \
                 "$top/tools/cups/telvane-fax.ppd"; do
  [[ -f $candidate ]] && ppd=$candidate && break
done

# The station ID is the sender's number on every page's header and in the remote's display.
if [[ -z $station_id && -t 0 ]]; then
  read -r -p "fax-printer: this station's ID, usually your fax number (for example +1 555 0100): " station_id
fi
if [[ -n $station_id ]] && ! LC_ALL=C grep -Eq '^[ -~]{1,20}$' <<<"$station_id"; then
  echo "fax-printer: the station ID must be 1 to 20 printable ASCII characters" >&2
  exit 2
fi
if [[ -z $station_id ]]; then
  echo "fax-printer: warning: no station ID set; faxes show the factory ID 'Kelmora Z310' as the sender" \
       "unless the job or its owner's settings give one. Set it later with:" >&2
  echo "  sudo lpadmin -p $name -o 'station-id-default=\"+1 555 0100\"'" >&2
fi

modems() {
  local d
  for d in /dev/serial/by-id/* /dev/ttyACM* /dev/ttyUSB*; do [[ -e $d ]] && echo "$d"; done
}

if ((virtual)); then
  vmodem=$(command -v telvane-vmodem || echo "$top/build/release/tools/vmodem/telvane-vmodem")
  tryout=/tmp/telvane-fax-tryout
  mkdir -p -m 0700 "$tryout"
  # Received faxes land in $tryout/rx.tif (rx-2.tif ... for later ones), a report per call in calls.json.
  "$vmodem" --link "$tryout/modem" --class 1,2,2.0 --speed 4 --tiff "$tryout/rx.tif" \
    --report "$tryout/calls.json" --timeout 3600 >"$tryout/vmodem.log" 2>&1 &
  for _ in $(seq 50); do [[ -e $tryout/modem ]] && break; sleep 0.1; done
  [[ -e $tryout/modem ]] || { echo "fax-printer: telvane-vmodem did not start (see $tryout/vmodem.log)" >&2; exit 1; }
  device=$tryout/modem
  echo "fax-printer: the virtual modem (process $!) receives for an hour into $tryout/"
elif [[ -z $device ]]; then
  mapfile -t found < <(modems)
  if ((${#found[@]} == 0)); then
    echo "fax-printer: no modem found; plug one in, name it with --device PATH, or try --virtual" >&2
    exit 1
  fi
  if ((${#found[@]} > 1)); then
    echo "fax-printer: modems found; choose one with --device:" >&2
    printf '  %s\n' "${found[@]}" >&2
    exit 1
  fi
  device=${found[0]}
  echo "fax-printer: using the modem $device"
fi

# The URI's values are percent-encoded; the history file and the class are the queue's own.
encode() { python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe="/"))' "$1"; }
uri="telvane:$(encode "$device")?class=$(encode "$class")"
[[ -n $history ]] && uri+="&history=$(encode "$history")"

args=(-p "$name" -E -v "$uri" -D "Fax through $device")
[[ -n $ppd ]] && args+=(-P "$ppd")
# lpadmin splits option values at blanks unless they are quoted.
quoted=${station_id//\\/\\\\}
quoted=${quoted//\"/\\\"}
[[ -n $station_id ]] && args+=(-o "station-id-default=\"$quoted\"")
lpadmin "${args[@]}"
echo "fax-printer: queue '$name' added. Send a fax with:"
echo "  lp -d $name -o phone=NUMBER document.pdf"
echo "and follow it with: lpstat -l -W all -o $name"
