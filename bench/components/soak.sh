#!/usr/bin/env bash
# Soak run of the send component through the virtual modem: 100 faxes in a row, alternating
# classes and outcomes, then the open files, threads and resident memory compared with those
# after the first run. Needs the release build (scripts/setup.sh release).
#   bench/components/soak.sh [RUNS]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build="$top/build/release"
cmake --build "$build" --target telvane-soak telvane-vmodem -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/components/telvane-soak" "$build/tools/vmodem/telvane-vmodem" "$work" "${1:-100}"
