#!/usr/bin/env bash
# Runs one Windows program in a Wine session of its own and ends the session
# on every way out: a new prefix under $BUILD_DIR/wine-runs (booted here, with
# Wine's crash dialog off), an Xvfb display of its own and the "shell" virtual
# desktop kept open by KVDesktopKeeper.exe from the bin folder.
#
#   scripts/wine-session.sh [--env ENV_SCRIPT] [--list FILE] BIN_DIR PROGRAM [ARGS...]
#
# ENV_SCRIPT (default scripts/wine-env.sh) is sourced for the Wine
# environment: another one (a 32-bit Wine) must define the same functions.
# --list FILE: before its run, the (GoogleTest) program lists its tests into
# FILE, in the same session (--gtest_list_tests; Wine's own messages left out).
# PROGRAM is a file name in BIN_DIR. The program's output is this script's
# output; its exit code is this script's exit code. A prefix that does not
# boot, a display or desktop that does not come up fail with exit code 3.
# Stopped by a signal (the tier's time limit), it ends the prefix's processes,
# the desktop and the display before it goes.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$ROOT/build}
env_script=$ROOT/scripts/wine-env.sh
list_file=""
while [ $# -ge 2 ]; do
  case $1 in
    --env) env_script=$2; shift 2 ;;
    --list) list_file=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || { echo "usage: $0 [--env ENV_SCRIPT] [--list FILE] BIN_DIR PROGRAM [ARGS...]" >&2; exit 2; }
bin=$(cd "$1" && pwd) || exit 2
program=$2; shift 2

mkdir -p "$BUILD_DIR/wine-runs"
# Sessions killed outright (no trap runs) leave their folder behind: any whose
# lock nobody holds any more, and that is older than a session's start, is
# removed here.
while IFS= read -r stale; do
  flock -n "$stale/.lock" true && rm -rf "$stale"
done < <(find "$BUILD_DIR/wine-runs" -mindepth 1 -maxdepth 1 -type d -mmin +5 2>/dev/null)
run_dir=$(mktemp -d "$BUILD_DIR/wine-runs/$(basename "$program" .exe).XXXXXX") || exit 3
# Held by this script and every Wine process of the session while they live.
exec 9>"$run_dir/.lock"
flock 9
export WINEPREFIX="$run_dir/prefix"
export KV_FORCE_XVFB=1
# shellcheck source=wine-env.sh
source "$env_script"

child=""
finish() {
  local rc=$?
  # A time limit signals the whole process group, this script included, maybe
  # twice: the clean-up must not be cut short.
  trap '' INT TERM HUP
  trap - EXIT
  [ -n "$child" ] && kill "$child" 2>/dev/null
  kvwine_stop
  [ -n "${KV_KEEP_PREFIX:-}" ] || rm -rf "$run_dir"
  exit $rc
}
trap finish EXIT
trap 'echo "wine-session: stopped by a signal; ending $WINEPREFIX" >&2; exit 124' INT TERM HUP

winpath() { echo "Z:$(sed 's|/|\\|g' <<<"$1")"; }

kv_start_display || exit 3
kv_start_prefix || exit 3
kv_start_desktop "$(winpath "$bin/KVDesktopKeeper.exe")"
# The desktop's window comes up within seconds on its own; several emulated
# 32-bit sessions booting side by side on a loaded machine have taken over a
# minute.
kv_wait_desktop "${KV_DESKTOP_LIMIT:-180}" || exit 3

# In the background and waited for, so that a signal reaches the trap at once.
if [ -n "$list_file" ]; then
  "$WINELOADER" "$bin/$program" --gtest_list_tests >"$list_file" 2>/dev/null </dev/null &
  child=$!
  wait "$child" || echo "wine-session: listing the tests of $program failed" >&2
  child=""
fi
"$WINELOADER" "$bin/$program" "$@" </dev/null &
child=$!
wait "$child"
rc=$?
child=""
exit $rc
