#!/usr/bin/env bash
# The program's main job, shown: builds KVTray.exe, kvsend.exe and the
# stand-ins it talks to, lays out a demo home (HOME\bin with the tray program,
# the backup engine and the web server; HOME\conf; a help page), installs the
# engine and the web server as Windows services in the demo's own Wine prefix,
# registers a stand-in browser, and starts the tray program in a Wine virtual
# desktop. Then four passes, each with the program started afresh: at 100 %,
# at 200 %, in a dark high-contrast scheme and as Windows notifications; in each it sends alerts
# through the pipe, opens the menu and Recent alerts, and takes screenshots.
#
#   bash scripts/demo.sh            the 64-bit build under 64-bit Wine
#   bash scripts/demo.sh --32       the shipped 32-bit build (32-bit Wine, emulated, slower)
#   bash scripts/demo.sh --docs     ... and copies the README's pictures into docs/
#   bash scripts/demo.sh --live     watch it in a window of its own on your display (Xephyr)
#
# It runs on an X server of its own (Xvfb, or with --live a Xephyr window),
# never on your desktop: its clicks and keys reach only its own screen.
# What the tools print goes to build/demo[32].log; here one line per step.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$ROOT/build}
cd "$ROOT"
build=${DEMO_BUILD:-win64}
docs=0
live=${DEMO_LIVE:-0}
for arg in "$@"; do
  case $arg in
    --32) build=win32 ;;
    --docs) docs=1 ;;
    --live) live=1 ;;
    *) echo "usage: bash scripts/demo.sh [--32] [--docs] [--live]" >&2; exit 2 ;;
  esac
done
case $build in
  win64) env_script=scripts/wine-env.sh; suffix="" ;;
  win32) env_script=scripts/wine32-env.sh; suffix=32 ;;
  *) echo "demo: DEMO_BUILD is win64 or win32" >&2; exit 2 ;;
esac
if [ "$live" = 1 ] && [ -z "${DISPLAY:-}" ]; then
  echo "demo: --live needs a display (DISPLAY is not set)" >&2; exit 2
fi
LOG="$BUILD_DIR/demo$suffix.log"
mkdir -p "$BUILD_DIR"; : > "$LOG"
started=$(date +%s)
say() { echo "demo: $*"; }
quiet() { "$@" >>"$LOG" 2>&1; }  # a tool's own output goes to the log

# The set-up installs what is missing; the 32-bit Wine route (a private root
# of i386 packages, qemu-i386 and its binfmt_misc handler) only for --32.
say "set-up: compilers, Wine, Xvfb and TinyXML where missing$([ $build = win32 ] && echo ', and 32-bit Wine under qemu-i386')"
if [ $build = win32 ]; then quiet bash scripts/setup.sh; else KV_WINE32=0 quiet bash scripts/setup.sh; fi
if [ "$live" = 1 ] && ! command -v Xephyr >/dev/null; then
  say "set-up: Xephyr, for --live"
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  quiet $SUDO apt-get install -y -qq --no-install-recommends xserver-xephyr
fi
say "build ($build): KVTray.exe, kvsend.exe and the stand-ins for the engine, the web server and the browser"
KV_TARGETS="KVTray kvsend KelvaneEngine Apache KVBrowser" quiet bash scripts/build.sh "$build" ||
  { echo "demo: the build failed; see $LOG" >&2; exit 1; }

BIN="$BUILD_DIR/$build/bin"
DEMO="$BUILD_DIR/demo-home$suffix"
SHOTS="$BUILD_DIR/demo-screenshots$suffix"
export WINEPREFIX="$BUILD_DIR/demo-wineprefix$suffix"
source "$env_script"

# An X server of the demo's own: Xvfb, or Xephyr, a window on the user's display.
KV_XEPHYR_PID=""
if [ "$live" = 1 ]; then
  fifo=$(mktemp -u); mkfifo "$fifo"
  Xephyr -displayfd 3 -screen 1024x768 -title "KVTray demo" -nolisten tcp 3>"$fifo" >>"$LOG" 2>&1 &
  KV_XEPHYR_PID=$!
  num=""; read -r -t 20 num <"$fifo" || true; rm -f "$fifo"
  [ -n "$num" ] || { echo "demo: Xephyr did not start; see $LOG" >&2; exit 1; }
  export DISPLAY=":$num"
else
  export KV_FORCE_XVFB=1
  kv_start_display
fi
stop_all() {
  kvwine_stop
  [ -n "$KV_XEPHYR_PID" ] && kill "$KV_XEPHYR_PID" 2>/dev/null || true
}
trap stop_all EXIT
quiet kv_start_prefix || { echo "demo: the Wine prefix $WINEPREFIX did not start; see $LOG" >&2; exit 1; }
winpath() { echo "Z:$(echo "$1" | sed 's|/|\\|g')"; }

say "demo home $DEMO: the tray program, the engine and the web server as services of the Wine prefix $WINEPREFIX"
rm -rf "$DEMO" "$SHOTS"; mkdir -p "$DEMO/bin" "$DEMO/conf" "$DEMO/apache" "$DEMO/htmlgui/help" "$SHOTS/readme"
cp "$BIN/KVTray.exe" "$BIN/kvsend.exe" "$BIN/KVBrowser.exe" "$DEMO/bin/"
cp "$BIN/Apache.exe" "$DEMO/apache/"
cp "$BIN/KelvaneEngine.exe" "$DEMO/bin/Kelvane.exe"
cp "$BIN/KelvaneEngine.exe" "$DEMO/bin/KelvaneWeb.exe"
cat > "$DEMO/htmlgui/help/index.html" <<'HTML'
<html><head><title>Kelvane Help</title></head><body><h1>Kelvane Help</h1><p>Demo help page.</p></body></html>
HTML
# A blue brand colour (the built-in one is a red that an error's tint would
# be mistaken for); the start-up notice's text of the brand's own.
cat > "$DEMO/conf/KVTrayBranding.conf" <<'XML'
<?xml version="1.0"?>
<Kelvane>
  <Branding>
    <Config Debug="1" KVServiceName="Kelvane" KVWebServiceName="Kelvane_WebServer"
            KVProductName="Kelvane" KVCompanyName="Norrick Technologies Inc."
            KVProcessName="Kelvane.exe" KVVersion="3.5" KVLanguage="English"
            Monitor="1" ShowTray="1" IPCAlertStatus="1" ClientOnServer="0"/>
    <Help URL=""/>
    <PopupWindowColor R="38" G="84" B="148"/>
  </Branding>
  <Messages Language="English">
    <Message ID="43" Text="$PRODUCT_NAME $VERSION tray is watching your backups."/>
  </Messages>
</Kelvane>
XML
cat > "$DEMO/conf/KVConfiguration.conf" <<'XML'
<?xml version="1.0"?>
<Kelvane><Configuration><Module StartModule="602"/></Configuration></Kelvane>
XML
printf 'webconsoleport=6060\r\nHTTPSPort=6061\r\nbrowserprotocol=http\r\nIPCAlerts=1\r\n' > "$DEMO/conf/WebConsoleConfiguration.conf"

# The engine and the web server as services of the demo's prefix; both are the
# engine stand-in, which runs as an own-process service when started so.
for svc in "Kelvane:Kelvane.exe" "Kelvane_WebServer:KelvaneWeb.exe"; do
  name=${svc%%:*}; exe=${svc#*:}
  quiet kvwine sc delete "$name" || true
  quiet kvwine sc create "$name" binPath= "$(winpath "$DEMO/bin/$exe")"
done
# The default browser: a stand-in that records the address it is given
# (Wine's own handler would pass it to the host's browser).
for cls in http htmlfile; do
  quiet kvwine reg add "HKLM\\SOFTWARE\\Classes\\$cls\\shell\\open\\command" /ve /d "\"$(winpath "$DEMO/bin/KVBrowser.exe")\" %1" /f
done
# The colours and the visual style Wine starts with, put back after the
# high-contrast pass (and here, should an earlier run have been interrupted
# during it).
COLOURS="$BUILD_DIR/demo-colours$suffix.reg"
if [ -f "$COLOURS" ]; then
  quiet kvwine reg delete 'HKCU\Control Panel\Colors' /f || true
  quiet kvwine reg import "$(winpath "$COLOURS")" || true
else
  quiet kvwine reg export 'HKCU\Control Panel\Colors' "$(winpath "$COLOURS")" /y || true
fi
THEMEKEY='HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager'
THEME="$BUILD_DIR/demo-theme$suffix.reg"
if [ -f "$THEME" ]; then
  quiet kvwine reg import "$(winpath "$THEME")" || true
else
  quiet kvwine reg export "$THEMEKEY" "$(winpath "$THEME")" /y || true
fi

n=0
listing=()
# One screenshot of the demo's desktop, numbered in order, and a line for the list at the end.
shot() {  # name, what it shows
  n=$((n + 1))
  local file; file=$(printf '%02d-%s.png' "$n" "$1")
  if import -window root -crop 1024x768+0+0 +repage "$SHOTS/$file" >>"$LOG" 2>&1; then
    listing+=("$file  $2")
  else
    listing+=("$file  (not taken: see $LOG)")
  fi
  last="$SHOTS/$file"
}
# A README picture cut from the last screenshot.
picture() {  # README name, then convert's cropping arguments
  local name=$1; shift
  convert "$last" "$@" +repage -strip "$SHOTS/readme/$name.png" >>"$LOG" 2>&1 || true
}
corner() { picture "$1" -gravity SouthEast -crop "$2+0+0"; }

# Everything in the prefix ends (the settings below are read when a program
# starts), and the tray program starts afresh in the "shell" desktop.
stop_tray() {
  timeout 30 "$WINESERVER" -k 2>/dev/null || true
  [ -n "${KV_DESKTOP_PID:-}" ] && { wait "$KV_DESKTOP_PID" 2>/dev/null || true; }
  rm -f "$DEMO/KVTray_Debug.txt"
}
setting() { quiet kvwine reg add "$1" /v "$2" /t "$3" /d "$4" /f; }  # key, value, type, data
start_tray() {  # back once its start-up notice has come and gone, unless told "now"
  timeout 60 "$WINESERVER" -w || true
  kv_start_desktop "$(winpath "$DEMO/bin/KVTray.exe")"
  for _ in $(seq 1 120); do grep -q "Message title" "$DEMO/KVTray_Debug.txt" 2>/dev/null && break; sleep 0.5; done
  [ "${1:-}" = now ] || sleep 14
}
DPI='HKCU\Control Panel\Desktop' HIGH='HKCU\Control Panel\Accessibility\HighContrast'
COLOURKEY='HKCU\Control Panel\Colors'
send() { quiet kvwine "$DEMO/bin/kvsend.exe" "$1"; }
alert_shot() {  # text, name, what it shows: one alert, taken when fully out, gone after
  send "$1"
  sleep 3
  shot "$2" "$3"
  sleep 5
}
# The tray menu, opened by a right click on the icon, with the pointer on its
# last item, Popups, so that the submenu opens beside it and no tooltip of
# the icon covers the menu. (The menu cannot be driven by keys here: Wine's
# virtual desktop does not pass the X server's key presses on to a menu.)
menu_shot() {  # name, what it shows, where the Popups item is (x y)
  xdotool mousemove 1010 757 click 3 >>"$LOG" 2>&1 || true; sleep 1.5
  xdotool mousemove "$3" "$4" >>"$LOG" 2>&1 || true; sleep 1.5
  shot "$1" "$2"
}
# The alert history and popup preferences of an earlier run go: Recent
# alerts shows this run's alerts only.
rm -f "$WINEPREFIX"/drive_c/users/*/AppData/Local/Kelvane/alert-history.txt*
quiet kvwine reg delete 'HKCU\Software\Kelvane\Tray' /f || true

say "pass 1 of 4, 100 %: the start-up notice, the tray icon, an alert of each kind and one without, a repeat merged, the menu, Recent alerts"
stop_tray
setting "$DPI" LogPixels REG_DWORD 96
setting "$HIGH" Flags REG_SZ 126
start_tray now
sleep 7
shot startup-notice "the start-up notice, after the engine was started"
sleep 9
shot tray-icon "the tray icon at the taskbar's right end, nothing over it"
picture tray-icon -gravity SouthEast -crop 120x28+0+0 -scale 400%
alert_shot "ERROR:Backup of C:\\Users\\demo\\Documents failed: disk full" error "an error popup (its tint and cross); the icon's red mark"
corner popup-error 228x170
picture tray-mark-error -gravity SouthEast -crop 28x20+0+0 -scale 400%
alert_shot "WARNING:Backup destination is 92% full" warning "a warning popup"
corner popup-warning 228x170
alert_shot "SUCCESS:Backup completed: 1,204 files" success "a success popup"
corner popup-success 228x170
alert_shot "INFO:Next backup scheduled for 22:00" info "an information popup"
corner popup-info 228x170
alert_shot "Outlook was closed for its backup" no-kind "a text without a kind word: the pale blue popup; Recent alerts calls it \"Message\""
# The success cleared the error's mark; a warning now brings the amber one.
alert_shot "WARNING:Backup destination is 95% full" warning-mark "a warning after the success: the icon's amber mark"
picture tray-mark-warning -gravity SouthEast -crop 28x20+0+0 -scale 400%
send "ERROR:Backup of C:\\Users\\demo\\Documents failed: disk full"
send "ERROR:Backup of C:\\Users\\demo\\Documents failed: disk full"
sleep 3
shot repeat-merged "the same error sent twice: one popup that says \"(2 times)\""
sleep 6
menu_shot tray-menu "the tray menu with its Popups submenu open" 868 736
corner tray-menu 420x230
# Recent alerts, the item above Popups.
xdotool mousemove 885 719 click 1 >>"$LOG" 2>&1 || true; sleep 2
shot recent-alerts "Recent alerts: every alert, the repeats too, with its kind and fate"
# It opens in the middle of the desktop.
picture recent-alerts -crop 644x384+190+178
if [ "$live" = 1 ]; then
  say "the demo's desktop is in the \"KVTray demo\" window: right-click the tray icon at its bottom right for the menu"
  say "press Enter to go on with the 200 % and high-contrast passes"
  read -r _
fi

say "pass 2 of 4, 200 %: a popup and the menu drawn for the screen (Wine takes the DPI when a program starts)"
stop_tray
setting "$DPI" LogPixels REG_DWORD 192
start_tray
alert_shot "ERROR:Backup of C:\\Users\\demo\\Documents failed: disk full" error-200 "an error popup at 200 %"
corner popup-error-200 430x340
menu_shot tray-menu-200 "the tray menu at 200 %, Popups open" 730 714
corner tray-menu-200 800x440

say "pass 3 of 4, high contrast: a dark scheme (window, text, highlight and button colours), the high-contrast flag, no visual style"
stop_tray
setting "$DPI" LogPixels REG_DWORD 96
setting "$HIGH" Flags REG_SZ 127
# Windows draws the controls without a visual style in a high-contrast
# scheme; Wine's own style (its "Light" theme) would draw the list's header
# and the buttons white, the header's text in the scheme's white on it.
setting "$THEMEKEY" ThemeActive REG_SZ 0
for pair in "Window:0 0 0" "WindowText:255 255 255" "Hilight:26 235 255" "HilightText:0 0 0" \
            "ButtonFace:0 0 0" "ButtonText:255 255 255" "Menu:0 0 0" "MenuText:255 255 255" \
            "GrayText:63 242 63" "Background:0 0 0" "InfoWindow:0 0 0" "InfoText:255 255 255" \
            "ActiveTitle:0 0 0" "TitleText:255 255 255" "WindowFrame:255 255 255"; do
  setting "$COLOURKEY" "${pair%%:*}" REG_SZ "${pair#*:}"
done
start_tray
alert_shot "WARNING:Backup destination is 92% full" warning-high-contrast "a warning popup in high contrast: the system's colours"
corner popup-high-contrast 228x170
menu_shot tray-menu-high-contrast "the tray menu in high contrast, Popups open" 868 736
xdotool mousemove 885 719 click 1 >>"$LOG" 2>&1 || true; sleep 2
shot recent-alerts-high-contrast "Recent alerts in high contrast: the Kind cell in the system's colours, the glyph beside the word"
picture recent-alerts-high-contrast -crop 644x384+190+178
# Back to the colours and the visual style Wine started with and to no high contrast.
stop_tray
quiet kvwine reg delete "$COLOURKEY" /f || true
quiet kvwine reg import "$(winpath "$COLOURS")" || true
quiet kvwine reg import "$(winpath "$THEME")" || true
setting "$HIGH" Flags REG_SZ 126

say "pass 4 of 4, Windows notifications: an alert given to the shell as the tray icon's notification"
setting 'HKCU\Software\Kelvane\Tray' PopupStyle REG_DWORD 1
start_tray
alert_shot "ERROR:Backup of C:\\Users\\demo\\Documents failed: disk full" notification "an error as a Windows notification: Wine's balloon beside the icon"
corner notification 400x200
stop_tray
quiet kvwine reg delete 'HKCU\Software\Kelvane\Tray' /v PopupStyle /f || true
if [ "$live" = 1 ]; then
  start_tray
  say "the program runs again at 100 % in the \"KVTray demo\" window; press Enter to end the demo"
  read -r _
fi

say "screenshots in $SHOTS:"
for line in "${listing[@]}"; do echo "  $line"; done
if [ $docs = 1 ]; then
  cp "$SHOTS"/readme/*.png "$ROOT/docs/"
  say "README pictures copied into docs/: $(cd "$SHOTS/readme" && ls | tr '\n' ' ')"
else
  say "README pictures in $SHOTS/readme (bash scripts/demo.sh --docs copies them into docs/)"
fi
say "the program's debug log: $DEMO/KVTray_Debug.txt; the tools' output: $LOG"
say "done in $(( $(date +%s) - started )) s"
