#!/usr/bin/env bash
# Builds both trees and runs every test: in build/asan (clang 14 with AddressSanitizer and
# UndefinedBehaviorSanitizer) the native unit tests, the replay of every fuzz corpus, the tools'
# tests and a brief run of each benchmark; in build/windows the Windows programs and tests under
# Wine (virtual display, null audio, no crash dialogs), with the unit programs of the areas that
# work through what differs on Windows (tests/CMakeLists.txt); and beside those a brief fuzzing
# pass of every target. Installs what is missing first. The plain native tree
# (build/native) is not needed here: scripts/bench.sh builds it for timing.
#
# Environment: MR_JOBS (parallel jobs, default all cores), MR_FUZZ_SECONDS (unset: the brief pass,
# a fixed count of runs from a fixed seed per target, tests/fuzz/brief.txt, so a commit passes or
# fails alike on any machine; N: each target for N seconds from the inputs of earlier runs; 0
# skips fuzzing; `scripts/fuzz.sh all 60` is the long run), MR_SKIP_DEPS=1 (install nothing; see
# scripts/install-deps.sh), MR_WHOLE_ROAD=1 (also the whole campaign road under Wine, the tests
# labelled whole_road: some six minutes more on two cores).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${MR_JOBS:-$(nproc)}
fuzz_seconds=${MR_FUZZ_SECONDS:-brief}

"$root/scripts/install-deps.sh" || exit 1

# Every include points down (docs/ARCHITECTURE.md, "Layers of the game"): checked first, in a
# second, so a folder knot shows before the long build.
layers_status=0
python3 "$root/scripts/check_layers.py" "$root" || layers_status=1
# What the GCC trees (scripts/build.sh native, scripts/mutants.py) refuse in the test sources and
# the clang tree built here lets pass.
sources_status=0
python3 "$root/scripts/check_test_sources.py" "$root" || sources_status=1

t0=$(date +%s)
for tree in asan windows; do
  s=$(date +%s)
  "$root/scripts/build.sh" "$tree" || { echo "build failed"; exit 1; }
  echo "building build/$tree took $(( $(date +%s) - s )) s"
done
t1=$(date +%s)
echo "build took $((t1 - t0)) s"

passed=0; failed=0; skipped=0; status=0
# Runs a tree's tests and adds their counts (scripts/count_results.py): a unit program, one CTest
# test, counts as the tests it ran.
run_ctest() {
  local dir=$1 junit="$1/test-results.xml" test_jobs=${2:-$jobs}
  shift 2 2>/dev/null || shift $#
  rm -f "$junit"
  (cd "$dir" && ctest --output-on-failure -j "$test_jobs" --timeout 900 --output-junit "$junit" \
     --test-output-size-passed 65536 --test-output-size-failed 1048576 "$@") 2>&1
  local rc=${PIPESTATUS[0]} p f k
  if [ -f "$junit" ] && read -r p f k < <(python3 "$root/scripts/count_results.py" "$junit"); then
    echo "build/${dir##*/}: $p passed, $f failed, $k skipped"
    passed=$((passed + p)); failed=$((failed + f)); skipped=$((skipped + k))
    [ "$rc" -eq 0 ] || [ "$f" -gt 0 ] || failed=$((failed + 1))
  else
    failed=$((failed + 1))
  fi
  [ "$rc" -eq 0 ] || status=1
}

# The Wine prefix and display of the Windows tests are made while the sanitizer tests run (making a
# prefix takes half a minute, most of it waiting); the Windows tests' own preparation then finds
# them ready, or fails again with its one line.
# The second Wine world (wine2) runs the second chain of the tests that show windows.
wine_root="$root/build/windows/wine"
wine_roots=("$wine_root" "$root/build/windows/wine2")
prepare_pids=()
for r in "${wine_roots[@]}"; do
  MR_WINE_ROOT="$r" bash "$root/tests/wine/wine-run.sh" --prepare </dev/null >/dev/null 2>&1 &
  prepare_pids+=($!)
done

run_ctest "$root/build/asan"
wait "${prepare_pids[@]}"

# The fuzzing pass runs beside the Windows tests. Those tests' length is the chains of the tests
# that show windows, one at a time in each Wine world (the locks "desktop" and "desktop2"), which
# mostly wait on Wine and the display:
# once the other Windows tests are done, the cores idle for most of those chains, and the pass, which
# needs nothing of the Windows tree, takes that time instead of its own after it. It gets one job
# fewer than the cores, so that the Windows tests keep one (all of them when those tests cannot
# run), and every core once those tests are done (MR_FUZZ_JOBS_FILE). Its output follows theirs.
fuzz_pid="" fuzz_log="" fuzz_jobs_file=""
if [ "$fuzz_seconds" != 0 ]; then
  fuzz_log=$(mktemp)
  fuzz_jobs_file=$(mktemp)
  fuzz_start=$(date +%s)
  fuzz_jobs=$(( jobs > 1 ? jobs - 1 : 1 ))
  [ -f "$wine_root/prepare-failed" ] && fuzz_jobs=$jobs
  echo "$fuzz_jobs" >"$fuzz_jobs_file"
  MR_JOBS=$fuzz_jobs MR_FUZZ_NO_BUILD=1 MR_FUZZ_JOBS_FILE="$fuzz_jobs_file" \
    "$root/scripts/fuzz.sh" all "$fuzz_seconds" >"$fuzz_log" 2>&1 </dev/null &
  fuzz_pid=$!
fi
# One job more than the cores for the Windows tests: those that show windows run one at a time
# (the lock "desktop") and wait on Wine and the display between their steps, which left the cores
# idle a tenth of the time.
# The whole campaign road's two runs (label whole_road) only with MR_WHOLE_ROAD=1: they would take
# the run past its 20 minutes on two cores (docs/BUILDING.md).
whole_road=(-LE whole_road)
[ "${MR_WHOLE_ROAD:-0}" = 1 ] && whole_road=()
run_ctest "$root/build/windows" $((jobs + 1)) "${whole_road[@]}"
t2=$(date +%s)
echo "tests took $((t2 - t1)) s"
[ -n "$fuzz_jobs_file" ] && echo "$jobs" >"$fuzz_jobs_file"

if [ -n "$fuzz_pid" ]; then
  wait "$fuzz_pid"
  fuzz_rc=$?
  cat "$fuzz_log"
  [ "$fuzz_rc" -eq 0 ] || status=1
  line=$(grep -E '^fuzz: [0-9]+ passed, [0-9]+ failed' "$fuzz_log" | tail -n 1)
  if [ -n "$line" ]; then
    read -r _ p _ f _ <<<"$line"
    passed=$((passed + p)); failed=$((failed + f))
  else
    failed=$((failed + 1))
  fi
  rm -f "$fuzz_log" "$fuzz_jobs_file"
  echo "fuzzing took $(( $(date +%s) - fuzz_start )) s (beside the Windows tests), $(( $(date +%s) - t2 )) s after them"
fi

for r in "${wine_roots[@]}"; do
  # Leave no virtual display or wineserver of the test run behind.
  if [ -f "$r/xvfb.display" ]; then
    read -r _ pid < "$r/xvfb.display" || true
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    rm -f "$r/xvfb.display"
  fi
  WINEPREFIX="$r/prefix" wineserver -k >/dev/null 2>&1 || true
  # Programs the Wine harness had to start again (tests/wine/wine-run.sh).
  if [ -f "$r/retries.log" ]; then
    echo "Wine harness retries ($(basename "$r")):"
    cat "$r/retries.log"
    rm -f "$r/retries.log"
  fi
  # Why the Windows tests could not run, when their preparation failed.
  [ -f "$r/prepare-failed" ] && cat "$r/prepare-failed"
done
if [ "$layers_status" -ne 0 ]; then
  echo "include check failed: an include points up (scripts/check_layers.py)"
  failed=$((failed + 1)); status=1
fi
if [ "$sources_status" -ne 0 ]; then
  echo "test source check failed: GCC would refuse a test source (scripts/check_test_sources.py)"
  failed=$((failed + 1)); status=1
fi
if [ "$skipped" -gt 0 ]; then
  echo "$passed passed, $failed failed, $skipped skipped"
else
  echo "$passed passed, $failed failed"
fi
exit $status
