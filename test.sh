#!/usr/bin/env bash
# Builds everything (the benchmarks too, so they keep compiling; they are not
# run), checks the layers, runs every test, runs them again under the
# sanitizers, then replays the fuzz targets' seed corpus for a short time.
# Usage: ./test.sh [ctest args...]
set -euo pipefail
cd "$(dirname "$0")"
source ./deps.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=ON -DQV_WERROR=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
# The same tests once more under AddressSanitizer and UBSan (any undefined
# behaviour fails the test that meets it). QV_SKIP_SANITIZED=1 skips this pass.
if [ "${QV_SKIP_SANITIZED:-0}" != 1 ]; then
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_BUILD_TESTS=ON -DQV_SANITIZE=ON -DQV_WERROR=ON >/dev/null
  cmake --build build-sanitize
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)" "$@"
fi
FUZZ_SECONDS="${FUZZ_SECONDS:-10}" fuzz/replay.sh
