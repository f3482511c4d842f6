#!/usr/bin/env bash
# The launcher restarted by the updater after a refusal (--update-done, update_result.txt saying
# "refused", and --update-stage naming the stage the updater was given) removes that stage and its
# temporary folder, which nothing would use again; the row shows the refusal.
set -euo pipefail
. "$MR_SOURCE_DIR/tests/wine/lib.sh"
work="$MR_TEST_TMP/update_refused_stage"
rm -rf "$work"
mkdir -p "$work/copy/logs"
win() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }
fail() { echo "$*"; exit 1; }
cp "$MR_BIN_DIR/MorvexRidgeLauncher.exe" "$work/copy/"
: > "$work/copy/PORTABLE_DATA.txt"
# The launcher that staged the update was pointed at a test server, and the updater passes its
# environment on: without one, a development build has no update client to clean up after it.
# Nothing is asked of the server after --update-done.
export MR_UPDATE_API="http://127.0.0.1:9"
printf 'refused\r\nThe game is running.\r\nfrom 1.0.1-rc6.11 to 1.0.1-rc7.2\r\n' > "$work/copy/logs/update_result.txt"

temp_win=$("$MR_WINE" cmd /c echo %TEMP% | tr -d '\r')
temp=$(unix_path "$temp_win")
[ -d "$temp" ] || fail "Wine's temporary folder $temp_win ($temp) is not there"
name="MorvexRidgeUpdate_1.0.1-rc7.2_0000ABCD_$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n' | tr a-f A-F)"
folder="$temp/$name"
mkdir -p "$folder/stage"
printf 'MZ game' > "$folder/stage/mr_view.exe"
printf 'MZ launcher' > "$folder/stage/MorvexRidgeLauncher.exe"
printf 'Version: 1.0.1-rc7.2\r\n' > "$folder/stage/VERSION.txt"

DISPLAY=$(wine_display)
export DISPLAY
launcher_pid=""
cleanup() {
  if [ -n "$launcher_pid" ] && kill -0 "$launcher_pid" 2>/dev/null; then kill "$launcher_pid" 2>/dev/null || true; fi
  rm -rf "$folder"
}
trap cleanup EXIT

"$MR_WINE" "$work/copy/MorvexRidgeLauncher.exe" --update-done --update-stage "$temp_win\\$name\\stage" \
  </dev/null >/dev/null 2>&1 &
launcher_pid=$!
for _ in $(seq 1 300); do
  [ -e "$folder" ] || break
  kill -0 "$launcher_pid" 2>/dev/null || fail "the launcher ended"
  sleep 0.1
done
[ ! -e "$folder" ] || fail "the stage the updater refused is still there: $(ls -R "$folder")"
echo "ok"
