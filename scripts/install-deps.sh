#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when missing.
# Safe to run again: a machine that has everything does nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3 locales
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libfftw3-dev libpugixml-dev libx11-dev libxext-dev libxfixes-dev libxi-dev libxrandr-dev libxtst-dev
  xvfb openbox libsndfile1-dev sox
  libfreetype-dev fonts-dejavu-core fonts-dejavu-extra libpng-dev
  python3-numpy python3-scipy
)
# openbox: the window manager the X tests of the editor's own windows run under (as on every
# desktop), also the real-host editor test.

# With --hosts: a real VST3 host for the module's host tests (Ardour, about 27 MiB to download
# without its recommended packages). With --runtime: the helpers the editor calls at run time,
# zenity for its file panels and xdg-utils (xdg-open) for its links.
for arg in "$@"; do
  case "$arg" in
    --hosts) packages+=(ardour) ;;
    --runtime) packages+=(zenity xdg-utils) ;;
    *) echo "usage: scripts/install-deps.sh [--hosts] [--runtime]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A comma-decimal locale lets the tests prove that number conversions ignore the host's locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${sudo_cmd[@]}" localedef -i de_DE -c -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true
fi
