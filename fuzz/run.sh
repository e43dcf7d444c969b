#!/usr/bin/env bash
# Long fuzzing runs outside CI: builds the targets as fuzz/replay.sh does and
# runs every target in fuzz/targets for SECONDS, JOBS targets at a time (one
# process each; default 2). Each target's corpus grows in fuzz-out/<target>
# (seeded from fuzz/corpus/<target>, kept between runs); crashes and
# mismatches land in fuzz-out/<target>/artifacts with the log beside them.
# With --cpu, SECONDS counts the target's own CPU time instead of wall time
# (on a busy machine a wall-clock budget buys far less fuzzing); each target
# is stopped with SIGINT once it has used that much.
# FUZZ_TARGETS="a b" runs only those targets.
# Exits non-zero when any target failed.
# Usage: fuzz/run.sh [--cpu] SECONDS [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
cpu_budget=0
if [ "${1:-}" = --cpu ]; then
  cpu_budget=1
  shift
fi
if [ $# -lt 1 ]; then
  echo "usage: fuzz/run.sh [--cpu] SECONDS [JOBS]" >&2
  exit 2
fi
seconds="$1"
jobs="${2:-2}"
build=build-fuzz
targets="${FUZZ_TARGETS:-$(cat fuzz/targets)}"
ticks="$(getconf CLK_TCK)"

# CPU seconds (user + system) that process PID has used so far.
cpu_seconds() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  stat="${stat##*) }"
  # After the command name: field 3 is the state, 14 and 15 utime/stime.
  set -- $stat
  echo $(( (${12} + ${13}) / ticks ))
}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQV_BUILD_TESTS=OFF -DQV_BUILD_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" >/dev/null
cmake --build "$build" -j"$jobs" --target $(for t in $targets; do printf '%s_fuzz ' "$t"; done)

run_one() {
  local target="$1" out="fuzz-out/$1"
  mkdir -p "$out/corpus" "$out/artifacts"
  cp -n fuzz/corpus/"$target"/* "$out/corpus"/ 2>/dev/null || true
  local rc=0 wall="$seconds" used= spent=
  [ "$cpu_budget" = 1 ] && wall=$((seconds * 50))
  "$build/fuzz/${target}_fuzz" "$out/corpus" -max_total_time="$wall" -timeout=10 \
    -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 -artifact_prefix="$out/artifacts/" \
    >"$out/log" 2>&1 &
  local pid=$!
  if [ "$cpu_budget" = 1 ]; then
    while used="$(cpu_seconds "$pid")"; do
      spent="$used"
      if [ "$used" -ge "$seconds" ]; then
        kill -INT "$pid" 2>/dev/null || true
        break
      fi
      sleep 2
    done
  fi
  wait "$pid" || rc=$?
  # An interrupt at the budget is the planned end, not a failure, when the
  # fuzzer found nothing.
  if [ "$cpu_budget" = 1 ] && [ "$rc" -ne 0 ] && grep -q "run interrupted" "$out/log" &&
     [ -z "$(ls -A "$out/artifacts")" ]; then
    rc=0
  fi
  local execs
  execs="$(grep -E "stat::number_of_executed_units" "$out/log" | tail -1 | awk '{print $2}')"
  if [ "$rc" -eq 0 ]; then
    echo "== ${target}_fuzz: ok, ${execs:-?} executions${spent:+, ${spent} CPU seconds}"
  else
    echo "== ${target}_fuzz: FAILED (exit $rc), see $out/log and $out/artifacts"
  fi
  return "$rc"
}

status=0
pids=()
for target in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run_one "$target" &
  pids+=("$!")
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
done
exit $status
