#!/usr/bin/env bash
# Runs the libFuzzer targets of tests/fuzz under AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   scripts/fuzz.sh --list              the target names
#   scripts/fuzz.sh TARGET SECONDS      fuzz one target for that long
#   scripts/fuzz.sh all SECONDS         every target, SECONDS each, MR_JOBS of them at a time
#
# The targets are built in build/asan (scripts/build.sh asan; MR_FUZZ_NO_BUILD=1 skips that). Each
# run starts from the committed seeds (tests/fuzz/corpus/TARGET) and the inputs found interesting
# in earlier runs (build/asan/fuzz-work/TARGET). An input that breaks a check or a sanitizer is left
# in build/asan/fuzz-findings/TARGET/ and the run fails. One line per target gives its runs and
# executions per second; the last line counts passed and failed targets. Exit status: 0 with no
# finding, 1 with one, 2 for a usage error.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/asan"

targets() {
  local f
  for f in "$root"/tests/fuzz/*_fuzz.cpp; do
    f=${f##*/}
    echo "${f%_fuzz.cpp}"
  done
}

usage() {
  echo "usage: scripts/fuzz.sh --list | TARGET SECONDS | all SECONDS" >&2
  exit 2
}

if [ "${1:-}" = --list ]; then
  targets
  exit 0
fi
[ $# -eq 2 ] || usage
what=$1 seconds=$2
[[ $seconds =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || usage
if [ "$what" = all ]; then
  mapfile -t run_list < <(targets)
else
  targets | grep -qxF "$what" || { echo "fuzz: no target $what (scripts/fuzz.sh --list)" >&2; exit 2; }
  run_list=("$what")
fi

if [ "${MR_FUZZ_NO_BUILD:-0}" != 1 ]; then
  "$root/scripts/build.sh" asan >/dev/null || { echo "fuzz: building build/asan failed"; exit 1; }
fi

# Fuzzes one target; its one result line goes to stdout and to fuzz-logs/TARGET.result.
fuzz_one() {
  local name=$1
  local program="$build/fuzz/fuzz_$name"
  local work="$build/fuzz-work/$name"
  local findings="$build/fuzz-findings/$name"
  local log="$build/fuzz-logs/$name.log"
  local result="$build/fuzz-logs/$name.result"
  mkdir -p "$work" "$findings" "${log%/*}"
  if [ ! -x "$program" ]; then
    echo "fuzz $name: FAILED, no program $program" | tee "$result"
    return
  fi
  # Symbolized sanitizer reports, and every report fatal.
  ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-14 || true) \
    "$program" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$findings/" "$work" "$root/tests/fuzz/corpus/$name" >"$log" 2>&1
  local rc=$?
  local runs rate
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  if [ "$rc" -eq 0 ]; then
    echo "fuzz $name: ${runs:-?} runs, ${rate:-?} exec/s, no finding" | tee "$result"
  else
    {
      echo "fuzz $name: FINDING (exit $rc) after ${runs:-?} runs; input in $findings/, log $log"
      grep -E 'FUZZ CHECK FAILED|ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error:|Test unit written' "$log" |
        head -n 5 | sed 's/^/  /'
    } | tee "$result"
  fi
}

# Each libFuzzer run uses one core: MR_JOBS of them (default all cores) run side by side, each
# target still for SECONDS.
jobs=${MR_JOBS:-$(nproc)}
[[ $jobs =~ ^[0-9]+$ ]] && [ "$jobs" -gt 0 ] || jobs=1
running=0
for name in "${run_list[@]}"; do
  rm -f "$build/fuzz-logs/$name.result"
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  fuzz_one "$name" &
  running=$((running + 1))
done
wait

passed=0 failed=0
for name in "${run_list[@]}"; do
  if grep -q ', no finding$' "$build/fuzz-logs/$name.result" 2>/dev/null; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
