#!/usr/bin/env bash
# Installs whatever the build and the tests need on a Debian 12 machine, and
# fetches the TinyXML source package for the Windows builds. Safe to run again:
# it only installs what is missing.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
THIRD="$ROOT/build/third_party"

PKGS=(cmake ninja-build g++ libtinyxml-dev googletest libgtest-dev
      g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
      wine wine64 xvfb xauth xdotool imagemagick dpkg-dev python3 clang libclang-rt-14-dev
      libz-mingw-w64)

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The posix thread model of mingw is needed for std::thread and std::mutex.
for t in x86_64-w64-mingw32 i686-w64-mingw32; do
  for c in gcc g++; do
    alt="/usr/bin/$t-$c-posix"
    if [ -x "$alt" ] && ! readlink -f "/usr/bin/$t-$c" | grep -q posix; then
      $SUDO update-alternatives --set "$t-$c" "$alt" >/dev/null || true
    fi
  done
done

# TinyXML source for the mingw builds: Debian's own source package, patches applied.
if [ ! -f "$THIRD/tinyxml/tinyxml.h" ]; then
  # A deb-src entry in either format: a "Types:" line of a .sources file, or a
  # "deb-src" line of a .list file.
  if ! grep -rqsE '^(Types:.*deb-src|deb-src[[:space:]])' /etc/apt/sources.list.d/ /etc/apt/sources.list 2>/dev/null; then
    src=/etc/apt/sources.list.d/debian.sources
    if [ -f "$src" ]; then
      sed 's/^Types: *deb$/Types: deb-src/' "$src" | $SUDO tee /etc/apt/sources.list.d/kvtray-deb-src.sources >/dev/null
    else
      grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee /etc/apt/sources.list.d/kvtray-deb-src.list >/dev/null
    fi
    $SUDO apt-get update -qq
  fi
  rm -rf "$THIRD/tinyxml-src" && mkdir -p "$THIRD/tinyxml-src"
  (cd "$THIRD/tinyxml-src" && apt-get source -qq tinyxml >/dev/null 2>&1)
  dir=$(find "$THIRD/tinyxml-src" -maxdepth 1 -mindepth 1 -type d -name 'tinyxml-*' | head -1)
  [ -n "$dir" ] || { echo "setup: could not fetch the tinyxml source package" >&2; exit 1; }
  rm -rf "$THIRD/tinyxml" && mkdir -p "$THIRD/tinyxml"
  cp "$dir"/tinyxml.h "$dir"/tinystr.h "$dir"/tinyxml.cpp "$dir"/tinystr.cpp \
     "$dir"/tinyxmlerror.cpp "$dir"/tinyxmlparser.cpp "$THIRD/tinyxml/"
fi

# The 32-bit Wine that runs the shipped 32-bit KVTray.exe (KV_WINE32=0 skips it).
# This kernel runs no 32-bit Linux programs, so Debian's 32-bit Wine runs under
# qemu-i386, started by the kernel through binfmt_misc. Only qemu-user 10 of
# bookworm-backports keeps Wine's fault handling working (7.2 does not). The
# i386 packages are unpacked into a private root under build/: the host's own
# 64-bit Wine stays exactly as it is.
if [ "${KV_WINE32:-1}" != 0 ]; then
  bash "$ROOT/scripts/setup-wine32.sh"
fi
echo "setup: ready"
