# Sourced by the test, demo and benchmark scripts: a 64-bit Wine environment of
# the caller's own, an X display, and the "shell" virtual desktop (Wine gives
# only a named virtual desktop a taskbar with a notification area).
#
#   export WINEPREFIX=...               # optional; default $BUILD_DIR/wineprefix
#   source scripts/wine-env.sh          # sets WINE*, defines the functions below
#   kv_start_display || exit 1          # our own Xvfb (or the caller's DISPLAY)
#   kv_start_prefix  || exit 1          # boots the prefix when new; crash dialog off
#   kv_start_desktop [keeper.exe]       # the "shell" desktop
#   kv_wait_desktop  || exit 1          # until its window is on the display
#   kvwine program.exe args...          # runs a Windows program
#   kvwine_stop                         # stops this prefix's wineserver and our Xvfb
#
# Everything here acts on this prefix and the processes this shell started,
# never on another checkout's or another run's.
ROOT=${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
B=${BUILD_DIR:-$ROOT/build}
export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
export WINELOADER=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver64
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=${WINEPREFIX:-$B/wineprefix}
KV_XVFB_PID=""
KV_DESKTOP_PID=""
# Seconds a new prefix may take to boot before the run fails.
KV_BOOT_LIMIT=${KV_BOOT_LIMIT:-180}

kvwine() { "$WINELOADER" "$@"; }

kv_start_display() {
  if [ -n "${DISPLAY:-}" ] && [ -z "${KV_FORCE_XVFB:-}" ]; then return 0; fi
  local fifo; fifo=$(mktemp -u); mkfifo "$fifo"
  # -displayfd picks a free display number, so runs side by side never share one.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  KV_XVFB_PID=$!
  local num=""; read -r -t 20 num <"$fifo" || true; rm -f "$fifo"
  [ -n "$num" ] || { echo "wine-env: Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$num"
}

# A crashing program must end as a failure with a backtrace on its error
# output, not wait on the display for someone to close Wine's crash dialog.
kv_crash_dialog_off() {
  local reg; reg=$(mktemp "${TMPDIR:-/tmp}/kv-aedebug.XXXXXX.reg")
  cat >"$reg" <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Auto"="1"
"Debugger"="winedbg --auto %ld %ld"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
REG
  timeout 60 "$WINELOADER" regedit /S "$(sed 's|/|\\|g; s|^|Z:|' <<<"$reg")" >/dev/null 2>&1
  local rc=$?
  rm -f "$reg"
  return $rc
}

# Boots the prefix when it is new; a boot that fails or hangs fails the caller.
kv_start_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    timeout -k 10 "$KV_BOOT_LIMIT" "$WINELOADER" wineboot -i >/dev/null 2>&1 ||
      { echo "wine-env: wineboot failed in $WINEPREFIX" >&2; return 1; }
  fi
  kv_crash_dialog_off || { echo "wine-env: could not turn the crash dialog off in $WINEPREFIX" >&2; return 1; }
  # The boot's own programs (rpcss, services, ...) must have ended before the
  # tests start: a COM server started while they still settle cannot enter
  # itself in the running-object table. Bounded: a program that never ends
  # fails the boot instead of hanging it.
  timeout -k 5 "$KV_BOOT_LIMIT" "$WINESERVER" -w ||
    { echo "wine-env: the prefix's programs did not settle within ${KV_BOOT_LIMIT}s in $WINEPREFIX" >&2; return 1; }
}

# The "shell" desktop, kept alive by a program that waits for ever; programs
# joined to it later get the taskbar's notification area.
kv_start_desktop() {
  local keeper=${1:-}
  "$WINELOADER" explorer /desktop=shell,1024x768 ${keeper:+"$keeper"} >/dev/null 2>&1 </dev/null &
  KV_DESKTOP_PID=$!
}

# Polls until the virtual desktop's window is on our display.
kv_wait_desktop() {
  local end=$(( $(date +%s) + ${1:-60} ))
  while [ "$(date +%s)" -lt "$end" ]; do
    xdotool search --name '^shell - Wine desktop$' >/dev/null 2>&1 && return 0
    [ -n "$KV_DESKTOP_PID" ] && ! kill -0 "$KV_DESKTOP_PID" 2>/dev/null &&
      { echo "wine-env: the shell desktop ended at start" >&2; return 1; }
    sleep 0.2
  done
  echo "wine-env: the shell desktop did not appear on $DISPLAY" >&2
  return 1
}

kvwine_stop() {
  # -k ends every process of this prefix only (its own wineserver).
  timeout 30 "$WINESERVER" -k 2>/dev/null || true
  [ -n "$KV_DESKTOP_PID" ] && kill "$KV_DESKTOP_PID" 2>/dev/null || true
  [ -n "$KV_XVFB_PID" ] && kill "$KV_XVFB_PID" 2>/dev/null || true
  KV_XVFB_PID=""; KV_DESKTOP_PID=""
}
