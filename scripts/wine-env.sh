# Sourced by the test and demo scripts: a 64-bit Wine environment of the
# project's own under $BUILD_DIR, an X display, and the "shell" virtual desktop
# (Wine gives only a named virtual desktop a taskbar with a notification area).
#
#   source scripts/wine-env.sh          # sets WINE*, DISPLAY, defines kvwine/kvwine_stop
#   kvwine program.exe args...          # runs a Windows program, output to this terminal
#   kvwine_stop                         # stops this prefix's wineserver and our Xvfb
ROOT=${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
B=${BUILD_DIR:-$ROOT/build}
export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
export WINELOADER=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver64
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=${WINEPREFIX:-$B/wineprefix}
KV_XVFB_PID=""
KV_DESKTOP_PID=""

kvwine() { "$WINELOADER" "$@"; }

kv_start_display() {
  if [ -n "${DISPLAY:-}" ] && [ -z "${KV_FORCE_XVFB:-}" ]; then return 0; fi
  local fifo; fifo=$(mktemp -u); mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  KV_XVFB_PID=$!
  local num; read -r -t 20 num <"$fifo" || true; rm -f "$fifo"
  [ -n "$num" ] || { echo "wine-env: Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$num"
}

kv_start_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    "$WINELOADER" wineboot -i >/dev/null 2>&1
  fi
  "$WINESERVER" -w 2>/dev/null || true
}

# The "shell" desktop, kept alive by a program that waits for ever; programs
# joined to it later get the taskbar's notification area.
kv_start_desktop() {
  local keeper=${1:-}
  "$WINELOADER" explorer /desktop=shell,1024x768 ${keeper:+"$keeper"} >/dev/null 2>&1 &
  KV_DESKTOP_PID=$!
}

kvwine_stop() {
  "$WINESERVER" -k 2>/dev/null || true
  [ -n "$KV_DESKTOP_PID" ] && kill "$KV_DESKTOP_PID" 2>/dev/null || true
  [ -n "$KV_XVFB_PID" ] && kill "$KV_XVFB_PID" 2>/dev/null || true
  KV_XVFB_PID=""; KV_DESKTOP_PID=""
}
