#!/usr/bin/env bash
# Installs the Debian packages Meldrix needs to build, run and test, only those that are missing.
set -euo pipefail
pkgs=(qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-serialport-dev libgl-dev libglx-dev
      cmake ninja-build g++ libbenchmark-dev clang libclang-rt-14-dev locales
      desktop-file-utils)
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
