#!/usr/bin/env bash
# Crash entries under Wine: a C++ exception through the program's handler (message box, exit 1)
# and access violations through the crash filter (exit with the exception code), each appending
# its entry with at most 40 stack lines to the crash log beside the program.
set -u
. "$MR_SOURCE_DIR/tests/wine/lib.sh"
work="$MR_TEST_TMP/crash_entries"
rm -rf "$work"
# The crash log path is built from the module path: a folder outside any ANSI code page.
dir="$work/Crash_Données_日本"
mkdir -p "$dir"
cp "$MR_BIN_DIR/mr_win_crashlog.exe" "$dir/"
exe="$dir/mr_win_crashlog.exe"
log="$dir/mr_win_crashlog_crash.log"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run_case() {  # run_case CASE: runs it, exit code in $rc
  "$MR_WINE" "$exe" --crash "$1" >"$work/$1.out" 2>"$work/$1.err"
  rc=$?
}

# check_entry CASE HEADER-REGEX MIN-FRAMES MAX-FRAMES: the entry that CASE appended to the crash
# log (the lines after the previous size) and the same lines on standard error.
check_entry() {
  local name=$1 header=$2 min=$3 max=$4 entry frames bad n
  entry=$(tail -c +$((before + 1)) "$log" | tr -d '\r')
  first=$(printf '%s\n' "$entry" | head -n 1)
  printf '%s\n' "$first" | grep -Eqx -- "$header" || fail "$name: crash line '$first' does not match '$header'"
  frames=$(printf '%s\n' "$entry" | tail -n +2)
  n=$(printf '%s\n' "$frames" | grep -c '^  #')
  bad=$(printf '%s\n' "$frames" | grep -Evx '  #[0-9]+ [0-9A-Fa-f]+ .*\+0x[0-9a-f]+ .*:[0-9]+' | head -n 3)
  [ -z "$bad" ] || fail "$name: lines that are not stack lines: $bad"
  [ "$n" -ge "$min" ] && [ "$n" -le "$max" ] || fail "$name: $n stack lines, expected $min..$max"
  # Frames are numbered from 0 without gaps.
  expected=$(seq 0 $((n - 1)) | tr '\n' ' ')
  got=$(printf '%s\n' "$frames" | sed -n 's/^  #\([0-9]*\) .*/\1/p' | tr '\n' ' ')
  [ "$got" = "$expected" ] || fail "$name: frame numbers '$got'"
  # Standard error carries the same entry.
  if ! diff <(printf '%s\n' "$entry") <(tr -d '\r' <"$work/$name.err" | grep -E '^(crash: |  #)') >/dev/null; then
    fail "$name: standard error differs from the crash log entry"
  fi
  before=$(stat -c %s "$log" 2>/dev/null || echo 0)
}

before=0

# 1. A C++ exception: crash entry, message box, exit 1.
"$MR_WINE" "$exe" --crash cpp-exception >"$work/cpp-exception.out" 2>"$work/cpp-exception.err" &
pid=$!
dismiss_window '^Morvex Ridge$' $pid || { fail "no message box titled Morvex Ridge appeared"; kill $pid 2>/dev/null; }
wait $pid
rc=$?
[ "$rc" -eq 1 ] || fail "cpp-exception: exit code $rc, expected 1"
[ -f "$log" ] || fail "no crash log beside the program"
check_entry cpp-exception 'crash: C\+\+ exception: disc archive unreadable: CDA\.PAK \| campaign menus, round 2 mission 5' 1 40

# 2. An access violation 60 calls deep: exception code as exit code (its low byte under Wine),
# exactly 40 stack lines, the session text after the address.
run_case access-violation
[ "$rc" -eq 5 ] || fail "access-violation: exit code $rc, expected 5 (0xC0000005)"
check_entry access-violation 'crash: exception 0xC0000005 at [0-9A-Fa-f]+ \| round 1 mission 2 \(stage 12\), in mission' 40 40

# 3. Before any session line, nothing follows the address.
run_case no-session
[ "$rc" -eq 5 ] || fail "no-session: exit code $rc, expected 5"
check_entry no-session 'crash: exception 0xC0000005 at [0-9A-Fa-f]+' 1 40

# 4. A crash on another thread while the main thread changes the session text reads a whole text.
run_case thread-violation
[ "$rc" -eq 5 ] || fail "thread-violation: exit code $rc, expected 5"
check_entry thread-violation 'crash: exception 0xC0000005 at [0-9A-Fa-f]+ \| round 3 mission 7 \(stage 3[01]\), in mission' 1 40

# The log holds all four entries, appended in order.
[ "$(grep -c '^crash: ' "$log")" -eq 4 ] || fail "the crash log does not hold four entries"

if [ "$failures" -ne 0 ]; then
  echo "--- crash log"; cat "$log"
  exit 1
fi
rm -rf "$work"
