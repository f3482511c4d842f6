#!/usr/bin/env bash
# MorvexRidgeLauncher.exe --update-cli against the loopback release server (MR_UPDATE_API):
# report, check, install write their lines and exit codes; an install cut short is repaired and
# recorded before the report; --channel Preview falls back to the
# settings; a second run appends; an unreachable server is offline.
set -euo pipefail
. "$MR_SOURCE_DIR/tests/wine/lib.sh"
. "$MR_SOURCE_DIR/tests/wine/release_server.sh"
work="$MR_TEST_TMP/update_cli"
rm -rf "$work"
mkdir -p "$work/site" "$work/copy/logs" "$work/data"
# An installation outside any development workspace, so that the folder check lets it through.
outside=$(mktemp -d /tmp/mr-update-cli.XXXXXX)
win() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }
fail() { echo "$*"; for f in "$work"/*.txt "$outside"/*.txt; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done; exit 1; }
cleanup() { stop_release_server; rm -rf "$outside"; }
start_release_server "$work/site"
trap cleanup EXIT
base="http://127.0.0.1:$MR_TEST_PORT_HTTP"
"$MR_WINE" "$MR_BIN_DIR/mr_fixture.exe" release-site "$(win "$work/site")" "$base" 1.0.1-rc7.2 \
  || fail "mr_fixture could not write the release site"
zip_size=$(stat -c %s "$work/site/dl/v1.0.1-rc7.2/Tarvel-Morvex-Ridge-Reworked-1.0.1-rc7.2.zip")
cp "$MR_BIN_DIR/MorvexRidgeLauncher.exe" "$work/copy/"
mkdir -p "$outside/copy"
cp "$MR_BIN_DIR/MorvexRidgeLauncher.exe" "$outside/copy/"
export MR_UPDATE_API="$base/"

run() {  # expected-exit-code exe args...
  local want=$1 exe=$2 rc=0; shift 2
  "$MR_WINE" "$exe" "$@" </dev/null >/dev/null 2>&1 || rc=$?
  [ "$rc" -eq "$want" ] || fail "expected exit code $want, got $rc for: $*"
}
expect() {  # file, then the expected lines
  local file=$1; shift
  printf '%s\r\n' "$@" > "$work/expected.txt"
  cmp -s "$work/expected.txt" "$file" || { diff <(cat -A "$work/expected.txt") <(cat -A "$file") || true; fail "$file differs"; }
}
launcher="$work/copy/MorvexRidgeLauncher.exe"

# report: the updater's result lines, nothing asked.
printf 'rolledback\r\nMoving a file failed.\r\nfrom 1.0.1-rc6.11 to 1.0.1-rc7.2\r\n' > "$work/copy/logs/update_result.txt"
run 0 "$launcher" --update-cli report "$(win "$work/report.txt")" --data "$(win "$work/data")"
expect "$work/report.txt" "launcher 1.0.1-rc6.11" "update-result rolledback" "update-result Moving a file failed." \
  "update-result from 1.0.1-rc6.11 to 1.0.1-rc7.2"
[ ! -f "$work/site/requests.log" ] || fail "report asked the server"

# An install cut short (its journal says README.txt was replaced, the launcher not yet): report
# repairs it first and prints the repair's result, which update_result.txt and an update log now
# hold.
sha() { sha256sum "$1" | cut -d' ' -f1; }
mkdir -p "$work/copy/update_backup/cut_short"
printf 'old read me' > "$work/copy/update_backup/cut_short/README.txt"
printf 'read me half-way' > "$work/copy/README.txt"
{ printf 'MorvexRidge install journal 1\r\nbackup cut_short\r\nphase install\r\ninstalled 1\r\n'
  printf 'file %s %s README.txt\r\n' "$(sha "$work/copy/update_backup/cut_short/README.txt")" \
    "$(sha "$work/copy/README.txt")"
  printf 'file %s %s MorvexRidgeLauncher.exe\r\nend\r\n' "$(sha "$launcher")" \
    "$(printf 'a newer launcher' | sha256sum | cut -d' ' -f1)"; } > "$work/copy/update_backup/update_journal.txt"
run 0 "$launcher" --update-cli report "$(win "$work/repair.txt")" --data "$(win "$work/data")"
expect "$work/repair.txt" "launcher 1.0.1-rc6.11" "update-result rolledback" \
  "update-result an interrupted update was undone; the previous files were restored from $(win "$work/copy/update_backup/cut_short")" \
  "update-result from ? to ?"
[ "$(cat "$work/copy/README.txt")" = "old read me" ] || fail "README.txt was not restored"
[ ! -e "$work/copy/update_backup/update_journal.txt" ] || fail "the journal stayed"
grep -q $'^MorvexRidgeLauncher: repairing an interrupted update in .*copy\r$' "$work/copy/logs"/update_*.log \
  || fail "no update log of the repair"
grep -q $'^restored README.txt\r$' "$work/copy/logs"/update_*.log || fail "the log does not say what was restored"
rm -r "$work/copy/update_backup" "$work/copy/README.txt" "$work/copy/logs"/update_*.log

# check (any other word): the installed release candidate checks the preview channel.
run 0 "$launcher" --update-cli check "$(win "$work/check.txt")" --data "$(win "$work/data")"
expect "$work/check.txt" "launcher 1.0.1-rc6.11" "channel preview" "latest 1.0.1-rc7.2" \
  "result available 1.0.1-rc7.2 RC7 Build 2"

# --channel Preview is no channel name: the settings' stable channel holds, which has nothing.
printf 'update_channel=stable\r\n' > "$work/data/launcher.ini"
run 0 "$launcher" --update-cli check "$(win "$work/channel.txt")" --data "$(win "$work/data")" --channel Preview
expect "$work/channel.txt" "launcher 1.0.1-rc6.11" "channel stable" "result up-to-date"
run 0 "$launcher" --update-cli check "$(win "$work/channel2.txt")" --data "$(win "$work/data")" --channel preview
expect "$work/channel2.txt" "launcher 1.0.1-rc6.11" "channel preview" "latest 1.0.1-rc7.2" \
  "result available 1.0.1-rc7.2 RC7 Build 2"
rm "$work/data/launcher.ini"

# install inside the build tree: staged, then the folder is refused.
run 5 "$launcher" --update-cli install "$(win "$work/refused.txt")" --data "$(win "$work/data")"
staged=$(sed -n 5p "$work/refused.txt")
[[ "$staged" =~ ^staged\ (.*MorvexRidgeUpdate_1\.0\.1-rc7\.2_[0-9A-F]{8}_[0-9A-F]{12}\\stage)\ \(${zip_size}\ bytes\ downloaded\)$'\r'$ ]] \
  || fail "unexpected staged line: $staged"
sed -n 6p "$work/refused.txt" | grep -q "^install-refused the installation is inside a development workspace" \
  || fail "expected the workspace refusal"
# Nothing would take that stage: it is gone with its temporary folder.
refused_stage=$(unix_path "${BASH_REMATCH[1]}")
[ -n "$refused_stage" ] || fail "winepath did not convert ${BASH_REMATCH[1]}"
[ ! -e "$refused_stage" ] && [ ! -e "$(dirname "$refused_stage")" ] || fail "the refused stage $refused_stage was left"

# install outside: no game runs; the served release brings an updater that is no program (a
# stand-in file), so the hand-over fails and the stage stays; a second run appends.
for _ in 1 2; do
  run 2 "$outside/copy/MorvexRidgeLauncher.exe" --update-cli install "$(win "$outside/install.txt")" \
    --data "$(win "$work/data")" --relaunch-arg "--x y"
done
[ "$(grep -c '^launcher 1.0.1-rc6.11' "$outside/install.txt")" -eq 2 ] || fail "the second run did not append"
grep -v '^staged ' "$outside/install.txt" > "$work/install-lines.txt"
expect "$work/install-lines.txt" "launcher 1.0.1-rc6.11" "channel preview" "latest 1.0.1-rc7.2" \
  "result available 1.0.1-rc7.2 RC7 Build 2" "install-error the updater could not be started" \
  "launcher 1.0.1-rc6.11" "channel preview" "latest 1.0.1-rc7.2" "result available 1.0.1-rc7.2 RC7 Build 2" \
  "install-error the updater could not be started"
[ "$(grep -c '^staged ' "$outside/install.txt")" -eq 2 ] || fail "expected two staged lines"

# The staged folders hold the release's files; remove them again.
for file in "$outside/install.txt"; do
  while IFS= read -r stage_win; do
    stage=$(unix_path "$stage_win")
    [ -f "$stage/VERSION.txt" ] && [ -f "$stage/mr_view.exe" ] || fail "the stage $stage_win lacks the release's files"
    rm -rf "$(dirname "$stage")"
  done < <(sed -n 's/^staged \(.*\) ([0-9]* bytes downloaded)\r$/\1/p' "$file")
done

# MR_UPDATE_API whose user info names the loopback listener while its host is another one (the
# listener on 127.0.0.2 stands in for a foreign host): it is no test address, so neither listener
# hears of it. A build whose release repository GitHub could hold asks the release API's own host
# (unreachable or unknown here: exit code 1); a development build (scripts/build.sh names a
# repository whose owner ends in a hyphen, which GitHub cannot hold) has no update client without a
# test server, so the mode is not there (exit code 1, no output file).
repository=$(sed -n 's/^MR_RELEASE_REPOSITORY:STRING=//p' "$MR_BIN_DIR/../CMakeCache.txt")
owner=${repository%%/*}
rm -f "$work/site/requests.log"
python3 -c "import sys, urllib.request; urllib.request.urlopen(sys.argv[1]).read()" \
  "http://127.0.0.2:$MR_TEST_PORT_HTTP2/probe" 2>/dev/null || true
grep -qx "http2 /probe" "$work/site/requests.log" || fail "the listener on 127.0.0.2 does not log requests"
rm -f "$work/site/requests.log"
for api in "http://127.0.0.1:$MR_TEST_PORT_HTTP@127.0.0.2:$MR_TEST_PORT_HTTP2/" \
           "http://localhost:$MR_TEST_PORT_HTTP@127.0.0.2:$MR_TEST_PORT_HTTP2"; do
  rm -f "$work/userinfo.txt"
  MR_UPDATE_API="$api" run 1 "$launcher" --update-cli check "$(win "$work/userinfo.txt")" --data "$(win "$work/data")"
  [ ! -e "$work/site/requests.log" ] || fail "MR_UPDATE_API=$api reached a listener: $(cat "$work/site/requests.log")"
  if [ "${owner%-}" != "$owner" ]; then
    [ ! -e "$work/userinfo.txt" ] || fail "MR_UPDATE_API=$api: a development build checked for updates: $(cat "$work/userinfo.txt")"
  else
    sed -n 3p "$work/userinfo.txt" | grep -q "^result \(offline\|unavailable\|rate-limited\) " \
      || fail "MR_UPDATE_API=$api: unexpected result $(sed -n 3p "$work/userinfo.txt")"
  fi
done

# No server on the port: offline, exit code 1.
MR_UPDATE_API="http://127.0.0.1:$MR_TEST_PORT_CLOSED" \
  run 1 "$launcher" --update-cli check "$(win "$work/offline.txt")" --data "$(win "$work/data")"
expect "$work/offline.txt" "launcher 1.0.1-rc6.11" "channel preview" "result offline no connection to 127.0.0.1"
echo "ok"
