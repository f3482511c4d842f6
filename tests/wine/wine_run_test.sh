#!/usr/bin/env bash
# The Wine harness's check that Wine runs a program, with stand-in wine and wineserver commands (no
# Wine is needed): a check that fails and then passes runs the program and notes the failures; one
# that fails quickly every time fails this run only, and the next run checks again; one that runs
# out of time stops the later runs until --prepare; a wineserver that runs already means no check.
# Usage: wine_run_test.sh SOURCE_DIR
set -euo pipefail
harness="$1/tests/wine/wine-run.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/bin" "$work/root/prefix"
# The stand-ins: cmd.exe's check exits with the next code of checks.txt (0 once the list is used
# up); any other program prints its arguments and exits 7.
cat >"$work/bin/wine" <<'EOF'
#!/usr/bin/env bash
if [ "$1" = cmd.exe ]; then
  codes="$MR_TEST_WORK/checks.txt"
  code=$(head -n 1 "$codes" 2>/dev/null || true)
  [ -n "$code" ] || exit 0
  sed -i 1d "$codes"
  echo "check failure $code" >&2
  exit "$code"
fi
echo "ran $*"
exit 7
EOF
# wineserver -p exits with the next code of servers.txt (0 once the list is used up): 0 when it
# started a wineserver, 2 when one runs.
cat >"$work/bin/wineserver" <<'EOF'
#!/usr/bin/env bash
[ "$1" = -p ] || exit 0
codes="$MR_TEST_WORK/servers.txt"
code=$(head -n 1 "$codes" 2>/dev/null || true)
[ -n "$code" ] || exit 0
sed -i 1d "$codes"
exit "$code"
EOF
printf '#!/bin/sh\nexit 0\n' >"$work/bin/wineboot"
chmod +x "$work/bin/"*
# The prefix as the harness makes it, so that it makes none.
stamp=$(sed -n 's/^readonly prefix_stamp="\(.*\)"$/\1/p' "$harness")
[ -n "$stamp" ] || fail "no prefix stamp in $harness"
echo "$stamp" >"$work/root/prefix/.mr-ready"

run() {  # checks (exit codes of the check, in order) -> rc, out, err
  printf '%s\n' "$@" >"$work/checks.txt"
  rc=0
  PATH="$work/bin:$PATH" MR_TEST_WORK="$work" MR_WINE_ROOT="$work/root" DISPLAY=:99 \
    bash "$harness" --own-output prog.exe a1 >"$work/out" 2>"$work/err" || rc=$?
}
marker="$work/root/prepare-failed"
retries="$work/root/retries.log"

# Two quick failures, then the check passes: the program runs, and the failures are noted where
# the program's own output is not.
run 3 5
[ "$rc" -eq 7 ] || fail "after two failed checks: exit code $rc, expected the program's 7 ($(cat "$work/err"))"
grep -qx "ran prog.exe a1" "$work/out" || fail "the program did not run: $(cat "$work/out")"
[ ! -s "$work/err" ] || fail "the program's error output holds the harness's notes: $(cat "$work/err")"
[ "$(grep -c "wine cmd.exe failed" "$retries")" -eq 2 ] || fail "expected 2 noted failures: $(cat "$retries")"
grep -q "exit code 5, attempt 2): check failure 5" "$retries" || fail "the second note: $(cat "$retries")"
[ ! -e "$marker" ] || fail "a passed check left the failure marker"
rm -f "$retries"

# Three quick failures: this run fails and says why; the next one checks again and runs.
run 3 3 3
[ "$rc" -eq 1 ] || fail "three failed checks: exit code $rc, expected 1"
grep -q "^Wine harness: Wine cannot run a program .*failed 3 times, last with exit code 3: check failure 3" "$work/err" ||
  fail "no reason given: $(cat "$work/err")"
[ ! -e "$marker" ] || fail "quick failures stopped the later runs"
run
[ "$rc" -eq 7 ] || fail "the run after quick failures: exit code $rc ($(cat "$work/err"))"

# A check that ran out of time three times: the later runs stop at once with the same line.
run 124 124 124
[ "$rc" -eq 1 ] || fail "three timed-out checks: exit code $rc, expected 1"
[ -s "$marker" ] || fail "timed-out checks left no failure marker"
run 0
[ "$rc" -eq 1 ] || fail "a run after the marker: exit code $rc, expected 1"
grep -qF "$(cat "$marker")" "$work/err" || fail "the later run did not give the marker's line: $(cat "$work/err")"
[ "$(wc -l <"$work/checks.txt")" -eq 1 ] || fail "the later run checked again"
rm -f "$marker"

# A wineserver that runs already: the program starts without a check, even one that would fail.
echo 2 >"$work/servers.txt"
run 3 3 3
[ "$rc" -eq 7 ] || fail "with a wineserver running: exit code $rc, expected the program's 7 ($(cat "$work/err"))"
[ "$(wc -l <"$work/checks.txt")" -eq 3 ] || fail "the check ran although a wineserver runs"
# A wineserver started for the check that then failed still runs at the next attempt: that one
# checks again.
printf '0\n2\n2\n' >"$work/servers.txt"
run 3 3 3
[ "$rc" -eq 1 ] || fail "three failed checks beside a running wineserver: exit code $rc, expected 1"
[ ! -s "$work/checks.txt" ] || fail "an attempt after a failed check did not check"
echo "wine harness: ok"
