#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer + UndefinedBehaviorSanitizer and runs it, then
# builds the threaded tests with ThreadSanitizer and runs those. Any finding fails the run.
#   scripts/sanitize.sh [all|asan|tsan]               build and run (default all)
#   scripts/sanitize.sh asan-build|asan-run|tsan-build|tsan-run
#                                                     one half of a stage (./test.sh overlaps them)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
which="${1:-all}"
export QT_QPA_PLATFORM=offscreen

asan_build() {
    # -O1 -g1: line tables for the reports, and a build that is quick enough to run on every test run.
    # The tests' own code at -O0 without debug information: it compiles in half the time, what it
    # tests keeps -O1 -g1 (a report names the test's functions, and the lines of everything else).
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=None -DMELDRIX_BENCH=OFF -DMELDRIX_TEST_OPT='-O0;-g0' \
        -DCMAKE_CXX_FLAGS="-O1 -g1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
    cmake --build build-asan
}

asan_run() {
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
    LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        ctest --test-dir build-asan --output-on-failure -j2
}

tsan_build() {
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=None -DMELDRIX_BENCH=OFF -DMELDRIX_TEST_OPT='-O0;-g0' \
        -DCMAKE_CXX_FLAGS="-O1 -g1 -fsanitize=thread -fno-omit-frame-pointer" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
    cmake --build build-tsan --target threaded_tests
}

tsan_run() {
    # die_after_fork=0: QProcess starts its child with vfork, so TSan's mark "a child after a fork
    # of a process with threads" lands in the parent as well and would end it at its next thread.
    # Our children exec at once and start no thread before that.
    TSAN_OPTIONS="suppressions=$root/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1:die_after_fork=0" \
        ctest --test-dir build-tsan --output-on-failure -L threads -j2
}

case "$which" in
    all) asan_build; asan_run; tsan_build; tsan_run ;;
    asan) asan_build; asan_run ;;
    tsan) tsan_build; tsan_run ;;
    asan-build) asan_build ;;
    asan-run) asan_run ;;
    tsan-build) tsan_build ;;
    tsan-run) tsan_run ;;
    *) echo "usage: $0 [all|asan|tsan|asan-build|asan-run|tsan-build|tsan-run]" >&2; exit 2 ;;
esac
