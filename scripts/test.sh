#!/usr/bin/env bash
# Builds both targets and runs every test: the native unit tests, then the Windows programs and
# tests under Wine (virtual display, null audio, no crash dialogs). Installs what is missing first.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${MR_JOBS:-$(nproc)}

"$root/scripts/install-deps.sh" || exit 1

t0=$(date +%s)
"$root/scripts/build.sh" all || { echo "build failed"; exit 1; }
t1=$(date +%s)
echo "build took $((t1 - t0)) s"

passed=0; failed=0; status=0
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

run_ctest "$root/build/native"
run_ctest "$root/build/windows"
t2=$(date +%s)
echo "tests took $((t2 - t1)) s"

# Leave no virtual display or wineserver of the test run behind.
if [ -f "$root/build/windows/wine/xvfb.display" ]; then
  read -r _ pid < "$root/build/windows/wine/xvfb.display" || true
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  rm -f "$root/build/windows/wine/xvfb.display"
fi
WINEPREFIX="$root/build/windows/wine/prefix" wineserver -k >/dev/null 2>&1 || true

echo "$passed passed, $failed failed"
exit $status
