#!/usr/bin/env bash
# Runs every test tier: installs what is missing, builds the three builds, runs
# the native unit tests, then the Windows tests and the end-to-end tests under
# Wine in a prefix and an X display of their own.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$ROOT/build}
cd "$ROOT"

bash scripts/setup.sh || exit 1
bash scripts/build.sh native win64 win32 || { echo "BUILD FAILED"; exit 1; }

status=0
summary=()
run_tier() {  # name, command...
  local name=$1; shift
  echo "=== $name"
  local log="$BUILD_DIR/$name.log"
  # Into a file, not a pipe: programs a Windows test starts may inherit the
  # pipe and keep it open after the test program ends.
  "$@" >"$log" 2>&1 </dev/null
  local rc=$?
  cat "$log"
  local line; line=$(grep -E '^\[  (PASSED|FAILED)  \]|tests? ran|^ *[0-9]+ FAILED TESTS?|^fuzz_[a-z_]+: ' "$log" | tr '\n' ' ')
  summary+=("$name: ${line:-no summary} (exit $rc)")
  [ "$rc" = 0 ] || status=1
}

# Tier 1: the portable core, natively, with AddressSanitizer and UBSan.
run_tier native "$BUILD_DIR/native/tests/native/kvtests_native"

# Every parser of outside input, fuzzed for a bounded time (about a minute).
run_tier fuzz bash scripts/fuzz.sh

# The 32-bit release program must be a 32-bit Windows GUI executable.
echo "=== win32"
w32="$BUILD_DIR/win32/bin/KVTray.exe"
# (Read whole first: with pipefail, grep -q ending the pipe early fails it.)
header=$(i686-w64-mingw32-objdump -f -p "$w32" 2>/dev/null || true)
if grep -q 'file format pei-i386' <<<"$header" && grep -q 'Subsystem.*(Windows GUI)' <<<"$header"; then
  summary+=("win32: KVTray.exe is a 32-bit Windows GUI executable")
else
  summary+=("win32: KVTray.exe missing or not a 32-bit GUI executable"); status=1
fi

# Tiers 2 and 3 under Wine.
source scripts/wine-env.sh
KV_FORCE_XVFB=${KV_FORCE_XVFB:-1} kv_start_display || exit 1
kv_start_prefix
trap kvwine_stop EXIT
bin="$BUILD_DIR/win64/bin"
kv_start_desktop "Z:$(echo "$bin/KVDesktopKeeper.exe" | sed 's|/|\\|g')"
sleep 2
run_tier windows kvwine "$bin/kvtests_win.exe"
run_tier e2e kvwine "$bin/kvtests_e2e.exe"

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
exit $status
