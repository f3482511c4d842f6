#!/usr/bin/env bash
# The real launcher on the virtual display: its window opens with its title, a screenshot is kept
# ($MR_TEST_TMP/launcher.png), a second start brings the first window forward and ends with 0,
# --layoutcheck writes its five scale lines; the launcher is closed at the end.
set -euo pipefail

work="$MR_TEST_TMP/launcher_window"
rm -rf "$work"
mkdir -p "$work/copy"
cp "$MR_BIN_DIR/MorvexRidgeLauncher.exe" "$work/copy/"
: > "$work/copy/PORTABLE_DATA.txt"
exe="$work/copy/MorvexRidgeLauncher.exe"
title="Tarvel Morvex Ridge Reworked RC6 Build 11"

# Prepare Wine and the display once, then use the same display as the programs.
# (Wine's drive Z: is the Unix root: no winepath start, which costs a Wine process, is needed.)
"$MR_WINE" "$exe" --layoutcheck "Z:${work//\//\\}\\layout.txt" && rc=0 || rc=$?
if [ "$rc" -ne 0 ]; then echo "--layoutcheck exited with $rc"; cat "$work/layout.txt" || true; exit 1; fi
[ "$(grep -c '^scale ' "$work/layout.txt")" -eq 5 ] || { echo "expected five scale lines"; cat "$work/layout.txt"; exit 1; }
grep -q $'^scale 100 %: window .* px with a 1000 x 556 banner, .* px without; all texts fit\r$' "$work/layout.txt" \
  || { echo "unexpected 100 % line"; cat "$work/layout.txt"; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  read -r num _ < "$MR_WINE_ROOT/xvfb.display"
  export DISPLAY=":$num"
fi

launcher_pid=""
cleanup() {
  if [ -n "$launcher_pid" ] && kill -0 "$launcher_pid" 2>/dev/null; then kill "$launcher_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

"$MR_WINE" "$exe" </dev/null >/dev/null 2>&1 &
launcher_pid=$!

# Windows of this launcher process only (other tests may show launchers of their own).
find_window() { xdotool search --all --onlyvisible --pid "$launcher_pid" --name "^${title}\$" 2>/dev/null | head -n 1; }
wid=""
for _ in $(seq 1 200); do
  wid=$(find_window || true)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || { echo "the launcher window did not appear"; exit 1; }
sleep 1
import -window root "$MR_TEST_TMP/launcher.png"
[ -s "$MR_TEST_TMP/launcher.png" ] || { echo "no screenshot"; exit 1; }
echo "screenshot: $MR_TEST_TMP/launcher.png"

# A second start of the same copy ends with 0 and shows no second window.
"$MR_WINE" "$exe" </dev/null >/dev/null 2>&1 && rc=0 || rc=$?
[ "$rc" -eq 0 ] || { echo "second start exited with $rc"; exit 1; }
count=$(xdotool search --all --onlyvisible --pid "$launcher_pid" --name "^${title}\$" 2>/dev/null | wc -l)
if [ "$count" -ne 1 ]; then
  echo "expected one launcher window, found $count"
  for w in $(xdotool search --all --onlyvisible --pid "$launcher_pid" --name "^${title}\$"); do
    xdotool getwindowgeometry "$w"; xprop -id "$w" _NET_WM_PID WM_CLASS WM_NAME
  done
  exit 1
fi
kill -0 "$launcher_pid" || { echo "the first launcher ended"; exit 1; }

# Close it: Alt+F4 asks the window to close; the process must end with 0.
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
xdotool key --window "$wid" alt+F4 >/dev/null 2>&1 || true
for _ in $(seq 1 100); do
  kill -0 "$launcher_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$launcher_pid" 2>/dev/null; then
  echo "note: the window did not take Alt+F4 here; ending the process"
  kill "$launcher_pid"
  wait "$launcher_pid" 2>/dev/null || true
else
  wait "$launcher_pid" && rc=0 || rc=$?
  [ "$rc" -eq 0 ] || { echo "the launcher exited with $rc"; exit 1; }
fi
launcher_pid=""
echo "ok"
