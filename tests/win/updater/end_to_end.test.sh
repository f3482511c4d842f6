#!/usr/bin/env bash
# An update end to end: this build's programs, packaged by the package step under a newer test
# version, are served by the loopback release server; a temporary installation of the programs
# (its game and updater older stand-ins) installs them with `--update-cli install`. With a stand-in
# game of the installation running, install exits 4 without --close-game. Then the launcher
# writes "updater-started" and exits 0; the updater installs, removes the stage, keeps its own copy
# in the temporary folder and restarts the launcher (here into `--update-cli report`, which reads
# the result back); the installation holds the new files, update_backup the old.
set -euo pipefail
. "$MR_SOURCE_DIR/tests/wine/lib.sh"
. "$MR_SOURCE_DIR/tests/wine/release_server.sh"
work="$MR_TEST_TMP/update_end_to_end"
rm -rf "$work"
mkdir -p "$work/site" "$work/package"
outside=$(mktemp -d /tmp/mr-update-e2e.XXXXXX)  # outside any development workspace
install="$outside/Morvex Ridge"
game_pid=""
cleanup() {
  if [ -n "$game_pid" ]; then kill "$game_pid" 2>/dev/null || true; wait "$game_pid" 2>/dev/null || true; fi
  stop_release_server
  rm -rf "$outside"
}
trap cleanup EXIT
win() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }
fail() { echo "FAIL: $*"; for f in "$outside"/*.txt "$install"/logs/*; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done; exit 1; }
run() {  # expected-code exe args...
  local want=$1 exe=$2 rc=0; shift 2
  "$MR_WINE" "$exe" "$@" </dev/null >/dev/null 2>&1 || rc=$?
  [ "$rc" -eq "$want" ] || fail "expected exit code $want, got $rc: $*"
}
stage_of() { sed -n 's/^staged \(.*\) ([0-9]* bytes downloaded)\r$/\1/p' "$1" | tail -n 1; }

version=1.0.1-rc7.2
repository=$(sed -n 's/^MR_RELEASE_REPOSITORY:STRING=//p' "$MR_BIN_DIR/../CMakeCache.txt")
[ -n "$repository" ] || fail "the build names no release repository"
cmake -DMR_BIN_DIR="$MR_BIN_DIR" -DMR_PACKAGE_VERSION="$version" -DMR_RELEASE_REPOSITORY="$repository" \
  -DMR_PACKAGE_DIR="$work/package" -P "$MR_SOURCE_DIR/cmake/Package.cmake" >/dev/null || fail "packaging failed"
start_release_server "$work/site"
trap cleanup EXIT  # the server's own trap replaced this one; cleanup stops the server too
base="http://127.0.0.1:$MR_TEST_PORT_HTTP"
"$MR_WINE" "$MR_BIN_DIR/mr_fixture.exe" release-site-package "$(win "$work/site")" "$base" "$version" \
  "$(win "$work/package")" || fail "mr_fixture could not publish the package"
export MR_UPDATE_API="$base/"

mkdir -p "$install" "$outside/data"
cp "$MR_BIN_DIR/MorvexRidgeLauncher.exe" "$install/"
printf 'MZ old updater' > "$install/MorvexRidgeUpdater.exe"
launcher="$install/MorvexRidgeLauncher.exe"

# A game of this installation runs: staged, then exit code 4 without --close-game.
cp "$MR_BIN_DIR/mr_standin_game.exe" "$install/mr_view.exe"
MR_STANDIN_HANG=1 "$MR_WINE" "$install/mr_view.exe" </dev/null >"$outside/game-output.log" 2>&1 &
game_pid=$!
for _ in $(seq 1 600); do grep -q "standin started" "$outside/game-output.log" && break; sleep 0.1; done
grep -q "standin started" "$outside/game-output.log" || fail "the stand-in game did not start"
run 4 "$launcher" --update-cli install "$(win "$outside/busy.txt")" --data "$(win "$outside/data")"
tail -n 2 "$outside/busy.txt" | tr -d '\r' > "$outside/busy-tail.txt"
printf 'game-running 1\ninstall-waiting the game is running\n' | cmp -s - "$outside/busy-tail.txt" \
  || fail "expected the game to hold the install"
busy_stage=$(unix_path "$(stage_of "$outside/busy.txt")")
[ -n "$busy_stage" ] || fail "the first run staged nothing"
# Nothing would take the held-up run's stage: it went with its temporary folder.
[ ! -e "$busy_stage" ] && [ ! -e "$(dirname "$busy_stage")" ] || fail "the held-up run left its stage"
kill "$game_pid"; wait "$game_pid" 2>/dev/null || true; game_pid=""
printf 'MZ old game' > "$install/mr_view.exe"
sleep 1

# The update: the launcher hands over and ends; the updater installs and restarts it.
run 0 "$launcher" --update-cli install "$(win "$outside/install.txt")" --data "$(win "$outside/data")" \
  --relaunch-arg --update-cli --relaunch-arg report --relaunch-arg "$(win "$outside/report after.txt")"
grep -v '^staged ' "$outside/install.txt" | tr -d '\r' > "$outside/lines.txt"
printf '%s\n' "launcher 1.0.1-rc6.11" "channel preview" "latest $version" "result available $version RC7 Build 2" \
  "updater-started" | cmp -s - "$outside/lines.txt" || fail "unexpected install lines"
stage=$(unix_path "$(stage_of "$outside/install.txt")")
temp=$(dirname "$stage")
[ -n "$stage" ] && [ "$(basename "$stage")" = stage ] || fail "no stage folder named"

for _ in $(seq 1 1200); do [ -f "$outside/report after.txt" ] && grep -q "^update-result from" "$outside/report after.txt" && break; sleep 0.1; done
[ "$(head -n 1 "$install/logs/update_result.txt" | tr -d '\r')" = ok ] || fail "the update did not install"
printf '%s\r\n' "launcher 1.0.1-rc6.11" "update-result ok" \
  "update-result $(sed -n 2p "$install/logs/update_result.txt" | tr -d '\r')" \
  "update-result from 1.0.1-rc6.11 to $version" | cmp -s - "$outside/report after.txt" \
  || fail "the restarted launcher did not report the result"
grep -q $'^restarted the launcher\r$' "$install"/logs/update_*.log || fail "no restart logged"
[ ! -e "$stage" ] || fail "the stage folder stayed"
cmp -s "$temp/MorvexRidgeUpdater.exe" "$MR_BIN_DIR/MorvexRidgeUpdater.exe" || fail "the updater's copy is not the release's"
for program in mr_view.exe MorvexRidgeLauncher.exe MorvexRidgeUpdater.exe; do
  cmp -s "$install/$program" "$MR_BIN_DIR/$program" || fail "$program was not installed"
done
grep -q $'^Version: v'"$version"$'\r$' "$install/VERSION.txt" || fail "VERSION.txt was not installed"
grep -q "github.com/$repository" "$install/README.txt" || fail "README.txt was not installed"
# The game's mission-info texts send the player to this section of the packaged read-me.
grep -q $'^MISSION EDITS\r$' "$install/README.txt" || fail "README.txt has no MISSION EDITS section"
backups=("$install"/update_backup/1.0.1-rc6.11_*)
[ "${#backups[@]}" -eq 1 ] || fail "expected one backup folder"
[ "$(cat "${backups[0]}/mr_view.exe")" = "MZ old game" ] && [ "$(cat "${backups[0]}/MorvexRidgeUpdater.exe")" = "MZ old updater" ] \
  || fail "update_backup lacks the old files"
[ ! -e "${backups[0]}/VERSION.txt" ] || fail "an added file was backed up"
rm -rf "$temp"
echo ok
