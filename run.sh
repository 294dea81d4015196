#!/usr/bin/env bash
# Installs what is missing, builds Meldrix (Release) and starts it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target meldrix
exec build/app/meldrix "$@"
