#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, from Debian's packages, whatever the build and the tests need and
# is not there yet. Safe to run again: installed packages are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git clang-format
  clang-16 libclang-rt-16-dev lld-16
  qt6-base-dev qcoro-qt6-dev
  libspdlog-dev libfmt-dev
  nlohmann-json3-dev
  libsqlite3-dev libssl-dev libcurl4-openssl-dev libxml2-dev libpcre2-dev
  zlib1g-dev libbrotli-dev libzstd-dev liblz4-dev libarchive-dev
  libgtest-dev libgmock-dev
  libicu-dev libfontconfig-dev fonts-noto-color-emoji fonts-wqy-microhei
  libprotobuf-dev protobuf-compiler libzxing-dev
  locales
  xvfb xauth
  python3 python3-pytest python3-pytest-xdist
  dbus libglib2.0-bin gsettings-desktop-schemas pkexec xdg-utils
  libnss3-tools chromium
  qt6-declarative-dev qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-window
  qml6-module-qtquick-layouts qml6-module-qtquick-templates qml6-module-qtquick-shapes
  qml6-module-qtqml qml6-module-qtqml-workerscript
  x11-apps x11-utils netpbm openbox trayer python3-pytest
  libxcb1-dev libxcb-randr0-dev libxcb-shape0-dev libxcb-xfixes0-dev
  libxcb-res0-dev libxcb-xtest0-dev libpulse-dev pulseaudio pulseaudio-utils x11-xserver-utils
  xserver-xorg-core xserver-xorg-video-dummy
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
