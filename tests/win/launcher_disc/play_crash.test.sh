#!/usr/bin/env bash
# The real launcher with a stand-in game: the disc is recognised from its manifest at once (the
# quick path, with the image's Windows signature), PLAY runs the game with both output streams in
# one session log, and a crash is recognised at the end of the run: by an exit code of 0xC0000005,
# and by exit code 0 with a crash log that grew during the run. Answering Yes writes a bug report
# that names the reason, the game's version line and the last position.
set -euo pipefail
win() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

# run_case name exit-code crash-log(0/1) expected-code
run_case() {
local name=$1 exit_code=$2 crash=$3 expected=$4
work="$MR_TEST_TMP/launcher_disc_play_$name"
rm -rf "$work"
copy="$work/copy"
mkdir -p "$copy/LauncherData/disc"
cp "$MR_BIN_DIR/MorvexRidgeLauncher.exe" "$copy/"
cp "$MR_BIN_DIR/mr_standin_game.exe" "$copy/mr_view.exe"
: > "$copy/PORTABLE_DATA.txt"
exe="$copy/MorvexRidgeLauncher.exe"
title="Tarvel Morvex Ridge Reworked RC6 Build 11"

# The extracted files and the manifest as the quick path sees them.
image="$work/disc.iso"
source "$MR_SOURCE_DIR/tests/win/launcher_disc/known_disc.sh"
make_known_disc "$copy/LauncherData/disc" "$image"
printf 'iso=%s\r\n' "$(win "$image")" > "$copy/LauncherData/launcher.ini"

launcher_pid=""
notepad_pid=""

if [ "$crash" = 1 ]; then
  MR_STANDIN_EXIT=$exit_code MR_STANDIN_CRASH=1 "$MR_WINE" "$exe" </dev/null >/dev/null 2>&1 &
else
  MR_STANDIN_EXIT=$exit_code "$MR_WINE" "$exe" </dev/null >/dev/null 2>&1 &
fi
launcher_pid=$!
windows() { xdotool search --all --onlyvisible --pid "$launcher_pid" --name "^${title}\$" 2>/dev/null || true; }
wid=""
for _ in $(seq 1 200); do
  wid=$(windows | head -n 1)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || { echo "the launcher window did not appear"; exit 1; }
sleep 1

# PLAY (at the middle of the window's width, 247 of its 458 client pixels down at 96 dpi). Other
# tests may show windows on the same display: raise this one first, and click again if needed.
log=""
for _ in 1 2 3; do
  read -r w h < <(xdotool getwindowgeometry --shell "$wid" | awk -F= '/^WIDTH/{w=$2} /^HEIGHT/{h=$2} END{print w, h}')
  xdotool windowraise "$wid" >/dev/null 2>&1 || true
  xdotool mousemove --window "$wid" $((w / 2)) $((h * 247 / 458)) click 1
  for _ in $(seq 1 50); do
    log=$(ls "$copy/logs"/session_*.log 2>/dev/null | head -n 1 || true)
    [ -n "$log" ] && break 2
    sleep 0.1
  done
done
[ -n "$log" ] || { echo "PLAY did not start the game"; import -window root "$work/screen.png"; exit 1; }

# The crash question: a second window of the launcher with the same caption.
box=""
for _ in $(seq 1 100); do
  box=$(windows | grep -vx "$wid" | head -n 1 || true)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || { echo "no crash question"; import -window root "$work/screen.png"; exit 1; }
grep -q "standin: a line on standard error" "$log" || { echo "standard error missing from $log"; cat "$log"; exit 1; }
grep -q "session 10:00:00: title" "$log" || { echo "standard output missing from $log"; cat "$log"; exit 1; }
# A key pressed before the box takes input is lost on a busy machine: press it until the box goes.
# Wine takes keys only in the window that has the input focus.
for _ in $(seq 1 40); do
  xdotool windowfocus "$box" 2>/dev/null || true
  xdotool key --window "$box" Return 2>/dev/null || true
  for _ in 1 2 3 4 5; do
    sleep 0.1
    windows | grep -qx "$box" || break 2
  done
done

report=""
for _ in $(seq 1 150); do
  report=$(ls "$copy/Bug Reports"/BugReport_*.txt 2>/dev/null | head -n 1 || true)
  [ -n "$report" ] && break
  sleep 0.1
done
[ -n "$report" ] || { echo "no bug report"; exit 1; }
expected_lines=("Report reason: the game closed unexpectedly (exit code $expected)"
                "Game build: mr_view 1.0.1-rc6.11 (RC6 Build 11)"
                "Disc: verified US retail disc (SLUS-90741), image file name: disc.iso"
                "Last game session: $(basename "$log")"
                "Last known game position: session 10:00:00: title")
[ "$crash" = 1 ] && expected_lines+=("crash: exception 0xC0000005")
# The file appears before the launcher has written all of it: wait (up to 10 s) for every line.
report_complete() {
  local line
  for line in "${expected_lines[@]}"; do grep -qF "$line" "$report" || return 1; done
}
for _ in $(seq 1 100); do
  report_complete && break
  sleep 0.1
done
for line in "${expected_lines[@]}"; do
  grep -qF "$line" "$report" || { echo "report lacks: $line"; cat "$report"; exit 1; }
done

# Notepad shows the report; end it, then the launcher.
for _ in $(seq 1 50); do
  nw=$(xdotool search --all --onlyvisible --name "BugReport_" 2>/dev/null | head -n 1 || true)
  if [ -n "$nw" ]; then notepad_pid=$(xdotool getwindowpid "$nw" 2>/dev/null || true); break; fi
  sleep 0.1
done
cleanup
}

launcher_pid=""
notepad_pid=""
cleanup() {
  for p in "$notepad_pid" "$launcher_pid"; do
    if [ -n "$p" ] && kill -0 "$p" 2>/dev/null; then kill "$p" 2>/dev/null || true; fi
  done
  notepad_pid=""
  launcher_pid=""
}
trap cleanup EXIT

# Prepare Wine and its display, once for both cases.
prep="$MR_TEST_TMP/launcher_disc_play_prepare"
mkdir -p "$prep"
"$MR_WINE" "$MR_BIN_DIR/MorvexRidgeLauncher.exe" --selftest "$(win "$prep/none.iso")" "$(win "$prep/r.txt")" \
  "$(win "$prep/d")" || true
if [ -z "${DISPLAY:-}" ]; then
  read -r num _ < "$MR_WINE_ROOT/xvfb.display"
  export DISPLAY=":$num"
fi

run_case access_violation 0xC0000005 0 0xC0000005
# Exit code 0, but the game appended to its crash log: a crash all the same.
run_case grown_crash_log 0 1 0x00000000
echo "2 passed, 0 failed"
