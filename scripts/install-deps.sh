#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing moldmonitor needs.
# Safe to run again: it only installs what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git python3
  qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5charts5-dev libqt5serialport5-dev
  libqt5svg5-dev
  libopencv-dev
  libgoogle-glog-dev
  libzstd-dev
  zlib1g-dev liblzma-dev
  libavcodec-dev libswscale-dev libavutil-dev
  libgtest-dev libgmock-dev googletest
  fonts-wqy-microhei
  xvfb xauth
  sqlite3 libsqlite3-dev
  iproute2 net-tools tzdata iputils-ping wireless-tools
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
