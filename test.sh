#!/usr/bin/env bash
# Installs what is missing, checks the sources' format and the layer table, builds everything and
# runs every test:
#   1. the whole suite in the Release build,
#   2. the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests under
#      ThreadSanitizer (scripts/sanitize.sh),
#   3. each fuzz target for a short smoke time (fuzz.sh).
# A test run mostly waits on timers and sockets, so the next tree builds at the lowest priority while
# the tests of another one run. The benchmarks are not built here (scripts/fresh-check.sh builds
# them; `cmake --build build --target benchmarks`).
# Exits non-zero on any failure. FUZZ_SECONDS (default 10) sets the smoke time per fuzz target.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/check-format.sh
cmake -P cmake/CheckLayers.cmake
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
export QT_QPA_PLATFORM=offscreen

# One build at a time beside the tests, in its own process group (ended with this script).
bg_pid=""
bg_log=""
trap '[ -z "$bg_pid" ] || kill -- "-$bg_pid" 2>/dev/null || true' EXIT
beside() {
    bg_log=$1
    shift
    setsid -w nice -n 19 bash -c "$*" >"$bg_log" 2>&1 &
    bg_pid=$!
}
joined() {
    local pid=$bg_pid
    bg_pid=""
    if ! wait "$pid"; then
        echo "Build beside the tests failed ($bg_log):"
        tail -60 "$bg_log"
        exit 1
    fi
}

echo "== Release suite"
beside build/asan-build.log "scripts/sanitize.sh asan-build"
ctest --test-dir build --output-on-failure -j2
joined
echo "== Sanitizers"
beside build/tsan-build.log "scripts/sanitize.sh tsan-build"
scripts/sanitize.sh asan-run
joined
beside build/fuzz-build.log "./fuzz.sh --build-only"
scripts/sanitize.sh tsan-run
joined
echo "== Fuzz smoke"
./fuzz.sh "${FUZZ_SECONDS:-10}"
