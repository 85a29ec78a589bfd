#!/usr/bin/env bash
# One pass of every GoogleTest executable ctest runs, each in a single process with its tests in a
# shuffled order: ctest gives each test a process of its own, so only this catches a test that
# passes because of what ran before it in the same process (or fails because of it).
#   tests/shuffled.sh [BUILD_DIR [SEED]]   (default: build, a random seed; the seed is printed)
# Exits non-zero when any executable fails; a failing executable's output is printed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
seed="${2:-$((RANDOM % 99999 + 1))}"

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
cmake -DBUILD_DIR="$build" -P "$root/tests/ListTestExecutables.cmake" > "$logs/executables"
[ -s "$logs/executables" ] || { echo "shuffled: no test executable found in $build" >&2; exit 1; }

echo "shuffled pass, seed $seed (again: tests/shuffled.sh '$build' $seed)"
run_one() {  # directory executable
  local log="$logs/$(basename "$2").log"
  if (cd "$1" && "$2" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1 > "$log" 2>&1); then
    echo "ok $2"
  else
    echo "FAILED $2"
  fi
}
export -f run_one
export logs seed
tr '\t' '\n' < "$logs/executables" | xargs -d '\n' -n 2 -P "$(nproc)" bash -c 'run_one "$0" "$1"' > "$logs/results"

passed=0
failed=0
while read -r state executable; do
  log="$logs/$(basename "$executable").log"
  # gtest's closing lines; an executable that died before them counts as one failure.
  ran_ok="$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\.$/\1/p' "$log" | tail -1)"
  ran_bad="$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below:$/\1/p' "$log" | tail -1)"
  passed=$((passed + ${ran_ok:-0}))
  if [ "$state" = ok ]; then
    continue
  fi
  failed=$((failed + ${ran_bad:-1}))
  echo "== $executable (seed $seed) failed:"
  grep -A8 -E 'Failure$' "$log" | grep -v '^KWT :: ' | head -60 || true
  if grep -q '^\[==========\] .* ran\.' "$log"; then
    grep '^\[  FAILED  \]' "$log" || true
  else
    echo "-- it ended before its summary; its last lines:"
    tail -20 "$log"
  fi
done < "$logs/results"
echo "shuffled: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && ! grep -q '^FAILED' "$logs/results"
