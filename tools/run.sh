#!/bin/bash
# Sets up, builds and opens the viewer on the bundled sample log (or on the log given).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2
exec build/src/ui/OrvLog "${1:-examples/Lumivarex.log}"
