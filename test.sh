#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests under
#      ThreadSanitizer (scripts/sanitize.sh),
#   2. each fuzz target for a short smoke time (fuzz.sh),
#   3. the whole suite in the Release build, with CTest's summary last.
# Exits non-zero on any failure. FUZZ_SECONDS (default 10) sets the smoke time per fuzz target.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
export QT_QPA_PLATFORM=offscreen

echo "== Sanitizers"
scripts/sanitize.sh
echo "== Fuzz smoke"
./fuzz.sh "${FUZZ_SECONDS:-10}"
echo "== Release suite"
ctest --test-dir build --output-on-failure -j2
