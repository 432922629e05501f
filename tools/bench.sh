#!/bin/bash
# Builds in Release and runs both benchmark programs on one log: a generated one (default
# 1024 MiB, deleted afterwards), or the one given with --file.
#   tools/bench.sh [--size-mb N] [--file PATH] [--reloads N] [--threads N]
# --threads sets the threads of the passes (the machine's cores without it).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_TESTS=OFF >/dev/null
cmake --build build-rel -j2 --target orv_bench orv_bench_ui orv_genlog
size=1024 file="" reloads=100 threads=()
while (($#)); do
    case "$1" in
    --size-mb) size="$2"; shift 2 ;;
    --file) file="$2"; shift 2 ;;
    --reloads) reloads="$2"; shift 2 ;;
    --threads) threads=(--threads "$2"); shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
generated=""
if [ -z "$file" ]; then
    file=$(mktemp /tmp/orv_bench_XXXXXX.log)
    generated="$file"
    trap 'rm -f "$generated"' EXIT
    build-rel/bench/orv_genlog "$file" "$size"
    sync # the figures are of reads from the page cache, not of reads racing its writeback
fi
build-rel/bench/orv_bench --file "$file" "${threads[@]}"
# The window's figures; the reloads append to the log, so a given file is copied first.
if [ -z "$generated" ]; then
    copy=$(mktemp /tmp/orv_bench_XXXXXX.log)
    trap 'rm -f "$copy"' EXIT
    cp "$file" "$copy"
    sync
    file="$copy"
fi
QT_QPA_PLATFORM=offscreen build-rel/bench/orv_bench_ui --file "$file" --reloads "$reloads" "${threads[@]}" 2>/dev/null
# A screen that shows one line of 50 MB: its paint and its copy.
QT_QPA_PLATFORM=offscreen build-rel/bench/orv_bench_ui --long-line-mb 50 2>/dev/null
