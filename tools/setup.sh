#!/bin/bash
# Installs what building and testing the viewer needs on Debian 12; does nothing when all of it
# is already there.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev qt6-base-dev libgl-dev libxxhash-dev libpcre2-dev libhyperscan-dev zlib1g-dev
    python3 fonts-dejavu-core fonts-liberation2 qt6-translations-l10n desktop-file-utils appstream dpkg-dev file xvfb
    openbox x11-utils xdotool xclip lintian)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
