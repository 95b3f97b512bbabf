# Sourced: the 32-bit counterpart of wine-env.sh (same functions: kvwine,
# kv_start_display, kv_start_prefix, kv_start_desktop, kvwine_stop) for the
# shipped 32-bit build. Debian's 32-bit Wine from the private root that
# scripts/setup-wine32.sh unpacks, run under qemu-i386 (binfmt_misc), in a
# WINEARCH=win32 prefix of its own ($WINE32PREFIX, else $WINEPREFIX when the
# caller names one for this environment, else
# $BUILD_DIR/wineprefix32) and, with KV_FORCE_XVFB, an X display of its own.
# The host's 64-bit wineserver of the same version serves the emulated clients.
#
#   source scripts/wine32-env.sh
#   kvwine program.exe args...
#   kvwine_stop
ROOT=${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
B=${BUILD_DIR:-$ROOT/build}
KV_WINE32_ROOT=${KV_WINE32_ROOT:-$ROOT/build/third_party/wine32/root}
export WINEPREFIX=${WINE32PREFIX:-${WINEPREFIX:-$B/wineprefix32}}
source "$ROOT/scripts/wine-env.sh"
export WINEARCH=win32
export QEMU_LD_PREFIX=$KV_WINE32_ROOT
export WINELOADER=$KV_WINE32_ROOT/usr/lib/wine/wine WINESERVER=/usr/lib/wine/wineserver64

if [ ! -x "$WINELOADER" ] || [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
  echo "wine32-env: no 32-bit Wine here (run scripts/setup.sh)" >&2
fi

# The prefix as wine-env.sh makes it, with the mingw zlib in its system32
# first: Debian's Wine DLLs import it, the i386 packages do not carry it, and
# under emulation Wine does not find it in its own DLL folder, so without it
# the boot's first programs fail (wineboot ends with code 53).
eval "$(declare -f kv_start_prefix | sed '1s/kv_start_prefix/kv_start_prefix_common/')"
kv_start_prefix() {
  local sys="$WINEPREFIX/drive_c/windows/system32"
  if [ ! -f "$sys/zlib1.dll" ]; then
    mkdir -p "$sys" && cp "$KV_WINE32_ROOT/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll" "$sys/" || return
  fi
  kv_start_prefix_common
}
