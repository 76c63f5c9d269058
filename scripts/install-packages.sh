#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Safe to run again: packages already present are left alone.
set -euo pipefail

PACKAGES=(
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-win32 mingw-w64-tools
  libz-mingw-w64-dev wine wine64 xvfb xauth x11-utils fonts-nanum imagemagick
  osslsigncode openssl googletest cmake ninja-build locales ghostscript unzip curl file bc
  python3 python3-pil snmpd snmp iproute2
  clang llvm libclang-rt-dev zlib1g-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-packages: missing ${missing[*]} and not root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine takes its ANSI code page from the Unix locale: ko_KR.UTF-8 must exist
# for code page 949.
if ! locale -a 2>/dev/null | grep -qi '^ko_KR\.utf-\?8$'; then
  if [ "$(id -u)" -eq 0 ]; then
    sed -i 's/^# *\(ko_KR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ko_KR.UTF-8 UTF-8' /etc/locale.gen || echo 'ko_KR.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
  else
    echo "install-packages: locale ko_KR.UTF-8 missing and not root" >&2
    exit 1
  fi
fi
echo "install-packages: all packages present"
