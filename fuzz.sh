#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# each for SECONDS (default 60), as many at a time as there are cores. Crashes, leaks and time-outs
# fail the run.
#   ./fuzz.sh [SECONDS]      build and run
#   ./fuzz.sh --build-only   build only (./test.sh builds while other tests run)
set -euo pipefail
cd "$(dirname "$0")"
SECONDS_EACH="${1:-60}"
build_only=false
[ "$SECONDS_EACH" = --build-only ] && build_only=true
scripts/deps.sh
B=build-fuzz
# -O1 with line tables: a quick build for the smoke run, and reports with lines.
cmake -S . -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DMELDRIX_FUZZ=ON -DMELDRIX_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    >/dev/null
targets=(fuzz_decode fuzz_framers fuzz_formula fuzz_settings)
cmake --build "$B" --target "${targets[@]}"
$build_only && exit 0
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export QT_QPA_PLATFORM=offscreen
# One target per core at a time; each reports when all have ended, in the order above.
run_one() {
    local t=$1 corpus="$B/corpus/$1" log="$B/$1.log"
    mkdir -p "$corpus"
    [ -d "fuzz/seeds/$t" ] && cp -n fuzz/seeds/$t/* "$corpus/" 2>/dev/null || true
    "$B/fuzz/$t" "$corpus" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
        -max_len=4096 -print_final_stats=1 -artifact_prefix="$B/$t-" >"$log" 2>&1
}
cores=$(nproc)
declare -A pid_of
for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$cores" ]; do wait -n || true; done
    run_one "$t" &
    pid_of[$t]=$!
done
status=0
for t in "${targets[@]}"; do
    log="$B/$t.log"
    if wait "${pid_of[$t]}"; then
        runs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
        rate=$(grep -m1 'stat::average_exec_per_sec' "$log" | awk '{print $2}')
        echo "$t: ok, $runs executions, $rate/s"
    else
        echo "$t: FAILED (see $log)"
        tail -40 "$log"
        status=1
    fi
done
exit $status
