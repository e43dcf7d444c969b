#!/usr/bin/env bash
# Builds everything (the benchmarks too, so they keep compiling; they are not
# run), runs every test, then replays the fuzz targets' seed
# corpus for a short time. Usage: ./test.sh [ctest args...]
set -euo pipefail
cd "$(dirname "$0")"
source ./deps.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=ON -DQV_WERROR=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
FUZZ_SECONDS="${FUZZ_SECONDS:-10}" fuzz/replay.sh
