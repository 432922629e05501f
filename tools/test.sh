#!/bin/bash
# Sets up, builds and runs every test twice: a normal build, then one with AddressSanitizer and
# UndefinedBehaviorSanitizer (any report fails the run).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
for variant in normal sanitize; do
    dir=build-test-$variant
    flag=OFF bench=ON
    # The sanitizers check what the tests run; the benchmark programs are built by the first pass.
    [ "$variant" = sanitize ] && flag=ON bench=OFF
    # Line tables are all a failing test's stack needs, at a fraction of full debug information.
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_SANITIZE=$flag \
        -DORV_BUILD_BENCH=$bench -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
    cmake --build "$dir" -j2
    (cd "$dir" && ctest -j2 --output-on-failure)
done
