#!/usr/bin/env bash
# The real mr_view.exe under Wine: version line, usage text, unknown options, exit codes, paths
# with characters outside any ANSI code page reaching the program intact, and the error entries of
# missing and of damaged game data.
set -u
. "$MR_SOURCE_DIR/tests/wine/lib.sh"
exe="$MR_BIN_DIR/mr_view.exe"
work="$MR_TEST_TMP/mr_view_command_line"
rm -rf "$work"
mkdir -p "$work"
failures=0
# Runs that reach the start-up's randomizer step keep their randomizer.ini in the work folder.
export MR_RANDOMIZER_INI="$work/randomizer.ini"

# run NAME ARGS...: runs the program; its output (carriage returns of the text-mode streams
# removed) goes to $work/NAME.out and NAME.err, its exit code to $rc.
run_in() {
  local program=$1 name=$2
  shift 2
  "$MR_WINE" "$program" "$@" >"$work/$name.out.raw" 2>"$work/$name.err.raw"
  rc=$?
  tr -d '\r' <"$work/$name.out.raw" >"$work/$name.out"
  tr -d '\r' <"$work/$name.err.raw" >"$work/$name.err"
}
run() { run_in "$exe" "$@"; }
# run_game_in PROGRAM NAME ARGS...: as run_in, for a command line that starts the game: waits for
# its window and closes it (exit code 0 expected).
run_game_in() {
  local program=$1 name=$2 pid
  shift 2
  "$MR_WINE" "$program" "$@" >"$work/$name.out.raw" 2>"$work/$name.err.raw" &
  pid=$!
  wait_game_window "$pid" >/dev/null || fail "$name: no game window"
  close_game "$pid"
  rc=$?
  tr -d '\r' <"$work/$name.out.raw" >"$work/$name.out"
  tr -d '\r' <"$work/$name.err.raw" >"$work/$name.err"
}
run_game() { run_game_in "$exe" "$@"; }

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_rc() { [ "$rc" -eq "$2" ] || fail "$1: exit code $rc, expected $2"; }
# expect_file NAME.out|NAME.err EXPECTED-TEXT
expect_file() {
  if ! printf '%s' "$2" | cmp -s - "$work/$1"; then
    fail "$1 differs:"; diff <(printf '%s' "$2") "$work/$1" | head -20
  fi
}
expect_line() {
  grep -qxF -- "$2" "$work/$1" || { fail "$1 lacks the line: $2"; cat "$work/$1"; }
}

version='mr_view 1.0.1-rc6.11 (RC6 Build 11) - Tarvel Morvex Ridge Reworked (native PC port) - production build (developer tools not compiled in)
'
usage='usage: mr_view <retail_dir> --game [--save-dir <dir>] [--load-slot N] [--settings <file>] [--draw-distance 1|2|4|8]
       [--fog original|extended] [--fps 30|60] [--no-interp] [--soft] [--aspect 4:3|16:9] [--render-scale 1..4] [--fullscreen]
       [--no-movies] [--no-audio] [--volume N]      mr_view --version
'

run version --version
expect_rc version 0
expect_file version.out "$version"
expect_file version.err ""

run version_args --version "$work" --game --fps
expect_rc version_args 0
expect_file version_args.out "$version"

run no_args
expect_rc no_args 2
expect_file no_args.out "$usage"
expect_file no_args.err ""

run only_folder "$work"
expect_rc only_folder 2
expect_file only_folder.out "$usage"

# A data folder with the minimal front end from the fixture builders: the game boots on it (boot
# file, UI and sound start-up) and runs its front end.
game="$work/game"
"$MR_WINE" "$MR_BIN_DIR/mr_fixture.exe" front-end-folder "$game" || fail "mr_fixture could not write $game"

run final_fps "$game" --game --fps
expect_rc final_fps 2
expect_file final_fps.err "unknown option --fps (the production build has no developer, test or capture options)
"
grep -q '^native saves: ' "$work/final_fps.out" && fail "final_fps went on after the unknown option"

# The randomizer settings file named by MR_RANDOMIZER_INI is read and its line printed.
printf 'enabled = yes\r\nseed = 77 ; mine\r\ndifficulty = 3\r\n' >"$work/rnd.ini"
MR_RANDOMIZER_INI="$work/rnd.ini" run_game randomizer "$game" --game --no-audio
expect_rc randomizer 0
expect_line randomizer.out "randomizer: $work/rnd.ini: on, seed 77, difficulty Brutal"

# Non-ASCII everywhere: the program's own folder (module path), the data folder, --save-dir and
# --settings (the settings file is really read: its frame rate shows in the summary line).
name='Données_日本_Ωmega'
prog_dir="$work/prog_$name"
data_dir="$work/data_$name"
mkdir -p "$prog_dir" "$data_dir"
cp "$game/SLUS_907.41" "$game/CDA.PAK" "$game/VCINFO00.IK" "$data_dir/"
cp "$exe" "$prog_dir/mr_view.exe"
printf 'target_fps=30\ndraw_distance=4\n' >"$data_dir/réglages.ini"

run_game_in "$prog_dir/mr_view.exe" wide_defaults "$data_dir" --game
expect_rc wide_defaults 0
grep -q "^native saves: .*prog_${name}[\\/]saves\$" "$work/wide_defaults.out" ||
  { fail "native saves beside a non-ASCII program folder"; cat "$work/wide_defaults.out"; }
grep -q "^settings loaded: .*(.*prog_${name}[\\/]mr_view_settings.ini)\$" "$work/wide_defaults.out" ||
  fail "settings path beside a non-ASCII program folder"
grep -q 'cannot start' "$work/wide_defaults.err" && fail "wide_defaults: the game did not start"

run_game wide_options "$data_dir" --game --settings "$work/none.ini" --save-dir "$data_dir/saves" --settings "$data_dir/réglages.ini"
expect_rc wide_options 0
expect_line wide_options.out "settings loaded: draw distance Enhanced 4x, fog original, 30 FPS, interpolation on ($data_dir/réglages.ini)"
expect_line wide_options.out "native saves: $data_dir/saves"

# A program folder deeper than 260 characters keeps its full module path.
deep="$work/long"
while [ ${#deep} -lt 300 ]; do deep="$deep/folder_with_a_long_name_$name"; done
mkdir -p "$deep"
cp "$exe" "$deep/mr_view.exe"
run_game_in "$deep/mr_view.exe" deep "$data_dir" --game
expect_rc deep 0
tail_part="folder_with_a_long_name_${name}[\\/]saves"
grep -q "^native saves: .*$tail_part\$" "$work/deep.out" || { fail "native saves beside a deep program folder"; cat "$work/deep.out"; }
saves_line=$(grep '^native saves: ' "$work/deep.out")
[ ${#saves_line} -gt 260 ] || fail "deep program path was cut: $saves_line"

# Game data missing: the start-up's error reaches the one handler, which appends its entry to the
# crash log beside the program, shows the message box and ends with exit code 1 once it is closed.
crash_dir="$work/crash"
mkdir -p "$crash_dir" "$work/no_data"
cp "$exe" "$crash_dir/mr_view.exe"
"$MR_WINE" "$crash_dir/mr_view.exe" "$work/no_data" --game >"$work/no_data.out.raw" 2>"$work/no_data.err.raw" &
pid=$!
dismiss_window '^Morvex Ridge$' $pid || { fail "no message box titled Morvex Ridge appeared"; kill $pid 2>/dev/null; }
wait $pid
rc=$?
expect_rc no_data 1
if [ -f "$crash_dir/mr_view_crash.log" ]; then
  first=$(head -n 1 "$crash_dir/mr_view_crash.log" | tr -d '\r')
  printf '%s\n' "$first" | grep -Eqx 'crash: C\+\+ exception: could not open SLUS executable: .*no_data[\/]SLUS_907\.41' ||
    fail "crash log entry: $first"
  frames=$(grep -c '^  #' "$crash_dir/mr_view_crash.log")
  [ "$frames" -le 40 ] || fail "$frames stack lines, at most 40 expected"
else
  fail "no mr_view_crash.log beside the program"
fi
tr -d '\r' <"$work/no_data.err.raw" | grep -q '^crash: C++ exception: could not open SLUS executable: ' || fail "no crash line on standard error"

# Game data damaged on the disc (the title pack zeroed): the program stops at the title's build
# instead of showing a black title; the error names the game file being read, in the crash log
# beside the program and on standard error.
"$MR_WINE" "$MR_BIN_DIR/mr_fixture.exe" damaged-front-end-folder "$work/damaged" usr/ovo/dat/title.bin ||
  fail "mr_fixture could not write the damaged folder"
damaged_dir="$work/damaged_run"
mkdir -p "$damaged_dir"
cp "$exe" "$damaged_dir/mr_view.exe"
"$MR_WINE" "$damaged_dir/mr_view.exe" "$work/damaged" --game --no-audio --no-movies \
  >"$work/damaged.out.raw" 2>"$work/damaged.err.raw" &
pid=$!
dismiss_window '^Morvex Ridge$' $pid || { fail "no message box for the damaged title pack"; kill $pid 2>/dev/null; }
wait $pid
rc=$?
expect_rc damaged 1
named='crash: C\+\+ exception: pack block 30 at offset 0 lies inside the pack.s own table \(game file being read: usr/ovo/dat/title\.bin in CDA\.PAK\)( \| .*)?'
first=$(head -n 1 "$damaged_dir/mr_view_crash.log" 2>/dev/null | tr -d '\r')
printf '%s\n' "$first" | grep -Eqx "$named" || fail "damaged title pack: crash log entry: $first"
tr -d '\r' <"$work/damaged.err.raw" | grep -Eqx "$named" || fail "damaged title pack: no crash line on standard error"

[ "$failures" -eq 0 ] && rm -rf "$work"
exit $((failures > 0))
