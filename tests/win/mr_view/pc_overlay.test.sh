#!/usr/bin/env bash
# The PC overlay in the real mr_view.exe under Wine, on the minimal front end that mr_fixture writes,
# with keys pressed by xdotool in the game window once the title shows, on both paths (Direct3D 11
# and --soft):
#  - Escape opens the quit prompt ("quit prompt: opened"): its light text shows in the centre of
#    the picture, where the title screen is black; Escape again keeps playing.
#  - F10, Enter, Right open the OPTIONS page, then DISPLAY, and step the draw distance to 2, which
#    is logged and written to the --settings file; Escape closes the menu.
#  - Escape, Down, Enter choose QUIT TO DESKTOP: the program ends by itself with exit code 0.
# Screenshots are kept in $MR_TEST_TMP/artefacts/mr_view_pc_overlay.
set -u
. "$MR_SOURCE_DIR/tests/wine/lib.sh"
work="$MR_TEST_TMP/mr_view_pc_overlay"
shots="$MR_TEST_TMP/artefacts/mr_view_pc_overlay"
rm -rf "$work" "$shots"
mkdir -p "$work" "$shots"
export MR_RANDOMIZER_INI="$work/randomizer.ini"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$MR_WINE" "$MR_BIN_DIR/mr_fixture.exe" front-end-folder "$work/game" ||
  { echo "mr_fixture could not write the data"; exit 1; }

readonly title_line='game: title: screen built (2 menu items, 0 saves)'
readonly draw_distance_line='graphics options: draw distance Extended 2x, fog original, 60 FPS, interpolation on (saved)'

# wait_line NAME PID LINE: waits (up to 60 s) until the game's standard output holds the line.
wait_line() {
  wait_output_line "$work/$1.out.raw" "$2" "$3" && return 0
  fail "$1: no line: $3"
  return 1
}

# press NAME KEY...: focuses the game window and presses the keys (X key names) one after another.
press() {
  local name=$1 d
  shift
  focus_game_window || { fail "$name: no game window to press keys in"; return 1; }
  d=$(wine_display)
  for key in "$@"; do
    DISPLAY=$d xdotool key --delay 150 "$key"
    sleep 0.3
  done
}

# centre_max SHOT: the brightest channel value in the middle of the picture (the panel's text).
centre_max() {
  convert "$1" -crop 560x200+200+236 +repage -format '%[fx:round(maxima*255)]' info: 2>/dev/null
}

run_game() {
  local name=$1 info w h x y pid rc
  shift
  local settings="$work/$name.ini"
  "$MR_WINE" "$MR_BIN_DIR/mr_view.exe" "$work/game" --game --settings "$settings" --save-dir "$work/saves_$name" \
    --no-audio "$@" >"$work/$name.out.raw" 2>"$work/$name.err.raw" &
  pid=$!
  if ! info=$(wait_game_window "$pid"); then
    fail "$name: no window titled $MR_GAME_TITLE"
    kill "$pid" 2>/dev/null
    return
  fi
  read -r w h x y <<<"$info"
  if wait_line "$name" "$pid" "$title_line"; then
    sleep 1
    local before="$shots/$name-title.png" prompt="$shots/$name-quit-prompt.png" shown=1
    DISPLAY=$(wine_display) import -window root -crop "${w}x${h}+${x}+${y}" +repage "$before"
    [ "$(centre_max "$before")" = "0" ] || fail "$name: the title screen is not black in the centre"

    press "$name" Escape
    wait_line "$name" "$pid" 'quit prompt: opened'
    for _ in $(seq 1 60); do
      DISPLAY=$(wine_display) import -window root -crop "${w}x${h}+${x}+${y}" +repage "$prompt" &&
        [ "$(centre_max "$prompt")" -ge 150 ] 2>/dev/null && { shown=0; break; }
      sleep 0.5
    done
    [ "$shown" -eq 0 ] || fail "$name: no light text of the quit prompt in the centre of the picture"

    press "$name" Escape
    wait_line "$name" "$pid" 'quit prompt: keep playing'

    press "$name" F10 Return
    wait_line "$name" "$pid" 'graphics options: opened'
    # The change only once the dialog is open: a key sent with the ones that open it can reach the
    # window before the dialog does, and is then lost.
    press "$name" Right
    wait_line "$name" "$pid" "$draw_distance_line"
    for _ in $(seq 1 50); do
      tr -d '\r' <"$settings" 2>/dev/null | grep -qx 'draw_distance=2' && break
      sleep 0.1
    done
    tr -d '\r' <"$settings" 2>/dev/null | grep -qx 'draw_distance=2' || fail "$name: settings file lacks draw_distance=2"
    press "$name" Escape
    wait_line "$name" "$pid" 'graphics options: closed'

    press "$name" Escape Down Return
    wait_line "$name" "$pid" 'quit prompt: quit'
  fi

  # The program ends by itself: no WM_CLOSE is sent.
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$name: the program did not end after QUIT TO DESKTOP"
    close_game "$pid" >/dev/null
  else
    wait "$pid"
    rc=$?
    [ "$rc" -eq 0 ] || fail "$name: exit code $rc after QUIT TO DESKTOP, expected 0"
  fi
  tr -d '\r' <"$work/$name.out.raw" >"$work/$name.out"
  tr -d '\r' <"$work/$name.err.raw" >"$work/$name.err"
  expect_in_order "$work/$name.out" "$name" '^quit prompt: opened$' '^quit prompt: keep playing$' \
                  '^graphics options: opened$' "$(line_pattern "$draw_distance_line")" '^graphics options: closed$' \
                  '^quit prompt: quit$'
  if [ "$failures" -ne 0 ]; then
    echo "--- $name standard output"; cat "$work/$name.out"
    echo "--- $name standard error"; cat "$work/$name.err"
  fi
}

run_game d3d11
run_game soft --soft

[ "$failures" -eq 0 ] && rm -rf "$work"
exit $((failures > 0))
