#!/usr/bin/env bash
# MorvexRidgeUpdater.exe on temporary installations with a stand-in launcher that records its
# arguments: the message box without arguments; "refused" from inside the installation (stage kept,
# launcher restarted with --update-done and its arguments intact); an update that installs, removes
# its stage and keeps its own copy; the next free backup name when this second's is taken; a stage
# changed after staging refused; a --from that is no version refused before anything is made; an
# install cut short repaired from its journal before the next
# install, and a repair that cannot finish ending in "partial" with exit code 2; a user
# folder and a "stage" folder elsewhere given as --stage keep their files after "failed"; a game of
# the installation that keeps running is refused after the re-scans; the manifest asks for no
# elevation.
set -euo pipefail
. "$MR_SOURCE_DIR/tests/wine/lib.sh"
work=$(mktemp -d /tmp/mr-updater.XXXXXX)  # outside any development workspace
game_pid=""
trap '[ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null; rm -rf "$work"' EXIT
win() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }
fail() { echo "FAIL: $*"; for f in "$work"/*/logs/*; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done; exit 1; }
updater="$MR_BIN_DIR/MorvexRidgeUpdater.exe"

make_install() {  # folder
  mkdir -p "$1"
  cp "$MR_BIN_DIR/mr_standin_launcher.exe" "$1/MorvexRidgeLauncher.exe"
  printf 'MZ old game' > "$1/mr_view.exe"
  printf 'old read me' > "$1/README.txt"
}
list_stage() {  # folder: the staged files' digests beside it, as the launcher lists them
  ( cd "$1" && LC_ALL=C ls | LC_ALL=C sort | xargs -d '\n' sha256sum | sed 's/$/\r/' ) > "$(dirname "$1")/stage_sha256.txt"
}
make_stage() {  # folder version
  mkdir -p "$1"
  printf 'MZ game %s' "$2" > "$1/mr_view.exe"
  printf 'read me %s' "$2" > "$1/README.txt"
  list_stage "$1"
}
run() {  # expected-code exe args...
  local want=$1 exe=$2 rc=0; shift 2
  "$MR_WINE" "$exe" "$@" </dev/null >"$work/run-output.txt" 2>&1 || rc=$?
  if [ "$rc" -ne "$want" ]; then
    echo "--- what the run printed (Wine's messages among it)"; cat "$work/run-output.txt"
    fail "expected exit code $want, got $rc: $exe $*"
  fi
}
expect_result() {  # install word message from to
  printf '%s\r\n%s\r\nfrom %s to %s\r\n' "$2" "$3" "$4" "$5" > "$work/expected.txt"
  cmp -s "$work/expected.txt" "$1/logs/update_result.txt" \
    || { diff <(cat -A "$work/expected.txt") <(cat -A "$1/logs/update_result.txt") || true; fail "update_result.txt of $1"; }
}
wait_for_launcher() {  # install expected-args-file-content
  for _ in $(seq 1 600); do  # the restart is not waited for; a busy machine starts it late
    [ -f "$1/launcher_args.txt" ] && grep -q '^--$' "$1/launcher_args.txt" && break
    sleep 0.1
  done
  printf '%s' "$2" > "$work/expected_args.txt"
  cmp -s "$work/expected_args.txt" "$1/launcher_args.txt" \
    || { diff "$work/expected_args.txt" "$1/launcher_args.txt" || true; fail "the launcher of $1 got other arguments"; }
  rm -f "$1/launcher_args.txt"
}

# No arguments: the message box, exit code 3, nothing written.
mkdir -p "$work/plain"
cp "$updater" "$work/plain/"
( cd "$work/plain" && exec "$MR_WINE" "$work/plain/MorvexRidgeUpdater.exe" </dev/null >"$work/run-output.txt" 2>&1 ) &
pid=$!
boxed=0; dismiss_window "Tarvel Morvex Ridge Reworked" "$pid" || boxed=$?
rc=0; wait "$pid" || rc=$?
if [ "$boxed" -ne 0 ] || [ "$rc" -ne 3 ]; then
  echo "--- what the run printed (Wine's messages among it)"; cat "$work/run-output.txt"
  [ "$boxed" -eq 0 ] || fail "no message box without arguments (exit code $rc)"
  fail "exit code $rc without arguments"
fi
rm "$work/run-output.txt"
[ "$(ls -A "$work/plain")" = MorvexRidgeUpdater.exe ] || fail "the updater wrote something without arguments"

# Run from inside the installation: refused, the stage is kept, the launcher restarts.
make_install "$work/inst"
make_stage "$work/t1/stage" 1.0.2
cp "$updater" "$work/inst/"
run 3 "$work/inst/MorvexRidgeUpdater.exe" --apply --install "$(win "$work/inst")" --stage "$(win "$work/t1/stage")" \
  --from 1.0.1-rc6.11 --to 1.0.2 --relaunch --relaunch-arg "two words" --relaunch-arg 'C:\a b\' --relaunch-arg 'x\\'
expect_result "$work/inst" refused "the updater must run from a copy outside the installation" 1.0.1-rc6.11 1.0.2
[ -f "$work/t1/stage/mr_view.exe" ] || fail "a refusal removed the stage"
[ "$(cat "$work/inst/mr_view.exe")" = "MZ old game" ] || fail "a refusal changed the installation"
wait_for_launcher "$work/inst" $'[--update-done]\n[two words]\n[C:\\a b\\]\n[x\\\\]\n--\n'
rm "$work/inst/MorvexRidgeUpdater.exe"

# From a copy beside its stage: installed; the stage goes, the copy and its folder stay.
cp "$updater" "$work/t1/"
run 0 "$work/t1/MorvexRidgeUpdater.exe" --apply --install "$(win "$work/inst")" --stage "$(win "$work/t1/stage")" \
  --from 1.0.1-rc6.11 --to 1.0.2 --wait-pid 0 --relaunch
backup=$(ls "$work/inst/update_backup")
[[ "$backup" =~ ^1\.0\.1-rc6\.11_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}$ ]] || fail "backup folder $backup"
expect_result "$work/inst" ok "installed 1.0.2 (the previous files are in $(win "$work/inst/update_backup/$backup"))" \
  1.0.1-rc6.11 1.0.2
[ "$(cat "$work/inst/mr_view.exe")" = "MZ game 1.0.2" ] || fail "mr_view.exe was not installed"
[ "$(cat "$work/inst/update_backup/$backup/mr_view.exe")" = "MZ old game" ] || fail "the backup lacks the old game"
[ ! -e "$work/t1/stage" ] || fail "the stage folder was not removed"
[ -f "$work/t1/MorvexRidgeUpdater.exe" ] || fail "the updater's own copy went"
log=$(ls "$work/inst/logs"/update_*.log | head -n 1)
grep -q $'^MorvexRidgeUpdater: 1.0.1-rc6.11 -> 1.0.2 into .* from .*stage\r$' "$log" || fail "first log line"
grep -q $'^restarted the launcher\r$' "$log" || fail "no restart logged"
wait_for_launcher "$work/inst" $'[--update-done]\n--\n'

# This second's backup name (and those of the next half minute, for a slow start) is taken: the next
# free one is used.
make_stage "$work/t1/stage" 1.0.3
# One starting second for all of them: a clock read per name leaves gaps when the machine is slow.
now=$(date +%s)
for s in $(seq 0 30); do mkdir -p "$work/inst/update_backup/1.0.2_$(date -d "@$((now + s))" +%Y-%m-%d_%H-%M-%S)"; done
run 0 "$work/t1/MorvexRidgeUpdater.exe" --apply --install "$(win "$work/inst")" --stage "$(win "$work/t1/stage")" \
  --from 1.0.2 --to 1.0.3
message=$(sed -n 2p "$work/inst/logs/update_result.txt")
[[ "$message" =~ ^installed\ 1\.0\.3\ \(the\ previous\ files\ are\ in\ .*\\update_backup\\(1\.0\.2_[0-9_-]+_2)\)$'\r'$ ]] \
  || fail "expected the next free backup name: $message"
[ "$(cat "$work/inst/update_backup/${BASH_REMATCH[1]}/mr_view.exe")" = "MZ game 1.0.2" ] || fail "backup under _2"
[ "$(cat "$work/inst/mr_view.exe")" = "MZ game 1.0.3" ] || fail "1.0.3 was not installed"

# A stage changed after staging is refused before anything is backed up.
make_stage "$work/t1/stage" 1.0.4
printf 'MZ planted' > "$work/t1/stage/mr_view.exe"
backups_before=$(ls "$work/inst/update_backup" | wc -l)
run 3 "$work/t1/MorvexRidgeUpdater.exe" --apply --install "$(win "$work/inst")" --stage "$(win "$work/t1/stage")" \
  --from 1.0.3 --to 1.0.4
expect_result "$work/inst" failed "the staged update differs from what was verified: mr_view.exe" 1.0.3 1.0.4
[ "$(cat "$work/inst/mr_view.exe")" = "MZ game 1.0.3" ] || fail "a changed stage was installed"
[ "$(ls "$work/inst/update_backup" | wc -l)" -eq "$backups_before" ] || fail "a changed stage was backed up"

# A --from that is no version would name the backup folder outside update_backup: refused before
# anything is made, with the stage kept and the value left out of the result.
backups_before=$(ls "$work/inst/update_backup" | wc -l)
make_stage "$work/t1/stage" 1.0.4
run 3 "$work/t1/MorvexRidgeUpdater.exe" --apply --install "$(win "$work/inst")" --stage "$(win "$work/t1/stage")" \
  --from '..\..\evil' --to 1.0.4
expect_result "$work/inst" refused \
  "the update names no valid version to update from (--from and --to take versions such as 1.0.2)" '?' 1.0.4
[ -z "$(ls -d "$work"/evil* 2>/dev/null)" ] || fail "a folder was made outside the installation"
[ "$(ls "$work/inst/update_backup" | wc -l)" -eq "$backups_before" ] || fail "a backup was made for a refused version"
[ "$(cat "$work/inst/mr_view.exe")" = "MZ game 1.0.3" ] || fail "a refused version was installed"
[ -f "$work/t1/stage/mr_view.exe" ] || fail "the refusal removed the stage"

# An install cut short: its journal says README.txt was replaced, mr_view.exe not yet. The next
# updater puts the old file back from the backup the journal names, then installs, and says so.
journal() {  # backup-folder-name file-line...
  local backup=$1; shift
  { printf 'MorvexRidge install journal 1\r\nbackup %s\r\nphase install\r\ninstalled 1\r\n' "$backup"
    for line in "$@"; do printf '%s\r\n' "$line"; done
    printf 'end\r\n'; } > "$work/inst/update_backup/update_journal.txt"
}
sha() { sha256sum "$1" | cut -d' ' -f1; }
other=$(printf 'the new file' | sha256sum | cut -d' ' -f1)
mkdir -p "$work/inst/update_backup/cut_short"
cp "$work/inst/README.txt" "$work/inst/update_backup/cut_short/README.txt"
printf 'read me half-way' > "$work/inst/README.txt"
journal cut_short "file $(sha "$work/inst/update_backup/cut_short/README.txt") $(sha "$work/inst/README.txt") README.txt" \
  "file $(sha "$work/inst/mr_view.exe") $other mr_view.exe"
make_stage "$work/t1/stage" 1.0.4
run 0 "$work/t1/MorvexRidgeUpdater.exe" --apply --install "$(win "$work/inst")" --stage "$(win "$work/t1/stage")" \
  --from 1.0.3 --to 1.0.4
message=$(sed -n 2p "$work/inst/logs/update_result.txt" | tr -d '\r')
[[ "$message" == *"; an interrupted update was undone; the previous files were restored from "*"cut_short" ]] \
  || fail "the repair is not named: $message"
second=$(sed -n 's/^installed 1.0.4 (the previous files are in .*\\update_backup\\\([^)]*\)).*/\1/p' "$work/inst/logs/update_result.txt")
[ "$(cat "$work/inst/update_backup/$second/README.txt")" = "read me 1.0.3" ] || fail "the new backup holds the cut-short file"
[ "$(cat "$work/inst/README.txt")" = "read me 1.0.4" ] || fail "1.0.4 was not installed after the repair"
[ ! -e "$work/inst/update_backup/update_journal.txt" ] || fail "the journal stayed"

# The journal names a backup that lacks the file: the repair is partial, exit code 2 with the word
# "partial", the file named; nothing is installed and the stage is kept for the next try.
printf 'MZ game half-way' > "$work/inst/mr_view.exe"
journal missing_backup "file $(sha "$work/inst/README.txt") $other README.txt" \
  "file $other $(sha "$work/inst/mr_view.exe") mr_view.exe"
make_stage "$work/t1/stage" 1.0.5
run 2 "$work/t1/MorvexRidgeUpdater.exe" --apply --install "$(win "$work/inst")" --stage "$(win "$work/t1/stage")" \
  --from 1.0.4 --to 1.0.5 --relaunch
[ "$(sed -n 1p "$work/inst/logs/update_result.txt")" = $'partial\r' ] || fail "no partial word"
[ "$(sed -n 4p "$work/inst/logs/update_result.txt")" = $'not restored mr_view.exe\r' ] || fail "no file named"
grep -q '^backup .*\\update_backup\\missing_backup'$'\r''$' "$work/inst/logs/update_result.txt" || fail "no backup named"
[ -f "$work/t1/stage/mr_view.exe" ] || fail "the stage went"
[ -f "$work/inst/update_backup/update_journal.txt" ] || fail "the journal of a partial repair went"
wait_for_launcher "$work/inst" $'[--update-done]\n--\n'
rm "$work/inst/update_backup/update_journal.txt"
printf 'MZ game 1.0.3' > "$work/inst/mr_view.exe"

# A user folder, and a folder named stage that is not the updater's, keep their files.
for stage in "$work/Documents" "$work/elsewhere/stage"; do
  mkdir -p "$stage"
  printf 'mine' > "$stage/notes.txt"
  printf 'mine too' > "$stage/data.bin"
  run 3 "$work/t1/MorvexRidgeUpdater.exe" --apply --install "$(win "$work/inst")" --stage "$(win "$stage")" \
    --from 1.0.3 --to 1.0.4
  expect_result "$work/inst" failed "the staged update holds an unexpected file: data.bin" 1.0.3 1.0.4
  [ "$(cat "$stage/notes.txt")" = mine ] && [ "$(cat "$stage/data.bin")" = "mine too" ] || fail "$stage lost files"
done
grep -q "Documents is not named stage; its files are kept" "$work/inst/logs"/update_*.log || fail "no reason logged"
grep -q "does not lie in the updater's own folder; its files are kept" "$work/inst/logs"/update_*.log \
  || fail "no reason logged for the other stage"

# A game of the installation keeps running: refused after about ten seconds of re-scans, the stage
# kept, the launcher still restarted. A --wait-pid naming no process does not wait.
cp "$MR_BIN_DIR/mr_standin_game.exe" "$work/inst/mr_view.exe"
MR_STANDIN_HANG=1 "$MR_WINE" "$work/inst/mr_view.exe" </dev/null >"$work/game-output.log" 2>&1 &
game_pid=$!
for _ in $(seq 1 600); do grep -q "standin started" "$work/game-output.log" && break; sleep 0.1; done
grep -q "standin started" "$work/game-output.log" || fail "the stand-in game did not start"
make_stage "$work/t1/stage" 1.0.4
started=$(date +%s)
run 3 "$work/t1/MorvexRidgeUpdater.exe" --apply --install "$(win "$work/inst")" --stage "$(win "$work/t1/stage")" \
  --from 1.0.3 --to 1.0.4 --wait-pid 2147483000 --relaunch
took=$(( $(date +%s) - started ))
[ "$took" -ge 9 ] && [ "$took" -le 120 ] || fail "the game re-scans took $took s"
expect_result "$work/inst" refused "the game is still running; close it and install again" 1.0.3 1.0.4
[ -f "$work/t1/stage/mr_view.exe" ] || fail "the refusal removed the stage"
wait_for_launcher "$work/inst" $'[--update-done]\n--\n'
kill "$game_pid"; wait "$game_pid" 2>/dev/null || true; game_pid=""

# The program's manifest asks to run as the user who started it.
grep -q 'level="asInvoker"' "$updater" || fail "no asInvoker manifest"
echo ok
