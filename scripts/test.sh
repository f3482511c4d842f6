#!/usr/bin/env bash
# Builds every tree and runs every test: the native unit tests, the same built with AddressSanitizer
# and UndefinedBehaviorSanitizer (clang 14), the Windows programs and tests under Wine (virtual
# display, null audio, no crash dialogs), and each fuzz target for a short time. Installs what is
# missing first.
#
# Environment: MR_JOBS (parallel jobs, default all cores), MR_FUZZ_SECONDS (per fuzz target,
# default 5, a brief pass that keeps the run short; `scripts/fuzz.sh all 60` is the long run; 0
# skips fuzzing), MR_SKIP_DEPS=1 (install nothing; see scripts/install-deps.sh).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${MR_JOBS:-$(nproc)}
fuzz_seconds=${MR_FUZZ_SECONDS:-5}

"$root/scripts/install-deps.sh" || exit 1

# Every include points down (docs/ARCHITECTURE.md, "Layers of the game"): checked first, in a
# second, so a folder knot shows before the long build.
layers_status=0
python3 "$root/scripts/check_layers.py" "$root" || layers_status=1

t0=$(date +%s)
"$root/scripts/build.sh" all || { echo "build failed"; exit 1; }
t1=$(date +%s)
echo "build took $((t1 - t0)) s"

passed=0; failed=0; status=0
# Adds the counts of a closing "N tests passed, N tests failed out of N" (CTest) line.
run_ctest() {
  local dir=$1 log
  log=$(mktemp)
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 900) 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    local total bad
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*tests passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad)); failed=$((failed + bad))
  elif [ "$rc" -ne 0 ]; then
    failed=$((failed + 1))
  fi
  [ "$rc" -eq 0 ] || status=1
  rm -f "$log"
}

# The Wine prefix and display of the Windows tests are made while the native tests run (making a
# prefix takes half a minute, most of it waiting); the Windows tests' own preparation then finds
# them ready, or fails again with its one line.
wine_root="$root/build/windows/wine"
MR_WINE_ROOT="$wine_root" bash "$root/tests/wine/wine-run.sh" --prepare </dev/null >/dev/null 2>&1 &
prepare_pid=$!

run_ctest "$root/build/native"
run_ctest "$root/build/asan"
wait "$prepare_pid"
run_ctest "$root/build/windows"
t2=$(date +%s)
echo "tests took $((t2 - t1)) s"

if [ "$fuzz_seconds" -gt 0 ]; then
  log=$(mktemp)
  MR_FUZZ_NO_BUILD=1 "$root/scripts/fuzz.sh" all "$fuzz_seconds" 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  line=$(grep -E '^fuzz: [0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    read -r _ p _ f _ <<<"$line"
    passed=$((passed + p)); failed=$((failed + f))
  else
    failed=$((failed + 1))
  fi
  rm -f "$log"
  echo "fuzzing took $(( $(date +%s) - t2 )) s"
fi

# Leave no virtual display or wineserver of the test run behind.
if [ -f "$wine_root/xvfb.display" ]; then
  read -r _ pid < "$wine_root/xvfb.display" || true
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  rm -f "$wine_root/xvfb.display"
fi
WINEPREFIX="$wine_root/prefix" wineserver -k >/dev/null 2>&1 || true

# Why the Windows tests could not run, when their preparation failed.
[ -f "$wine_root/prepare-failed" ] && cat "$wine_root/prepare-failed"
if [ "$layers_status" -ne 0 ]; then
  echo "include check failed: an include points up (scripts/check_layers.py)"
  failed=$((failed + 1)); status=1
fi
echo "$passed passed, $failed failed"
exit $status
