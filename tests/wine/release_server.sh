# Sourced by script tests that need the loopback release server (tests/support/release_server.py).
# start_release_server ROOT [CERTS]: starts it in the background, waits for its ports and exports
# MR_TEST_PORT_<NAME> for each (HTTP, HTTP2, CLOSED, and TLS_SELF with CERTS). The server
# is stopped when the script exits.
release_server_pid=""
stop_release_server() {
  if [ -n "$release_server_pid" ]; then kill "$release_server_pid" 2>/dev/null || true; wait "$release_server_pid" 2>/dev/null || true; fi
  release_server_pid=""
}
start_release_server() {
  local root=$1 certs=${2:-} info="$1/ports.txt" name port
  mkdir -p "$root"
  rm -f "$info"
  python3 "$MR_SOURCE_DIR/tests/support/release_server.py" --root "$root" --info "$info" \
    ${certs:+--certs "$certs"} </dev/null &
  release_server_pid=$!
  trap stop_release_server EXIT
  for _ in $(seq 1 300); do
    [ -f "$info" ] && break
    kill -0 "$release_server_pid" 2>/dev/null || { echo "the release server did not start"; return 1; }
    sleep 0.1
  done
  [ -f "$info" ] || { echo "the release server did not report its ports"; return 1; }
  while read -r name port; do
    [ "$name" = ready ] && continue
    export "MR_TEST_PORT_${name^^}=$port"
  done < "$info"
}
