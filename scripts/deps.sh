#!/usr/bin/env bash
# Installs the Debian packages Meldrix needs to build, run and test, only those that are missing.
set -euo pipefail
# Qt Charts' CMake package needs Qt OpenGL's (libqt6opengl6-dev), which apt does not pull in
# with recommends off. qt6-translations-l10n gives Qt's own dialogs their German; the fonts are
# metric-compatible stand-ins for the fonts the dashboard is laid out for.
pkgs=(qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-serialport-dev libqt6opengl6-dev
      libgl-dev libglx-dev qt6-translations-l10n qt6-qpa-plugins
      fonts-liberation2 fonts-crosextra-carlito fonts-dejavu-core fontconfig
      cmake ninja-build g++ libbenchmark-dev clang libclang-rt-14-dev locales
      desktop-file-utils clang-format libsqlite3-dev)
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
