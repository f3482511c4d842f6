#!/usr/bin/env bash
# The real mr_view.exe under Wine runs the game: on a data folder whose boot executable brings a
# screen fade at half level in (200, 100, 50), its 960 x 672 window shows the fade at (100, 50, 25)
# with black 32-pixel columns beside the 4:3 picture (Direct3D 11), or black (the software path
# draws a mission's 3D only); the session line, a display hot key and WM_CLOSE. Screenshots are kept
# in $MR_TEST_TMP/artefacts/mr_view_game_window.
set -u
. "$MR_SOURCE_DIR/tests/wine/lib.sh"
work="$MR_TEST_TMP/mr_view_game_window"
shots="$MR_TEST_TMP/artefacts/mr_view_game_window"
rm -rf "$work" "$shots"
mkdir -p "$work" "$shots"
export MR_RANDOMIZER_INI="$work/randomizer.ini"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$MR_WINE" "$MR_BIN_DIR/mr_fixture.exe" fade-folder "$work/game" || { echo "mr_fixture could not write the data"; exit 1; }

# pixel PNG X Y: "R G B" of one pixel.
pixel() {
  convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | tail -n 1 | sed -E 's/^[^(]*\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/'
}
# expect_colour NAME PNG X Y R G B: the pixel within 2 of each channel.
expect_colour() {
  local name=$1 png=$2 x=$3 y=$4 r=$5 g=$6 b=$7 got pr pg pb
  got=$(pixel "$png" "$x" "$y")
  read -r pr pg pb <<<"$got"
  if [ -z "${pb:-}" ] || [ $((pr > r ? pr - r : r - pr)) -gt 2 ] || [ $((pg > g ? pg - g : g - pg)) -gt 2 ] ||
     [ $((pb > b ? pb - b : b - pb)) -gt 2 ]; then
    fail "$name: pixel ($x, $y) is ($got), expected ($r $g $b)"
  fi
}

# run_game NAME PICTURE-R G B ARGS...: starts the game, checks its window and picture, presses F7,
# closes it and checks the exit code and its lines.
run_game() {
  local name=$1 r=$2 g=$3 b=$4 info w h x y rc
  shift 4
  local settings="$work/$name.ini"
  "$MR_WINE" "$MR_BIN_DIR/mr_view.exe" "$work/game" --game --no-audio --settings "$settings" "$@" \
    >"$work/$name.out.raw" 2>"$work/$name.err.raw" &
  local pid=$!
  if ! info=$(wait_game_window "$pid"); then
    fail "$name: no window titled $MR_GAME_TITLE"
    kill "$pid" 2>/dev/null
    tr -d '\r' <"$work/$name.err.raw"
    return
  fi
  read -r w h x y <<<"$info"
  [ "$w x $h" = "960 x 672" ] || fail "$name: client area $w x $h, expected 960 x 672"
  # The screen under the client area, once the first frames are up (Wine's Direct3D draws through
  # software OpenGL, slow on a busy machine): taken again for up to 30 s until the centre shows the
  # expected colour.
  local shot="$shots/$name.png"
  for _ in $(seq 1 30); do
    sleep 1
    DISPLAY=$(wine_display) import -window root -crop "${w}x${h}+${x}+${y}" +repage "$shot" || continue
    [ "$(pixel "$shot" 480 336)" = "$r $g $b" ] && break
  done
  [ -f "$shot" ] || fail "$name: no screenshot"
  if [ -f "$shot" ]; then
    # The 4:3 picture is 896 pixels wide, with 32-pixel columns either side.
    for at in "32 336" "480 336" "927 336" "480 0" "480 671"; do
      expect_colour "$name picture" "$shot" ${at% *} ${at#* } "$r" "$g" "$b"
    done
    for at in "0 336" "31 336" "928 336" "959 336" "15 0" "944 671"; do
      expect_colour "$name letterbox" "$shot" ${at% *} ${at#* } 0 0 0
    done
  fi

  # F7: the next draw distance, saved in the settings file.
  "$MR_WINE" "$MR_BIN_DIR/mr_close_window.exe" key "$MR_GAME_TITLE" 118 || fail "$name: F7 not sent"
  for _ in $(seq 1 100); do
    grep -q '^draw_distance=2' "$settings" 2>/dev/null && break
    sleep 0.1
  done

  close_game "$pid"
  rc=$?
  tr -d '\r' <"$work/$name.out.raw" >"$work/$name.out"
  tr -d '\r' <"$work/$name.err.raw" >"$work/$name.err"
  [ "$rc" -eq 0 ] || fail "$name: exit code $rc after WM_CLOSE, expected 0"
  grep -Eq '^session [0-9]{2}:[0-9]{2}:[0-9]{2}: boot$' "$work/$name.out" || fail "$name: no session line at boot"
  grep -qxF 'draw distance: Extended 2x' "$work/$name.out" || fail "$name: F7 printed no draw distance"
  tr -d '\r' <"$settings" 2>/dev/null | grep -qx 'draw_distance=2' || fail "$name: settings file lacks draw_distance=2"
  if [ "$failures" -ne 0 ]; then
    echo "--- $name standard output"; cat "$work/$name.out"
    echo "--- $name standard error"; cat "$work/$name.err"
  fi
}

run_game d3d11 100 50 25
grep -q '^D3D11 unavailable' "$work/d3d11.err" && fail "d3d11: the renderer fell back to the software path"
run_game soft 0 0 0 --soft

[ "$failures" -eq 0 ] && rm -rf "$work"
exit $((failures > 0))
