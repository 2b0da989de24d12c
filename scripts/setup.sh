#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), then configures and
# builds one configuration into build/CONFIG.
#   scripts/setup.sh [release|debug|asan|fuzz]     (default: release)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
config=${1:-release}

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed" || missing+=("$pkg")
done < "$top/scripts/packages.txt"
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  as_root=()
  [[ $(id -u) -ne 0 ]] && as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

args=(-G Ninja -S "$top" -B "$top/build/$config")
case "$config" in
  release) args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  debug)   args+=(-DCMAKE_BUILD_TYPE=Debug) ;;
  asan)    args+=(-DCMAKE_BUILD_TYPE=Debug -DTELVANE_SANITIZE=ON -DTELVANE_BENCH=OFF) ;;
  fuzz)    args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                  -DTELVANE_FUZZ=ON -DTELVANE_BENCH=OFF) ;;
  *) echo "setup: unknown configuration '$config' (release, debug, asan, fuzz)" >&2; exit 2 ;;
esac
cmake "${args[@]}" >/dev/null
cmake --build "$top/build/$config" -j "$(nproc)"
