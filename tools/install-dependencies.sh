#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Zelvar EQ need.
# Usage: tools/install-dependencies.sh [run|test]
set -euo pipefail

packages=(g++ cmake make pkg-config ccache juce-modules-source juce-tools fst-dev libjack-jackd2-dev libpng-dev
    fonts-roboto-unhinted fonts-open-sans fonts-lato fonts-inter fonts-fork-awesome groff)

if [[ "${1:-run}" == "test" ]]; then
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang libxtst-dev xvfb xauth openbox ardour xdotool imagemagick python3 tesseract-ocr jackd2)
else
    packages+=(xvfb xauth)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if (( ${#missing[@]} == 0 )); then
    exit 0
fi

sudo_command=()
if [[ "$(id -u)" != "0" ]]; then
    sudo_command=(sudo)
fi

echo "Installing: ${missing[*]}"
"${sudo_command[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_command[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
