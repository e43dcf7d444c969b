#!/usr/bin/env bash
# Builds everything and runs every test. Usage: ./test.sh [ctest args...]
set -euo pipefail
cd "$(dirname "$0")"
source ./deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
