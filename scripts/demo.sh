#!/usr/bin/env bash
# The program's main job: builds KVTray.exe and the stand-ins, lays out a demo
# home (HOME\bin with the tray program, the backup engine and the web server's
# Apache.exe; HOME\conf; the web console folders with a help page), installs
# the engine and the web server as Windows services in the demo's own Wine
# prefix, registers a stand-in browser, starts the tray program in a Wine
# virtual desktop named "shell", sends sample alerts through the pipe and
# takes screenshots.
#
# With a display (DISPLAY set) the desktop stays up for you to click until you
# press Enter; without one it runs under Xvfb, saves the screenshots and ends.
#
# The 64-bit build by default; the shipped 32-bit build (under 32-bit Wine,
# emulated, so slower) with --32 or DEMO_BUILD=win32.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$ROOT/build}
cd "$ROOT"
build=${DEMO_BUILD:-win64}
[ "${1:-}" = --32 ] && build=win32
case $build in
  win64) env_script=scripts/wine-env.sh; suffix="" ;;
  win32) env_script=scripts/wine32-env.sh; suffix=32 ;;
  *) echo "demo: DEMO_BUILD is win64 or win32" >&2; exit 2 ;;
esac
bash scripts/setup.sh
bash scripts/build.sh "$build"

BIN="$BUILD_DIR/$build/bin"
DEMO="$BUILD_DIR/demo-home$suffix"
SHOTS="$BUILD_DIR/demo-screenshots$suffix"
export WINEPREFIX="$BUILD_DIR/demo-wineprefix$suffix"
interactive=0
[ -n "${DISPLAY:-}" ] && [ -z "${DEMO_HEADLESS:-}" ] && interactive=1

source "$env_script"
[ $interactive = 1 ] || export KV_FORCE_XVFB=1
kv_start_display
kv_start_prefix
trap kvwine_stop EXIT
winpath() { echo "Z:$(echo "$1" | sed 's|/|\\|g')"; }

rm -rf "$DEMO" "$SHOTS"; mkdir -p "$DEMO/bin" "$DEMO/conf" "$DEMO/apache" "$DEMO/php" "$DEMO/htmlgui/help" "$SHOTS"
cp "$BIN/KVTray.exe" "$BIN/kvsend.exe" "$DEMO/bin/"
cp "$BIN/Apache.exe" "$DEMO/apache/"
cp "$BIN/KelvaneEngine.exe" "$DEMO/bin/Kelvane.exe"
cp "$BIN/KelvaneEngine.exe" "$DEMO/bin/KelvaneWeb.exe"
[ -f "$BIN/KVBrowser.exe" ] && cp "$BIN/KVBrowser.exe" "$DEMO/bin/"
cat > "$DEMO/htmlgui/help/index.html" <<'HTML'
<html><head><title>Kelvane Help</title></head><body><h1>Kelvane Help</h1><p>Demo help page.</p></body></html>
HTML
cat > "$DEMO/conf/KVTrayBranding.conf" <<'XML'
<?xml version="1.0"?>
<Kelvane>
  <Branding>
    <Config Debug="1" KVServiceName="Kelvane" KVWebServiceName="Kelvane_WebServer"
            KVProductName="Kelvane" KVCompanyName="Norrick Technologies Inc."
            KVProcessName="Kelvane.exe" KVVersion="3.5" KVLanguage="English"
            Monitor="1" ShowTray="1" IPCAlertStatus="1" ClientOnServer="0"/>
    <Help URL=""/>
    <PopupWindowColor R="172" G="24" B="32"/>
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
  kvwine sc delete "$name" >/dev/null 2>&1 || true
  kvwine sc create "$name" binPath= "$(winpath "$DEMO/bin/$exe")" >/dev/null
done
# The default browser: a stand-in that records the address it is given
# (Wine's own handler would pass it to the host's browser).
if [ -f "$DEMO/bin/KVBrowser.exe" ]; then
  for cls in http htmlfile; do
    kvwine reg add "HKLM\\SOFTWARE\\Classes\\$cls\\shell\\open\\command" /ve /d "\"$(winpath "$DEMO/bin/KVBrowser.exe")\" %1" /f >/dev/null
  done
fi
# The alert history and popup preferences of an earlier run go: the window
# shows this run's alerts only.
rm -f "$WINEPREFIX"/drive_c/users/*/AppData/Local/Kelvane/alert-history.txt*
kvwine reg delete 'HKCU\Software\Kelvane\Tray' /f >/dev/null 2>&1 || true
# 100 % and no high contrast to begin with, whatever an interrupted run left.
kvwine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null
kvwine reg add 'HKCU\Control Panel\Accessibility\HighContrast' /v Flags /t REG_SZ /d 126 /f >/dev/null
# Registry writes settle once the set-up programs end (bounded: a program that
# never ends must not hang the demo).
timeout 60 "$WINESERVER" -w || true

echo "demo: home $DEMO"
kv_start_desktop "$(winpath "$DEMO/bin/KVTray.exe")"
shot() { import -window root -crop 1024x768+0+0 "$SHOTS/$1.png" 2>/dev/null && echo "demo: screenshot $SHOTS/$1.png"; }
# Start-up: icon, a 5-second pause, the engine started, the start-up notice.
for _ in $(seq 1 60); do grep -q "Message title" "$DEMO/KVTray_Debug.txt" 2>/dev/null && break; sleep 0.5; done
sleep 7
shot 1-startup-notice
sleep 9
kvwine "$DEMO/bin/kvsend.exe" "ERROR:Backup of C:\\Users\\demo\\Documents failed: disk full"
kvwine "$DEMO/bin/kvsend.exe" "WARNING:Backup destination is 92% full"
kvwine "$DEMO/bin/kvsend.exe" "SUCCESS:Backup completed: 1,204 files"
# A repeat of the alert on screen: that popup shows "(2 times)" instead.
kvwine "$DEMO/bin/kvsend.exe" "ERROR:Backup of C:\\Users\\demo\\Documents failed: disk full"
kvwine "$DEMO/bin/kvsend.exe" "INFO:Next backup scheduled for 22:00"
sleep 3
shot 2-error-alert
sleep 8
shot 3-warning-alert
# The tray corner, enlarged, and the icon's menu opened with a right click.
convert "$SHOTS/3-warning-alert.png" -crop 240x28+784+740 -scale 400% "$SHOTS/4-tray-icon.png" 2>/dev/null &&
  echo "demo: screenshot $SHOTS/4-tray-icon.png"
sleep 12
if command -v xdotool >/dev/null; then
  xdotool mousemove 1013 758 click 3 2>/dev/null; sleep 2
  shot 5-tray-menu
  # Recent alerts, the second item from the menu's bottom (the menu opens
  # upwards from the icon): its window lists every alert, the repeat too.
  xdotool mousemove 880 719 click 1 2>/dev/null; sleep 2
  shot 6-recent-alerts
fi
if [ $interactive = 1 ]; then
  echo "demo: the tray icon is at the bottom right of the \"shell\" desktop window; right-click it for the menu."
  echo "demo: press Enter to end the demo."
  read -r _
fi
echo "demo: debug log ($DEMO/KVTray_Debug.txt), last lines:"
tail -n 15 "$DEMO/KVTray_Debug.txt" | tr -d '\r'

# The README's pictures: the program started afresh at 100 % (one alert of
# each kind, the tray menu and the Recent alerts window), at 200 % (Wine takes
# the DPI from LogPixels when a program starts) and in high contrast.
# Everything in this prefix is ended and started again for each.
restart_with() {  # registry value..., then the tray program starts afresh
  "$WINESERVER" -k 2>/dev/null || true
  [ -n "$KV_DESKTOP_PID" ] && { wait "$KV_DESKTOP_PID" 2>/dev/null || true; }
  rm -f "$DEMO/KVTray_Debug.txt"
  kvwine reg add "$@" /f >/dev/null
  "$WINESERVER" -w
  kv_start_desktop "$(winpath "$DEMO/bin/KVTray.exe")"
  for _ in $(seq 1 60); do grep -q "Message title" "$DEMO/KVTray_Debug.txt" 2>/dev/null && break; sleep 0.5; done
  sleep 14  # the start-up notice comes and goes
}
alert_shot() {  # text, screenshot name: one alert, shot when fully out
  kvwine "$DEMO/bin/kvsend.exe" "$1"
  sleep 3
  shot "$2"
  sleep 5
}
menu_shot() {  # screenshot name: the tray menu opened with a right click on the icon
  xdotool mousemove 1010 757 click 3 2>/dev/null; sleep 2
  shot "$1"
}
restart_with 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96
alert_shot "ERROR:Backup of C:\\Users\\demo\\Documents failed: disk full" 10-error
alert_shot "WARNING:Backup destination is 92% full" 11-warning
alert_shot "SUCCESS:Backup completed: 1,204 files" 12-success
alert_shot "INFO:Next backup scheduled for 22:00" 13-info
# The tray icon's marks: the error's red one shows in 10-error (the warning
# after it does not outrank it, the success clears it); a warning now brings
# the amber one. Opening Recent alerts below clears it again.
alert_shot "WARNING:Backup destination is 95% full" 19-warning-mark
if command -v xdotool >/dev/null; then
  menu_shot 14-tray-menu
  # The menu item that opens Recent alerts, second from the bottom.
  xdotool mousemove 870 718 click 1 2>/dev/null; sleep 2
  shot 15-recent-alerts
fi
restart_with 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192
alert_shot "ERROR:Backup of C:\\Users\\demo\\Documents failed: disk full" 16-error-200
if command -v xdotool >/dev/null; then
  menu_shot 17-tray-menu-200
  xdotool key Escape 2>/dev/null || true
fi
kvwine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null
restart_with 'HKCU\Control Panel\Accessibility\HighContrast' /v Flags /t REG_SZ /d 127
alert_shot "WARNING:Backup destination is 92% full" 18-warning-high-contrast
kvwine reg add 'HKCU\Control Panel\Accessibility\HighContrast' /v Flags /t REG_SZ /d 126 /f >/dev/null
# "Show as Windows notifications": Wine's notification area shows the alert as a balloon.
restart_with 'HKCU\Software\Kelvane\Tray' /v PopupStyle /t REG_DWORD /d 1
alert_shot "ERROR:Backup of C:\\Users\\demo\\Documents failed: disk full" 20-notification
kvwine reg delete 'HKCU\Software\Kelvane\Tray' /v PopupStyle /f >/dev/null 2>&1 || true

# Cut from the bottom right corner of each, as the README shows them.
mkdir -p "$SHOTS/readme"
corner() {  # screenshot, width x height, README picture
  convert "$SHOTS/$1.png" -gravity SouthEast -crop "$2+0+0" +repage -strip "$SHOTS/readme/$3.png" 2>/dev/null &&
    echo "demo: README picture $SHOTS/readme/$3.png"
}
corner 10-error 228x170 popup-error
corner 11-warning 228x170 popup-warning
corner 12-success 228x170 popup-success
corner 13-info 228x170 popup-info
corner 14-tray-menu 260x200 tray-menu
corner 16-error-200 430x340 popup-error-200
corner 17-tray-menu-200 460x420 tray-menu-200
corner 18-warning-high-contrast 228x170 popup-high-contrast
# The tray icon with each mark: the taskbar's right end, enlarged.
tray_corner() {  # screenshot, README picture
  convert "$SHOTS/$1.png" -gravity SouthEast -crop 28x20+0+0 +repage -scale 400% -strip "$SHOTS/readme/$2.png" \
    2>/dev/null && echo "demo: README picture $SHOTS/readme/$2.png"
}
tray_corner 10-error tray-mark-error
tray_corner 19-warning-mark tray-mark-warning
corner 20-notification 400x200 notification
# The Recent alerts window opens in the middle of the desktop.
convert "$SHOTS/15-recent-alerts.png" -crop 644x384+190+178 +repage -strip "$SHOTS/readme/recent-alerts.png" 2>/dev/null &&
  echo "demo: README picture $SHOTS/readme/recent-alerts.png"
echo "demo: screenshots in $SHOTS"
