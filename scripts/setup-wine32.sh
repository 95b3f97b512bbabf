#!/usr/bin/env bash
# The 32-bit Wine route, called by setup.sh. Safe to run again: every step
# checks first and does only what is missing.
#   1. bookworm-backports as an apt source (built from the machine's own Debian entry)
#   2. qemu-user 10 from it
#   3. binfmt_misc: i386 ELF files started through qemu-i386 (flag F)
#   4. Debian's 32-bit Wine of the host Wine's version, with its i386
#      dependencies, unpacked into a private root: build/third_party/wine32/root
#      (QEMU_LD_PREFIX points there; scripts/wine32-env.sh sets it up)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
W32="$ROOT/build/third_party/wine32"
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive

installed_version() { { dpkg-query -W -f='${Status} ${Version}' "$1" 2>/dev/null || true; } | sed -n 's/^install ok installed //p'; }

# 1. The backports source.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
if ! grep -rqs -- "$codename-backports" /etc/apt/sources.list.d/ /etc/apt/sources.list; then
  src=/etc/apt/sources.list.d/debian.sources
  if [ -f "$src" ]; then
    # The stanza of the main archive (the one with "Suites: CODENAME ..."), its suite replaced.
    awk -v c="$codename" 'BEGIN {RS = ""; ORS = "\n\n"}
      /(^|\n)Types: *deb(\n| )/ && $0 ~ "(^|\n)Suites: *" c "( |\n|$)" {
        sub("(^|\n)Suites:[^\n]*", "\nSuites: " c "-backports"); sub(/^\n/, ""); print; exit }' "$src" |
      $SUDO tee /etc/apt/sources.list.d/kvtray-backports.sources >/dev/null
  else
    grep -h "^deb [^ ]* $codename " /etc/apt/sources.list | head -1 |
      awk -v c="$codename" '{print $1, $2, c "-backports", "main"}' |
      $SUDO tee /etc/apt/sources.list.d/kvtray-backports.list >/dev/null
  fi
  $SUDO apt-get update -qq
fi

# 2. qemu-user 10.
qv=$(installed_version qemu-user)
if [ -z "$qv" ] || dpkg --compare-versions "$qv" lt 1:10; then
  echo "setup: installing qemu-user from $codename-backports"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends -t "$codename-backports" qemu-user >/dev/null
fi
QEMU=/usr/bin/qemu-i386
[ -x "$QEMU" ] || { echo "setup: $QEMU missing after installing qemu-user" >&2; exit 1; }

# 3. binfmt_misc (machine-wide; 64-bit programs are not affected).
BF=/proc/sys/fs/binfmt_misc
if [ ! -e "$BF/register" ]; then
  $SUDO mount -t binfmt_misc binfmt_misc "$BF"
fi
if ! { grep -qx enabled "$BF/qemu-i386" && grep -qx "interpreter $QEMU" "$BF/qemu-i386" &&
       grep -q '^flags:.*F' "$BF/qemu-i386"; } 2>/dev/null; then
  [ -e "$BF/qemu-i386" ] && echo -1 | $SUDO tee "$BF/qemu-i386" >/dev/null
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf '%s' ":qemu-i386:M::$magic:$mask:$QEMU:F" | $SUDO tee "$BF/register" >/dev/null
fi

# 4. The private i386 root with Wine of the host's version.
wv=$(installed_version wine64)
[ -n "$wv" ] || { echo "setup: the host's wine64 is not installed" >&2; exit 1; }
if [ "$(cat "$W32/root/.kvtray-wine-version" 2>/dev/null)" != "$wv" ]; then
  echo "setup: unpacking 32-bit Wine $wv into $W32/root"
  mkdir -p "$W32/apt/state/lists/partial" "$W32/apt/cache/archives/partial"
  : > "$W32/apt/state/status"
  cat > "$W32/apt/apt.conf" <<EOF
APT::Architecture "i386";
APT::Architectures { "i386"; };
APT::Install-Recommends "false";
APT::Sandbox::User "root";
Dir::State "$W32/apt/state";
Dir::State::status "$W32/apt/state/status";
Dir::Cache "$W32/apt/cache";
Debug::NoLocking "true";
EOF
  export APT_CONFIG="$W32/apt/apt.conf"
  apt-get update -qq
  apt-get install -d -y -qq "wine32=$wv" "libwine=$wv" "wine32-preloader=$wv" >/dev/null
  unset APT_CONFIG
  rm -rf "$W32/root.new" && mkdir -p "$W32/root.new"
  for deb in "$W32"/apt/cache/archives/*.deb; do dpkg-deb -x "$deb" "$W32/root.new"; done
  # The root's own loader cache, or the emulated loader finds no FreeType.
  printf 'include /etc/ld.so.conf.d/*.conf\n' > "$W32/root.new/etc/ld.so.conf"
  ldconfig -r "$W32/root.new"
  # Debian's Wine DLLs import the mingw zlib, which is not part of the i386 packages.
  cp /usr/i686-w64-mingw32/lib/zlib1.dll "$W32/root.new/usr/lib/i386-linux-gnu/wine/i386-windows/"
  echo "$wv" > "$W32/root.new/.kvtray-wine-version"
  rm -rf "$W32/root" && mv "$W32/root.new" "$W32/root"
  rm -f "$W32"/apt/cache/archives/*.deb
fi
