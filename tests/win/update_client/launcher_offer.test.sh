#!/usr/bin/env bash
# The real launcher, pointed at the loopback release server with MR_UPDATE_API, offers the served
# release at start: the update row reads "New Update Available: RC7 Build 2" (checked from another
# process) and a screenshot is kept ($MR_TEST_TMP/launcher_update_offer.png).
set -euo pipefail
. "$MR_SOURCE_DIR/tests/wine/release_server.sh"
work="$MR_TEST_TMP/update_offer"
rm -rf "$work"
mkdir -p "$work/site" "$work/copy"
win() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }
start_release_server "$work/site"
base="http://127.0.0.1:$MR_TEST_PORT_HTTP"
"$MR_WINE" "$MR_BIN_DIR/mr_fixture.exe" release-site "$(win "$work/site")" "$base" 1.0.1-rc7.2 \
  || { echo "mr_fixture could not write the release site"; exit 1; }
cp "$MR_BIN_DIR/MorvexRidgeLauncher.exe" "$work/copy/"
: > "$work/copy/PORTABLE_DATA.txt"
export MR_UPDATE_API="$base/"

if [ -z "${DISPLAY:-}" ]; then
  read -r num _ < "$MR_WINE_ROOT/xvfb.display"
  export DISPLAY=":$num"
fi
launcher_pid=""
cleanup() {
  if [ -n "$launcher_pid" ] && kill -0 "$launcher_pid" 2>/dev/null; then kill "$launcher_pid" 2>/dev/null || true; fi
  stop_release_server
}
trap cleanup EXIT

"$MR_WINE" "$work/copy/MorvexRidgeLauncher.exe" </dev/null >/dev/null 2>&1 &
launcher_pid=$!
MR_TEST_LAUNCHER_FOLDER="$(win "$work/copy")" "$MR_WINE" "$MR_BIN_DIR/mr_net_update_client.exe" \
  --gtest_also_run_disabled_tests --gtest_filter=RunningLauncher.* --gtest_brief=1
grep -q "^http /repos/.*/releases$" "$work/site/requests.log" || { echo "the launcher did not ask the server"; exit 1; }
sleep 0.5
import -window root "$MR_TEST_TMP/launcher_update_offer.png"
[ -s "$MR_TEST_TMP/launcher_update_offer.png" ] || { echo "no screenshot"; exit 1; }
echo "screenshot: $MR_TEST_TMP/launcher_update_offer.png"
echo "ok"
