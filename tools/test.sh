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
    flag=OFF bench=ON compilers=()
    # The sanitizers check what the tests run; the benchmark programs are built by the first pass.
    # Clang builds the checked pass in 60 % of GCC's time, and a second compiler's warnings come
    # with it.
    [ "$variant" = sanitize ] &&
        flag=ON bench=OFF compilers=(-DCMAKE_CXX_COMPILER=clang++)
    # No debug information in the normal pass: it reports through its assertions (the sanitizer
    # build adds the line tables its reports need).
    # One compiler run for several files: each test file otherwise compiles the same test
    # framework and Qt templates again, most of a first build's time on two cores.
    cmake -S . -B "$dir" -G Ninja "${compilers[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DORV_SANITIZE=$flag -DORV_BUILD_BENCH=$bench -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
        -DCMAKE_UNITY_BUILD=ON >/dev/null
    cmake --build "$dir" -j2
    (cd "$dir" && ctest -j2 --output-on-failure)
done
