#!/usr/bin/env bash
# Runs every test tier: installs what is missing, builds the three builds, then
# runs the tiers side by side, each under a time limit with its log printed as
# it grows: the native unit tests, the fuzz targets, the 32-bit header check,
# and the Windows and end-to-end tests under Wine, each in a prefix and an X
# display of its own that live only as long as the tier (scripts/tiers.sh,
# scripts/wine-session.sh).
#
# Limits in seconds (defaults in scripts/tiers.sh and below): KV_SETUP_LIMIT,
# KV_BUILD_LIMIT, KV_NATIVE_LIMIT, KV_FUZZ_LIMIT, KV_WINDOWS_LIMIT,
# KV_ZONE_LIMIT (each time zone run), KV_E2E_LIMIT (each e2e shard);
# KV_E2E_SHARDS parts of the e2e tests run at once.
#
# KV_TIERS picks tiers for a partial run (a developer's, never the gate's):
# words among native, fuzz, win64, win32, win64-windows, win64-e2e,
# win32-windows, win32-e2e (another word stops the run at once); the summary
# then ends with "PARTIAL RUN", and under CI (CI set, not "false" or "0") the
# run fails.
#
# A run passes only when every tier ran tests of its own and passed them, the
# e2e shards of each build together ran every e2e test exactly once, and the
# native tier's log holds no sanitizer report.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$ROOT/build}
cd "$ROOT"

# GoogleTest reads its filter, shard, repeat and output settings from GTEST_*
# variables: one left in the caller's environment would quietly run fewer
# tests (or none). The shards set their own below.
while IFS= read -r var; do unset "$var"; done < <(compgen -e | grep '^GTEST_')

source scripts/tiers.sh

# A partial run whose words name no tier would run nothing and pass.
if [ -n "${KV_TIERS:-}" ]; then
  known="native fuzz win64 win32 win64-windows win64-e2e win32-windows win32-e2e"
  words=0
  for w in $KV_TIERS; do
    words=$((words + 1))
    [[ " $known " == *" $w "* ]] || { echo "KV_TIERS: '$w' is not one of: $known" >&2; exit 2; }
  done
  [ "$words" -gt 0 ] || { echo "KV_TIERS is set but names no tier (unset it for the full run)" >&2; exit 2; }
fi

rm -rf "$TIER_LOGS"

run_step --terminal setup "${KV_SETUP_LIMIT:-1800}" bash scripts/setup.sh
builds=()
for b in native win64 win32; do kv_wants "$b" && builds+=("$b"); done
[ ${#builds[@]} = 0 ] || run_step build "${KV_BUILD_LIMIT:-1800}" bash scripts/build.sh "${builds[@]}"

began=$(date +%s)

# A stopped run ends its tiers (each ends its own Wine session on the signal).
stop_tiers() {
  trap - INT TERM HUP
  local name
  for name in "${TIER_NAMES[@]}"; do kill "${TIER_PID[$name]}" 2>/dev/null; done
  wait
  exit 130
}
trap stop_tiers INT TERM HUP

# The portable core, natively, with AddressSanitizer and UBSan: any report
# fails the tier (tier_finish reads the log for them too).
kv_wants native &&
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  tier_start_gtest native "${KV_NATIVE_LIMIT:-600}" "$BUILD_DIR/native/tests/native/kvtests_native"

# Every parser of outside input, fuzzed for a bounded time (about a minute).
kv_wants fuzz && tier_start fuzz "${KV_FUZZ_LIMIT:-900}" bash scripts/fuzz.sh

# The 64-bit Windows and end-to-end tests under 64-bit Wine.
kv_wine_tiers win64 "$ROOT/scripts/wine-env.sh" "$BUILD_DIR/win64/bin" zones

# The 32-bit release program must be a 32-bit Windows GUI executable.
if kv_wants win32; then
w32="$BUILD_DIR/win32/bin/KVTray.exe"
# (Read whole first: with pipefail, grep -q ending the pipe early fails it.)
header=$(i686-w64-mingw32-objdump -f -p "$w32" 2>/dev/null || true)
if grep -q 'file format pei-i386' <<<"$header" && grep -q 'Subsystem.*(Windows GUI)' <<<"$header"; then
  TIER_SUMMARY+=("win32: KVTray.exe is a 32-bit Windows GUI executable")
else
  TIER_SUMMARY+=("win32: KVTray.exe missing or not a 32-bit GUI executable"); TIER_STATUS=1
fi
fi

tier_wait_all
kv_e2e_check win64

# The same tests against the shipped 32-bit build under 32-bit Wine (emulated
# by qemu-i386: scripts/wine32-env.sh), once the others are done: the
# emulator's load beside them made timing-bound tests of both builds fail.
kv_wine_tiers win32 "$ROOT/scripts/wine32-env.sh" "$BUILD_DIR/win32/bin"
tier_wait_all
kv_e2e_check win32

echo
echo "=== summary ($(( $(date +%s) - began ))s for the tiers)"
tier_summary
if [ -n "${KV_TIERS:-}" ]; then
  echo "PARTIAL RUN (KV_TIERS=$KV_TIERS): not the full test command"
  # A KV_TIERS left in a CI job's environment would pass the gate on part of
  # the tests.
  case ${CI:-} in
    ""|false|0) ;;
    *) echo "FAILED: a partial run under CI (CI=$CI): unset KV_TIERS for the full test command"
       TIER_STATUS=1 ;;
  esac
fi
exit $TIER_STATUS
