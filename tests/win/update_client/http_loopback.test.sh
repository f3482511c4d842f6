#!/usr/bin/env bash
# The update client's HTTP client, downloads and staging under Wine against the loopback release
# server (plain HTTP on 127.0.0.1 and 127.0.0.2, HTTPS with a self-signed certificate and with one
# from a test authority): runs the GoogleTest program mr_net_update_client.
set -euo pipefail
. "$MR_SOURCE_DIR/tests/wine/release_server.sh"
work="$MR_TEST_TMP/update_http_loopback"
rm -rf "$work"
mkdir -p "$work/site"
start_release_server "$work/site" "$work/site/certs"
export MR_TEST_SERVER_ROOT="Z:${work//\//\\}\\site"
"$MR_WINE" "$MR_BIN_DIR/mr_net_update_client.exe" --gtest_brief=1
