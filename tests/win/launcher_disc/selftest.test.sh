#!/usr/bin/env bash
# The launcher's --selftest mode runs the disc check without a window, writes the result file
# (CR LF lines) and ends with 2 for a rejected image.
set -euo pipefail
tmp="$MR_TEST_TMP/launcher_disc_selftest"
rm -rf "$tmp"
mkdir -p "$tmp"
win() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

check() {  # image-file expected-status-text
  local image=$1 status=$2 rc=0
  "$MR_WINE" "$MR_BIN_DIR/MorvexRidgeLauncher.exe" --selftest "$(win "$image")" "$(win "$tmp/result.txt")" \
    "$(win "$tmp/data")" || rc=$?
  if [ "$rc" -ne 2 ]; then
    echo "expected exit code 2, got $rc for $image"; exit 1
  fi
  printf 'REJECTED\r\n%s\r\ndata folder: %s\\disc\r\n' "$status" "$(win "$tmp/data")" > "$tmp/expected.txt"
  if ! cmp -s "$tmp/expected.txt" "$tmp/result.txt"; then
    echo "result file differs for $image:"; od -c "$tmp/result.txt" | head -20; exit 1
  fi
}

head -c 60000 /dev/zero > "$tmp/junk.iso"
check "$tmp/junk.iso" "This is not a PS2 disc image (no ISO 9660 file system was found)."
check "$tmp/missing.iso" "The file could not be opened."

# A disc recognised from its manifest: "OK", the verified text and exit code 0.
source "$MR_SOURCE_DIR/tests/win/launcher_disc/known_disc.sh"
make_known_disc "$tmp/known/disc" "$tmp/known.iso"
rc=0
"$MR_WINE" "$MR_BIN_DIR/MorvexRidgeLauncher.exe" --selftest "$(win "$tmp/known.iso")" "$(win "$tmp/result.txt")" \
  "$(win "$tmp/known")" || rc=$?
[ "$rc" -eq 0 ] || { echo "expected exit code 0 for a verified disc, got $rc"; cat "$tmp/result.txt"; exit 1; }
printf 'OK\r\nDisc verified: Vantframe Tarvel: Morvex Ridge (USA, SLUS-90741).\r\nReady to play.\r\ndata folder: %s\\disc\r\n' \
  "$(win "$tmp/known")" > "$tmp/expected.txt"
cmp -s "$tmp/expected.txt" "$tmp/result.txt" || { echo "result file differs for a verified disc:"; od -c "$tmp/result.txt" | head -20; exit 1; }
echo "1 passed, 0 failed"
