#!/bin/bash
# Builds in Release and runs the benchmark program on a generated log (default 1 GiB).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target orv_bench
exec build/bench/orv_bench "$@"
