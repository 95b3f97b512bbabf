#!/usr/bin/env bash
# Configures and builds the three builds: native, win64, win32.
# BUILD_DIR (default ./build) lets several work trees or people build side by side.
# Usage: scripts/build.sh [native|win64|win32 ...]   (default: all three)
# KV_TARGETS="KVTray kvsend ..." builds only those targets (and what they need)
# of each build, as the demo does; all of them otherwise.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
B=${BUILD_DIR:-$ROOT/build}
TP="-DKV_THIRD_PARTY=$ROOT/build/third_party"
jobs=${JOBS:-$(nproc)}
builds=("$@"); [ ${#builds[@]} -gt 0 ] || builds=(native win64 win32)
for b in "${builds[@]}"; do
  case $b in
    native) args=(-DCMAKE_BUILD_TYPE=Debug) ;;
    win64)  args=(-DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release) ;;
    win32)  args=(-DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release) ;;
    *) echo "unknown build $b" >&2; exit 2 ;;
  esac
  # (A win32 build configured before it had the tests is configured again.)
  if [ ! -f "$B/$b/build.ninja" ] || grep -q '^KV_WINDOWS_TESTS:BOOL=OFF' "$B/$b/CMakeCache.txt" 2>/dev/null; then
    cmake -S "$ROOT" -B "$B/$b" -G Ninja $TP "${args[@]}" -UKV_WINDOWS_TESTS >/dev/null
  fi
  targets=()
  for t in ${KV_TARGETS:-}; do targets+=(--target "$t"); done
  cmake --build "$B/$b" -j "$jobs" "${targets[@]}"
done
