#!/usr/bin/env bash
# The real mr_view.exe under Wine on the minimal front end, with a save folder whose system file
# has one flipped bit and whose backup "MRIDGE_SYSTEM.mrsave.bak" is intact and lists slot 0: the
# card comes from the backup, the title offers LOAD (three menu items: NEW GAME, LOAD, MOVIE) and
# says that the system file was damaged and which copy was used; the files on disk are left as
# they were.
set -u
. "$MR_SOURCE_DIR/tests/wine/lib.sh"
work="$MR_TEST_TMP/native_saves_damaged_system_file"
rm -rf "$work"
mkdir -p "$work"
export MR_RANDOMIZER_INI="$work/randomizer.ini"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$MR_WINE" "$MR_BIN_DIR/mr_fixture.exe" front-end-folder "$work/game" ||
  { echo "mr_fixture could not write the data"; exit 1; }
saves="$work/saves"
"$MR_WINE" "$MR_BIN_DIR/mr_fixture.exe" save-folder "$saves" ||
  { echo "mr_fixture could not write the saves"; exit 1; }
system="$saves/MRIDGE_SYSTEM.mrsave"
cp "$system" "$system.bak"
# One bit of the table (payload byte 8, a clock stamp byte) flipped: the CRC no longer matches.
byte=$(od -An -tu1 -j40 -N1 "$system" | tr -d ' ')
printf "$(printf '\\%03o' $((byte ^ 1)))" | dd of="$system" bs=1 seek=40 conv=notrunc status=none
cmp -s "$system" "$system.bak" && { echo "the system file was not damaged"; exit 1; }
cp "$system" "$work/damaged.copy"
cp "$system.bak" "$work/backup.copy"

readonly lines=(
  'game: native saves: system file rejected: MRIDGE_SYSTEM.mrsave: CRC mismatch (file damaged) (its backup MRIDGE_SYSTEM.mrsave.bak was read instead: 1 saves)'
  'game: title: screen built (3 menu items, 1 saves)'
  'game: title: the system file was damaged (MRIDGE_SYSTEM.mrsave: CRC mismatch (file damaged)); the saves come from its backup MRIDGE_SYSTEM.mrsave.bak'
)

"$MR_WINE" "$MR_BIN_DIR/mr_view.exe" "$work/game" --game --no-audio --settings "$work/settings.ini" --save-dir "$saves" \
  >"$work/out.raw" 2>"$work/err.raw" &
pid=$!
if wait_game_window "$pid" >/dev/null; then
  # Up to 60 s for the title's build; the lines of the same frame follow at once.
  for _ in $(seq 1 300); do
    tr -d '\r' <"$work/out.raw" | grep -q '^game: title: screen built ' && { sleep 1; break; }
    game_running "$pid" || break
    sleep 0.2
  done
  close_game "$pid"
  rc=$?
  [ "$rc" -eq 0 ] || fail "exit code $rc after WM_CLOSE, expected 0"
else
  fail "no window titled $MR_GAME_TITLE"
  kill "$pid" 2>/dev/null
fi
tr -d '\r' <"$work/out.raw" >"$work/out"
tr -d '\r' <"$work/err.raw" >"$work/err"

# The lines, in this order.
expect_in_order "$work/out" "mr_view" "$(line_pattern "${lines[0]}")" "$(line_pattern "${lines[1]}")" \
                "$(line_pattern "${lines[2]}")"
grep -q '(empty card)' "$work/out" && fail "the card was treated as empty"
cmp -s "$system" "$work/damaged.copy" || fail "the damaged system file was changed at start-up"
cmp -s "$system.bak" "$work/backup.copy" || fail "the backup was changed at start-up"
grep -q 'crash' "$work/err" && fail "the game reported a crash"
if [ "$failures" -ne 0 ]; then
  echo "--- standard output"; cat "$work/out"
  echo "--- standard error"; cat "$work/err"
fi
[ "$failures" -eq 0 ] && rm -rf "$work"
exit $((failures > 0))
