#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite (CTest).
#   scripts/test.sh [release|asan|debug] [ctest arguments, e.g. -L convert]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
config=release
if [[ $# -gt 0 && "$1" != -* ]]; then config=$1; shift; fi
"$top/scripts/setup.sh" "$config"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
if [[ "$config" == asan ]]; then
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi
# Most of the suite's time is spent waiting: calls through the virtual modem run the line at its
# speed. So tests run side by side, as test-resources.json allows (see telvane_test in
# cmake/Telvane.cmake): one test per processor that works it, and up to 16 real-time tests (label
# `realtime`) waiting beside them; -j leaves room for both.
ctest --test-dir "$top/build/$config" --output-on-failure -j "$(($(nproc) + 16))" \
  --resource-spec-file "$top/build/$config/test-resources.json" --timeout 300 "$@"
