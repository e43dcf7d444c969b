#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each over its seed corpus for a
# short time (default 30 s each). Exits non-zero on any crash, sanitizer
# report, hang or model mismatch. Usage: fuzz/replay.sh [seconds-per-target]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-${FUZZ_SECONDS:-30}}"
build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQV_BUILD_TESTS=OFF -DQV_BUILD_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" >/dev/null
# Every target, one per line in fuzz/targets (fuzz/run.sh reads it too).
targets="$(cat fuzz/targets)"
cmake --build "$build" -j2 --target $(for t in $targets; do printf '%s_fuzz ' "$t"; done)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for target in $targets; do
  mkdir -p "$work/$target"
  cp fuzz/corpus/$target/* "$work/$target"/
  echo "== ${target}_fuzz: ${seconds}s from $(ls fuzz/corpus/$target | wc -l) seeds"
  rc=0
  "$build/fuzz/${target}_fuzz" "$work/$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 -artifact_prefix="$work/" \
    >"$work/$target.log" 2>&1 || rc=$?
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb|cov: " "$work/$target.log" | tail -3
  if [ "$rc" -ne 0 ]; then
    echo "${target}_fuzz FAILED (exit $rc):"
    tail -40 "$work/$target.log"
    status=1
  fi
done
exit $status
