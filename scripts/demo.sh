#!/usr/bin/env bash
# The program's main job: builds KVTray.exe, lays out a demo home and runs the
# tray program in it under Wine, then prints its debug log.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$ROOT/build}
cd "$ROOT"
bash scripts/setup.sh
bash scripts/build.sh win64

DEMO="$BUILD_DIR/demo-home"
rm -rf "$DEMO"; mkdir -p "$DEMO/bin" "$DEMO/conf"
cp "$BUILD_DIR/win64/bin/KVTray.exe" "$DEMO/bin/"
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

source scripts/wine-env.sh
kv_start_display
kv_start_prefix
trap kvwine_stop EXIT
echo "demo: running KVTray.exe in $DEMO for ${DEMO_SECONDS:-8} seconds"
"$WINELOADER" explorer /desktop=shell,1024x768 "$(winepath -w "$DEMO/bin/KVTray.exe" 2>/dev/null || echo "Z:${DEMO//\//\\}\\bin\\KVTray.exe")" >/dev/null 2>&1 &
sleep "${DEMO_SECONDS:-8}"
echo "demo: debug log ($DEMO/KVTray_Debug.txt):"
cat "$DEMO/KVTray_Debug.txt" 2>/dev/null | tr -d '\r' || echo "(no debug log)"
