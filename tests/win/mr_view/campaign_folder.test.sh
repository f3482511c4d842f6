#!/usr/bin/env bash
# The real mr_view.exe under Wine on the campaign fixture that `mr_fixture campaign-folder` writes,
# played with the keyboard through its window (xdotool), Direct3D 11: the boot image (a lettered
# landscape) and the title (its letters over a checker) show, and the road goes on with the keys a
# player presses: Enter (START) at the prompt, Z (cross) on NEW GAME, into the campaign's
# briefing (its situation scene and the first mission's title card) and, with Z again, into the
# first mission's deployment screen and its menu; through TEAM SETUP and ROUTE SETUP and back, and
# SORTIE (YES) into the first mission, where Escape and QUIT TO DESKTOP end the program with exit
# code 0. At each step the script checks the program's lines and takes a screenshot; the
# screenshots are kept in $MR_TEST_TMP/artefacts/mr_view_campaign_folder for a person to look at.
# The pictures of the title, the main menu, the title card and the deployment menu are compared with
# the golden pictures of tests/golden/campaign (its README.md says what each shows and how far a
# screenshot may differ); a picture that does not match is kept beside its difference picture.
#
# With the argument "soft" (the test win.mr_view.campaign_folder.soft) the same road runs on the
# software renderer (--soft), which draws a mission's 3D scene only: the front end is black there,
# so that run checks the same lines, waits a second where no picture tells that a screen is ready,
# and compares its title with its own golden picture (black); its screenshots go to
# $MR_TEST_TMP/artefacts/mr_view_campaign_folder_soft.
#
# Each step of the road: wait for the program's line or session line (wait_line, wait_session),
# take the screenshot and compare it with its golden picture (look; shoot waits for one pixel),
# press the keys (press, or press_until a line answers). Waits poll a line or a picture; the one
# fixed wait left in the Direct3D 11 run is the 0.3 s a key is held.
#
# The 640 x 448 picture fills 896 x 672 window pixels beside two black 32-pixel columns: window
# pixel (32 + 1.4 x, 1.5 y).
#  - Boot image: 256 x 256 pixels centred on (320, 224); its sky (50, 90, 230) at picture pixel
#    (20, 60): (212, 156) on the screen, window (329, 234); its white frame, 4 pixels wide, at
#    picture (1, 128): (193, 224), window (302, 336).
#  - Title: "CAMPAIGN" in yellow (240, 220, 40), 4 pixels a font pixel, its picture (256 x 128)
#    centred on (320, 90); the C's top stroke at picture (44, 36): (236, 62) on the screen,
#    window (362, 93); the C's hollow at picture (44, 48): window (362, 111), not yellow.
#  - Title card: the backdrop (set C3's first bank, 256 x 64, a cyan frame 3 pixels wide), its top
#    edge at window (480, 220); "MISSION 1" (set C0's first bank) fades in over it.
set -u
. "$MR_SOURCE_DIR/tests/wine/lib.sh"
run_name=${1:-d3d11}
case "$run_name" in
  d3d11) renderer_options=(); suffix="" ;;
  soft) renderer_options=(--soft); suffix=_soft ;;
  *) echo "usage: campaign_folder.test.sh [soft]"; exit 2 ;;
esac
work="$MR_TEST_TMP/mr_view_campaign_folder$suffix"
shots="$MR_TEST_TMP/artefacts/mr_view_campaign_folder$suffix"
golden="$MR_SOURCE_DIR/tests/golden/campaign"
rm -rf "$work" "$shots"
mkdir -p "$work" "$shots"
export MR_RANDOMIZER_INI="$work/randomizer.ini"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
started=$EPOCHREALTIME
# note TEXT: the step reached, with the seconds since the start (where the road's time goes).
note() { awk -v now="$EPOCHREALTIME" -v t0="$started" -v text="$*" 'BEGIN { printf "%.1f s: %s\n", now - t0, text }'; }

# The boot image is held for 2 s, so that a screenshot finds it between its fades.
"$MR_WINE" "$MR_BIN_DIR/mr_fixture.exe" campaign-folder "$work/game" 2 ||
  { echo "mr_fixture could not write the data"; exit 1; }

readonly boot_image_line='game: boot: image screen usr/ovo/tex/bootimg.tib (FUN_00126668(1))'
readonly title_line='game: title: screen built (2 menu items, 0 saves)'
readonly deployment_line='game: deployment screen: assets built (PAK_TUK_BRF, 18 sprite sets, map window, texts) (FUN_001c84f0 / FUN_001c89c8 / FUN_001c87d0)'
# The 640 x 448 picture inside the client area, as an ImageMagick crop.
readonly picture_area=896x672+32+0

wait_line() {
  wait_output_line "$work/$run_name.out.raw" "$pid" "$1" && { note "$1"; return 0; }
  fail "no line: $1"
  return 1
}

# wait_session TEXT: waits (up to 60 s) for a session line "session HH:MM:SS: TEXT".
wait_session() {
  for _ in $(seq 1 300); do
    tr -d '\r' <"$work/$run_name.out.raw" | grep -qE "^session [0-9]{2}:[0-9]{2}:[0-9]{2}: $1\$" &&
      { note "session $1"; return 0; }
    game_running "$pid" || break
    sleep 0.2
  done
  fail "no session line: $1"
  return 1
}

screenshot() {
  DISPLAY=$(wine_display) import -window root -crop "${w}x${h}+${x}+${y}" +repage "$1"
}

# shoot SHOT X0 Y0 RGB: screenshots into SHOT, again for up to 30 s, until pixel (X0, Y0) is RGB.
shoot() {
  local until=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$until" ]; do
    screenshot "$1" && [ "$(pixel "$1" "$2" "$3")" = "$4" ] && return 0
    game_running "$pid" || break
    sleep 0.2
  done
  return 1
}

# look SHOT [GOLDEN MAX_PIXELS [OP...]]: the step's screenshot, $shots/SHOT.png. With GOLDEN, the
# screenshot is taken again (for up to 20 s: a picture fades in, a menu item blinks) until its
# picture matches tests/golden/campaign/GOLDEN.png with at most MAX_PIXELS pixels off, once the
# ImageMagick operations OP (golden_key, golden_box) have taken out of both what moves by itself;
# one that never does fails the test and is kept, with its difference picture, as
# $shots/golden-GOLDEN.png. Without a reference (a new step) it fails at once and keeps the
# screenshot's picture to be looked at.
look() {
  local shot="$shots/$1.png" name=${2:-} max=${3:-} ref count
  screenshot "$shot" || { fail "no screenshot $1"; return 1; }
  [ $# -ge 3 ] || return 0
  shift 3
  ref="$golden/$name.png"
  local until=$((SECONDS + 20))
  if [ -f "$ref" ]; then
    while [ "$SECONDS" -lt "$until" ]; do
      count=$(golden_differing "$shot[$picture_area]" "$ref" "$MR_GOLDEN_FUZZ" "$@") && [ "$count" -le "$max" ] &&
        { note "$name matches ($count pixels off)"; return 0; }
      game_running "$pid" || break
      screenshot "$shot"
    done
  else
    # The candidate is the picture once it has settled: three screenshots in a row alike.
    local same=0
    while [ "$SECONDS" -lt "$until" ]; do
      cp "$shot" "$work/previous.png"
      sleep 0.2
      screenshot "$shot"
      count=$(golden_differing "$shot[$picture_area]" "$work/previous.png[$picture_area]" "$MR_GOLDEN_FUZZ" "$@") &&
        [ "$count" -eq 0 ] && same=$((same + 1)) || same=0
      [ "$same" -ge 2 ] && break
    done
  fi
  golden_match "$shot[$picture_area]" "$ref" "$max" "$shots/golden-$name" "$MR_GOLDEN_FUZZ" "$@" ||
    fail "$(basename "$shot"): not the golden picture $name"
}

# changed SHOT GOLDEN [OP...]: takes the screenshot SHOT until its picture no longer matches the
# golden picture GOLDEN (the screen has answered a key; up to 10 s).
changed() {
  local shot="$shots/$1.png" ref="$golden/$2.png" count until=$((SECONDS + 10))
  shift 2
  while [ "$SECONDS" -lt "$until" ]; do
    screenshot "$shot" || break
    count=$(golden_differing "$shot[$picture_area]" "$ref" "$MR_GOLDEN_FUZZ" "$@") || return 0
    [ "$count" -gt "$golden_budget" ] && return 0
    game_running "$pid" || break
    sleep 0.2
  done
  fail "$(basename "$shot"): the screen stayed the golden picture $(basename "$ref")"
}

# press KEY...: holds each key (X key name) for 0.3 s (press_hold) in the focused game window, as a
# player's press lasts several frames, so that the game's pad reading sees it, and lets it go for
# 0.3 s before the next.
press() {
  local d first=1 hold=${press_hold:-0.3}
  focus_game_window || { fail "no game window to press keys in"; return 1; }
  d=$(wine_display)
  for key in "$@"; do
    [ "$first" -eq 1 ] || sleep 0.3
    first=0
    DISPLAY=$d xdotool keydown "$key"
    sleep "$hold"
    DISPLAY=$d xdotool keyup "$key"
  done
}

# press_until LINE KEY: presses KEY until the game prints LINE: again after 1 s without it, as a
# screen may show before it takes keys, at most 10 times.
press_until() {
  local n
  for _ in $(seq 1 10); do
    press "$2"
    note "$2 pressed"
    for n in $(seq 1 5); do
      tr -d '\r' <"$work/$run_name.out.raw" | grep -qxF -- "$1" && { note "$1 ($2)"; return 0; }
      game_running "$pid" || { fail "the game ended before the line: $1"; return 1; }
      sleep 0.2
    done
  done
  fail "$2 pressed 10 times without the line: $1"
  return 1
}

# What moves by itself on the title and its main menu: the checker backdrop scrolls (its two blues,
# and the blends of their edges, are keyed out) and the dial's hand turns (its square is blacked out).
mapfile -t title_ops < <(golden_key 8% 'rgb(10,16,40)' 'rgb(24,40,90)'; golden_box 100x100+736+72)
readonly golden_budget=24

# deployment_road: from the deployment menu (cursor on SORTIE) through TEAM SETUP and ROUTE SETUP
# and back, then SORTIE, YES, into the first mission; Escape there opens the quit prompt and
# QUIT TO DESKTOP ends the program (quit_asked). The menu's items are a column: the d-pad (Page Up
# and Page Down) moves the cursor, cross (Z) chooses, triangle (V) takes a screen's cursor to its
# way out.
quit_asked=0
# step KEY...: a d-pad step, held for 0.12 s: a menu repeats a held direction after about 20 ticks
# (a third of a second), which a slow key release would reach.
step() { press_hold=0.12 press "$@"; }
deployment_road() {
  # TEAM SETUP, two items down; it prints no line of its own.
  step Next Next
  press z
  sleep 2
  look 8-team-setup
  press v z
  sleep 1.5
  # ROUTE SETUP, the next item: the stage's map with the squads' routes.
  step Next
  press_until 'game: ROUTE SETUP: opened (FUN_001bcc18: map variant 1, 30 Hz, the order menus FUN_001f59c0)' z ||
    return 1
  sleep 2
  look 9-route-setup
  press v
  press_until 'game: ROUTE SETUP: closed (the routes into the save, FUN_00170988)' z || return 1
  sleep 1
  # SORTIE, three items up; its question opens on NO: up to YES, cross.
  step Prior Prior Prior
  press z
  sleep 1
  look 10-sortie-question
  step Prior
  press_until 'game: deployment menu: SORTIE confirmed' z || return 1
  wait_line 'game: deployment accepted: stage 5 for mission 1' || return 1
  wait_line 'game: mission started: stage 5, 27 units' || return 1
  wait_session 'round 1 mission 1 \(stage 5\), in mission' || return 1
  sleep 3
  look 11-mission
  press Escape
  wait_line 'quit prompt: opened' || return 1
  step Down
  press Return
  wait_line 'quit prompt: quit' && quit_asked=1
}

"$MR_WINE" "$MR_BIN_DIR/mr_view.exe" "$work/game" --game --settings "$work/$run_name.ini" --save-dir "$work/saves" \
  --no-audio "${renderer_options[@]}" >"$work/$run_name.out.raw" 2>"$work/$run_name.err.raw" &
pid=$!
# A script stopped early (an error, a signal) ends its game too, whose window would otherwise stay on
# the display and take the keys of the tests after it.
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null' EXIT
if ! info=$(wait_game_window "$pid"); then
  fail "no window titled $MR_GAME_TITLE"
  kill "$pid" 2>/dev/null
  tr -d '\r' <"$work/$run_name.err.raw"
  exit 1
fi
read -r w h x y <<<"$info"
[ "$w x $h" = "960 x 672" ] || fail "client area $w x $h, expected 960 x 672"

if wait_line "$boot_image_line" && [ "$run_name" = d3d11 ]; then
  shoot "$shots/1-boot-image.png" 329 234 "50 90 230" || fail "the boot image's sky never showed"
  [ "$(pixel "$shots/1-boot-image.png" 302 336)" = "255 255 255" ] || fail "the boot image's white frame is missing"
fi

if wait_line "$title_line" && wait_session title; then
  if [ "$run_name" = d3d11 ]; then
    shoot "$shots/2-title.png" 362 93 "240 220 40" || fail "the title's yellow letters never showed"
    [ "$(pixel "$shots/2-title.png" 362 111)" != "240 220 40" ] || fail "the title's C is filled in"
    look 2-title title "$golden_budget" "${title_ops[@]}"
    # START at the prompt opens the main menu.
    press Return
    look 3-main-menu main-menu "$golden_budget" "${title_ops[@]}"
  else
    look 2-title soft-title "$golden_budget"
    press Return
  fi
  # Z (cross) chooses NEW GAME, the first item.
  if press_until 'game: title: NEW GAME' z && wait_line 'game: campaign: new game' &&
     wait_session 'campaign menus, round 1 mission 0'; then
    # The briefing: its situation scene plays and closes by itself, then the title card of the
    # first mission shows until cross.
    wait_line 'game: briefing: situation scene (FUN_001bd778, stuat) started' && look 4-situation
    if wait_line 'game: briefing: situation scene (FUN_001bd778) done'; then
      if [ "$run_name" = d3d11 ]; then
        # The card's backdrop: its cyan frame's top edge.
        shoot "$shots/5-title-card.png" 480 220 "40 210 220" || fail "the title card's backdrop never showed"
        # "MISSION 1" fades in over it.
        look 6-title-card-later title-card "$golden_budget"
      fi
      # Cross accepts the mission: the deployment sets up the first mission's stage and builds its
      # screen.
      if press_until 'game: briefing: title card done (FUN_001bc400)' z &&
         wait_session 'campaign menus, round 1 mission 1' && wait_line "$deployment_line"; then
        if [ "$run_name" = d3d11 ]; then
          look 7-deployment-menu deployment-menu "$golden_budget"
        else
          sleep 1
        fi
        deployment_road
      fi
    fi
  fi
fi

if [ "$quit_asked" -eq 1 ]; then
  # QUIT TO DESKTOP: the program ends by itself, with exit code 0.
  until=$((SECONDS + 60))
  while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$until" ]; do sleep 0.2; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "the program did not end after QUIT TO DESKTOP"
    close_game "$pid" >/dev/null
    rc=124
  else
    wait "$pid"
    rc=$?
    pid=""
  fi
else
  close_game "$pid"
  rc=$?
  [ "$rc" -eq 124 ] || pid=""
fi
tr -d '\r' <"$work/$run_name.out.raw" >"$work/$run_name.out"
tr -d '\r' <"$work/$run_name.err.raw" >"$work/$run_name.err"
[ "$rc" -eq 0 ] || fail "exit code $rc at the end, expected 0"
[ "$run_name" = d3d11 ] && grep -q '^D3D11 unavailable' "$work/$run_name.err" &&
  fail "the renderer fell back to the software path"
grep -q 'crash' "$work/$run_name.err" && fail "the game reported a crash"
expect_in_order "$work/$run_name.out" "$run_name" '^game: boot: UI and sound initialised$' \
                "$(line_pattern "$boot_image_line")" '^session [0-9]{2}:[0-9]{2}:[0-9]{2}: title$' \
                "$(line_pattern "$title_line")" '^game: title: NEW GAME$' \
                '^session [0-9]{2}:[0-9]{2}:[0-9]{2}: campaign menus, round 1 mission 0$' '^game: campaign: new game$' \
                '^game: briefing: situation scene \(FUN_001bd778, stuat\) started$' \
                '^game: briefing: situation scene \(FUN_001bd778\) done$' \
                '^game: briefing: title card done \(FUN_001bc400\)$' \
                '^session [0-9]{2}:[0-9]{2}:[0-9]{2}: campaign menus, round 1 mission 1$' \
                "$(line_pattern "$deployment_line")" \
                '^game: ROUTE SETUP: opened ' '^game: ROUTE SETUP: closed ' '^game: deployment menu: SORTIE confirmed$' \
                '^game: deployment accepted: stage 5 for mission 1$' \
                '^session [0-9]{2}:[0-9]{2}:[0-9]{2}: round 1 mission 1 \(stage 5\), in mission$' \
                '^game: mission started: stage 5, 27 units$' '^quit prompt: quit$'
if [ "$failures" -ne 0 ]; then
  echo "--- standard output"; cat "$work/$run_name.out"
  echo "--- standard error"; cat "$work/$run_name.err"
fi
note "the $run_name road's end"
[ "$failures" -eq 0 ] && rm -rf "$work"
exit $((failures > 0))
