#!/usr/bin/env bash
# Builds the programs and runs the door on a demo installation.
set -euo pipefail
cd "$(dirname "$0")"
source ./deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target fennick qvtool
echo "The demo installation is not built yet: qvtool demo comes with a later step."
