#!/usr/bin/env bash
# The PC overlay in the real mr_view.exe under Wine, on the minimal front end that mr_fixture writes,
# with keys pressed by xdotool in the game window once the title shows, on both paths (Direct3D 11
# and --soft):
#  - Escape opens the quit prompt ("quit prompt: opened"): its light text shows in the centre of
#    the picture, where the title screen is black; Escape again keeps playing.
#  - F10, Enter, Right open the OPTIONS page, then DISPLAY, and step the draw distance to 2, which
#    is logged and written to the --settings file; Escape closes the menu.
#  - Escape, Down, Enter choose QUIT TO DESKTOP: the program ends by itself with exit code 0.
# Each key is pressed until the game prints what it does: on a busy display a key can be lost.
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
# Enter on the first row of the menu's main page opens DISPLAY, with the game's "choose" sound.
readonly choose_sound_line='graphics options: sound 0x5B (FUN_001109a8; game sound effects are reported, not played)'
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

# step NAME LINE N KEY: presses KEY until the game has printed LINE N times, again after 5 s
# without it: long enough that a key the game is slow to take does not act twice.
step() {
  press_until_output "$work/$1.out.raw" "$pid" "$2" "$3" 5 press "$1" "$4" && return 0
  fail "$1: $4 pressed without the line ($3 times): $2"
  return 1
}

# quit_to_desktop NAME: Escape, Down, Enter: QUIT TO DESKTOP. Down only moves the prompt's cursor,
# which prints nothing: when it was lost, Enter keeps playing instead, and the prompt is asked again.
quit_to_desktop() {
  local name=$1 out="$work/$1.out.raw" opened kept
  for _ in 1 2 3; do
    opened=$(count_output_lines "$out" 'quit prompt: opened')
    kept=$(count_output_lines "$out" 'quit prompt: keep playing')
    step "$name" 'quit prompt: opened' $((opened + 1)) Escape || return 1
    press "$name" Down
    for _ in $(seq 1 10); do
      press "$name" Return
      for _ in $(seq 1 25); do
        [ "$(count_output_lines "$out" 'quit prompt: quit')" -ge 1 ] && return 0
        [ "$(count_output_lines "$out" 'quit prompt: keep playing')" -gt "$kept" ] && continue 3
        game_running "$pid" || { fail "$name: the game ended before QUIT TO DESKTOP"; return 1; }
        sleep 0.2
      done
    done
    break
  done
  fail "$name: Escape, Down, Enter did not choose QUIT TO DESKTOP"
  return 1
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

    step "$name" 'quit prompt: opened' 1 Escape
    for _ in $(seq 1 60); do
      DISPLAY=$(wine_display) import -window root -crop "${w}x${h}+${x}+${y}" +repage "$prompt" &&
        [ "$(centre_max "$prompt")" -ge 150 ] 2>/dev/null && { shown=0; break; }
      sleep 0.5
    done
    [ "$shown" -eq 0 ] || fail "$name: no light text of the quit prompt in the centre of the picture"

    step "$name" 'quit prompt: keep playing' 1 Escape

    step "$name" 'graphics options: opened' 1 F10
    step "$name" "$choose_sound_line" 1 Return
    step "$name" "$draw_distance_line" 1 Right
    for _ in $(seq 1 50); do
      [ "$(count_output_lines "$settings" 'draw_distance=2')" -ge 1 ] && break
      sleep 0.1
    done
    [ "$(count_output_lines "$settings" 'draw_distance=2')" -ge 1 ] || fail "$name: settings file lacks draw_distance=2"
    step "$name" 'graphics options: closed' 1 Escape

    quit_to_desktop "$name"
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
                  '^graphics options: opened$' \
                  "$(line_pattern "$choose_sound_line")" "$(line_pattern "$draw_distance_line")" '^graphics options: closed$' \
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
