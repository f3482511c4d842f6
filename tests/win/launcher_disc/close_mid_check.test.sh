#!/usr/bin/env bash
# Closing the launcher while it checks a disc image: the window asks first, and after Yes the
# check stops, its .part file goes and the process ends cleanly with 0, long before the check
# could have finished. No manifest is written.
set -euo pipefail

work="$MR_TEST_TMP/launcher_disc_close"
rm -rf "$work"
copy="$work/copy"
mkdir -p "$copy/LauncherData"
cp "$MR_BIN_DIR/MorvexRidgeLauncher.exe" "$copy/"
: > "$copy/PORTABLE_DATA.txt"
exe="$copy/MorvexRidgeLauncher.exe"
title="Tarvel Morvex Ridge Reworked RC6 Build 11"
win() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

# About 2.4 GB of raw sectors, sparse: the check reads them one sector at a time.
image="$work/big.bin"
"$MR_WINE" "$MR_BIN_DIR/mr_fixture.exe" big-disc "$(win "$image")"
printf 'iso=%s\r\n' "$(win "$image")" > "$copy/LauncherData/launcher.ini"

# The run of mr_fixture above prepared Wine and its display.
if [ -z "${DISPLAY:-}" ]; then
  read -r num _ < "$MR_WINE_ROOT/xvfb.display"
  export DISPLAY=":$num"
fi

launcher_pid=""
cleanup() {
  if [ -n "$launcher_pid" ] && kill -0 "$launcher_pid" 2>/dev/null; then kill "$launcher_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# The remembered image exists, so the window starts the check as it opens.
"$MR_WINE" "$exe" </dev/null >/dev/null 2>&1 &
launcher_pid=$!
disc="$copy/LauncherData/disc"
part=""
for _ in $(seq 1 300); do
  part=$(ls "$disc"/*.part 2>/dev/null | head -n 1 || true)
  [ -n "$part" ] && break
  sleep 0.1
done
[ -n "$part" ] || { echo "the check did not start copying"; exit 1; }

# Close the window; the launcher is busy, so it asks; answer Yes. The question is a second window
# of the launcher with its caption: looked for on the display, which costs no Wine start per look.
"$MR_WINE" "$MR_BIN_DIR/mr_close_window.exe" close "$title" || { echo "no launcher window to close"; exit 1; }
windows() { xdotool search --all --onlyvisible --pid "$launcher_pid" --name "^${title}\$" 2>/dev/null || true; }
answered=""
# Up to 30 s: with the other Windows tests busy, the question can take several seconds to show.
for _ in $(seq 1 300); do
  if [ "$(windows | wc -l)" -ge 2 ] && "$MR_WINE" "$MR_BIN_DIR/mr_close_window.exe" yes "$title"; then
    answered=1
    break
  fi
  sleep 0.1
done
[ -n "$answered" ] || { echo "the launcher did not ask before closing during the check"; exit 1; }
[ ! -e "$disc/disc_manifest.txt" ] || { echo "the check ended before the window was closed; the image is too small"; exit 1; }

for _ in $(seq 1 150); do
  kill -0 "$launcher_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$launcher_pid" 2>/dev/null; then echo "the launcher did not end after Yes"; exit 1; fi
rc=0
wait "$launcher_pid" || rc=$?
launcher_pid=""
[ "$rc" -eq 0 ] || { echo "the launcher exited with $rc"; exit 1; }
if ls "$disc"/*.part >/dev/null 2>&1; then echo "a .part file was left: $(ls "$disc")"; exit 1; fi
[ ! -e "$disc/disc_manifest.txt" ] || { echo "a manifest was written"; exit 1; }
echo "1 passed, 0 failed"
