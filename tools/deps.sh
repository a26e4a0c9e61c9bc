#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; quiet and quick when all are present.
# With arguments, installs those packages instead (for scripts outside the build, such as
# tools/ardour-check.sh).
set -euo pipefail

packages=(build-essential cmake pkg-config patch juce-modules-source nlohmann-json3-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          xvfb openbox x11-utils xdotool imagemagick)
if [ $# -gt 0 ]; then packages=("$@"); fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
fi
