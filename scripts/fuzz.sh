#!/usr/bin/env bash
# Runs the libFuzzer targets of tests/fuzz under AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   scripts/fuzz.sh --list              the target names
#   scripts/fuzz.sh TARGET SECONDS      fuzz one target for that long
#   scripts/fuzz.sh all SECONDS         every target, SECONDS each, MR_JOBS of them at a time
#   scripts/fuzz.sh TARGET|all brief    the brief pass of scripts/test.sh: a fixed count of runs
#                                       from a fixed seed (tests/fuzz/brief.txt)
#
# The targets are built in build/asan (scripts/build.sh asan; MR_FUZZ_NO_BUILD=1 skips that). A
# timed run is the open-ended search: it starts from the committed seeds (tests/fuzz/corpus/TARGET)
# and the inputs found interesting in earlier runs (build/asan/fuzz-work/TARGET), and goes on from
# there the next time. The brief pass starts from the committed seeds alone, with the seed and the
# count of runs that tests/fuzz/brief.txt gives each target, and keeps nothing: the same commit
# tries the same inputs on any machine, however fast, so it passes or fails alike everywhere. Its
# time limit per input is the target's own where brief.txt gives one (legal inputs that run long
# under the sanitizers), else 20 s as in a timed run.
#
# An input that breaks a check or a sanitizer is left in build/asan/fuzz-findings/TARGET/ and the
# run fails. One line per target gives its runs and executions per second; the last line counts
# passed and failed targets. Exit status: 0 with no finding, 1 with one, 2 for a usage error.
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
  echo "usage: scripts/fuzz.sh --list | TARGET SECONDS | all SECONDS | TARGET brief | all brief" >&2
  exit 2
}

if [ "${1:-}" = --list ]; then
  targets
  exit 0
fi
[ $# -eq 2 ] || usage
what=$1 seconds=$2
brief_table="$root/tests/fuzz/brief.txt"
if [ "$seconds" != brief ]; then
  [[ $seconds =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || usage
fi
if [ "$what" = all ] && [ "$seconds" = brief ]; then
  # The targets brief.txt names come first, in its order (the longest passes start first, so the
  # last to end is a short one), then the others.
  mapfile -t run_list < <({ awk '$1 != "default" && $1 !~ /^#/ && NF { print $1 }' "$brief_table"; targets; } |
                          awk '!seen[$0]++' | grep -xF -f <(targets))
elif [ "$what" = all ]; then
  mapfile -t run_list < <(targets)
else
  # Not grep -q: it may stop reading at the match, and pipefail takes the list's broken pipe for
  # a failure (a known target named missing now and then).
  targets | grep -xF "$what" >/dev/null || { echo "fuzz: no target $what (scripts/fuzz.sh --list)" >&2; exit 2; }
  run_list=("$what")
fi

if [ "${MR_FUZZ_NO_BUILD:-0}" != 1 ]; then
  "$root/scripts/build.sh" asan >/dev/null || { echo "fuzz: building build/asan failed"; exit 1; }
fi

# The brief pass's settings of one target: "RUNS SEED TIMEOUT" from tests/fuzz/brief.txt, whose
# "default" line serves the targets it does not name (a target's line may leave out the timeout).
brief_settings() {
  local name=$1 target runs seed timeout d_runs="" d_seed="" d_timeout=20 found=""
  while read -r target runs seed timeout; do
    case "$target" in
      ''|'#'*) continue ;;
      default) d_runs=$runs d_seed=$seed d_timeout=${timeout:-20} ;;
      "$name") found="$runs $seed ${timeout:-}" ;;
    esac
  done < "$brief_table"
  [ -n "$d_runs" ] || { echo "fuzz: $brief_table has no default line" >&2; return 1; }
  read -r runs seed timeout <<<"${found:-$d_runs $d_seed}"
  echo "$runs $seed ${timeout:-$d_timeout}"
}

# Fuzzes one target; its one result line goes to stdout and to fuzz-logs/TARGET.result.
fuzz_one() {
  local name=$1
  local program="$build/fuzz/fuzz_$name"
  local work="$build/fuzz-work/$name"
  local findings="$build/fuzz-findings/$name"
  local log="$build/fuzz-logs/$name.log"
  local result="$build/fuzz-logs/$name.result"
  local limits runs seed timeout
  if [ "$seconds" = brief ]; then
    # New inputs go to a folder emptied first: the pass starts from the committed seeds alone.
    work="$build/fuzz-brief/$name"
    rm -rf "$work"
    read -r runs seed timeout < <(brief_settings "$name") ||
      { echo "fuzz $name: FAILED, no settings in $brief_table" | tee "$result"; return; }
    # Without the names of newly covered functions: each list started the symbolizer on the
    # sanitized libraries, a second of processor time per target that reports nothing.
    limits=(-runs="$runs" -seed="$seed" -timeout="$timeout" -print_funcs=0)
  else
    limits=(-max_total_time="$seconds" -timeout=20)
  fi
  mkdir -p "$work" "$findings" "${log%/*}"
  if [ ! -x "$program" ]; then
    echo "fuzz $name: FAILED, no program $program" | tee "$result"
    return
  fi
  # Symbolized sanitizer reports, and every report fatal.
  ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-14 || true) \
    "$program" "${limits[@]}" -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$findings/" "$work" "$root/tests/fuzz/corpus/$name" >"$log" 2>&1
  local rc=$?
  local rate slowest
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  # libFuzzer notes the slowest input only from 10 s on: how close a target came to its time limit.
  slowest=$(sed -n 's/^stat::slowest_unit_time_sec: *//p' "$log" | tail -n 1)
  if [ "${slowest:-0}" -gt 0 ] 2>/dev/null; then slowest=", slowest input $slowest s"; else slowest=""; fi
  if [ "$rc" -eq 0 ]; then
    echo "fuzz $name: ${runs:-?} runs, ${rate:-?} exec/s$slowest, no finding" | tee "$result"
  else
    {
      echo "fuzz $name: FINDING (exit $rc) after ${runs:-?} runs; input in $findings/, log $log"
      grep -E 'FUZZ CHECK FAILED|ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error:|Test unit written' "$log" |
        head -n 5 | sed 's/^/  /'
    } | tee "$result"
  fi
}

# Each libFuzzer run uses one core: MR_JOBS of them (default all cores) run side by side, each
# target still for SECONDS (or its count of runs). MR_FUZZ_JOBS_FILE names a file that may hold
# another count, read again before each target starts: scripts/test.sh runs the pass beside the
# Windows tests with one job fewer than the cores and writes the full count there once those
# tests are done, so the rest of the pass uses every core.
jobs=${MR_JOBS:-$(nproc)}
[[ $jobs =~ ^[0-9]+$ ]] && [ "$jobs" -gt 0 ] || jobs=1
jobs_now() {
  local n=""
  [ -n "${MR_FUZZ_JOBS_FILE:-}" ] && read -r n <"$MR_FUZZ_JOBS_FILE" 2>/dev/null
  if [[ $n =~ ^[0-9]+$ ]] && [ "$n" -gt 0 ]; then echo "$n"; else echo "$jobs"; fi
}
for name in "${run_list[@]}"; do
  rm -f "$build/fuzz-logs/$name.result"
  if [ -n "${MR_FUZZ_JOBS_FILE:-}" ]; then
    # A short poll instead of wait -n, so that a count raised meanwhile starts a target at once.
    while [ "$(jobs -rp | wc -l)" -ge "$(jobs_now)" ]; do sleep 0.5; done
  else
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  fi
  fuzz_one "$name" &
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
