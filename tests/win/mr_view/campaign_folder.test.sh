#!/usr/bin/env bash
# The real mr_view.exe under Wine on the campaign fixture that `mr_fixture campaign-folder` writes,
# played with the keyboard through its window (xdotool), Direct3D 11: the boot image (a lettered
# landscape) and the title (its letters over a checker) show, and the road goes on with the keys a
# player presses: Enter (START) at the prompt, Z (cross) on NEW GAME, into the campaign's
# briefing (its situation scene and the first mission's title card) and, with Z again, into the
# first mission's deployment screen and its menu; through TEAM SETUP (its pilot page) and ROUTE
# SETUP (its order menu over the map) and back (the menu pictured again after TEAM SETUP), OPTIONS
# (on this road only: VIBRATION turned on, the save question answered NO), and SORTIE (YES) into
# the first mission, whose pause menu's OPTIONS shows VIBRATION ON and turns it off, whose RESTART
# (YES) starts it again and its QUIT (YES) leaves for the deployment menu, where Escape and QUIT TO
# DESKTOP end the program with exit code 0. The whole road (the argument "whole"; the test
# win.mr_view.campaign_folder.whole) also opens the BRIEFING scene (which waits for cross), TEAM
# SETUP's loadout page, ROUTE SETUP's RESET question, INFORMATION, ADVICE and SAVE (the first row,
# slot 0) before SORTIE (the menu pictured again after each but SAVE), and goes on in the mission by
# the player's hands: START opens and closes the pause menu, R2 and L2 switch squads, the left
# stick walks the leader toward the enemy with R1 held, which locks on and fires and brings the
# enemy leader down; Z steps the cleared
# sequence and the results screen to the campaign's mission 2: its training offer taken on
# Direct3D 11 (its two programs: walk the leader, fire) and declined on the software path, its
# title card, its deployment menu, whose SAVE still finds slot 0 in use and writes slot 1, and its
# OPTIONS (SOUND switched, its save question answered NO). Escape and QUIT TO DESKTOP end the
# program; a second start on the same save folder counts both saves and loads slot 0 (START, LOAD,
# the first row, yes, OK): the campaign goes on at mission 1. The whole road takes some ten
# minutes on a loaded machine: its runs carry the label whole_road, which the test command runs
# only with MR_WHOLE_ROAD=1. At each step the script checks the program's lines and takes a
# screenshot; the screenshots are kept in $MR_TEST_TMP/artefacts/mr_view_campaign_folder for a
# person to look at.
# The pictures of each screen on the road (the title, the main menu, the title card, the
# deployment menus and the screens they open, the mission at play's start, the pause menu, its
# prompts of RESTART and QUIT and the restarted mission, the results, the training's programs, the
# SAVE and the LOAD screens) are compared with the golden
# pictures of tests/golden/campaign (its README.md says what each shows and how far a
# screenshot may differ); a picture that does not match is kept beside its difference picture.
#
# With the argument "soft" or "soft_whole" (win.mr_view.campaign_folder.soft, .soft_whole) the same road runs on the
# software renderer (--soft), which draws a mission's 3D scene only: the front end is black there,
# so that run checks the same lines, waits where no picture tells that a screen is ready (its plain
# road goes from the deployment menu straight to SORTIE, in tries that each start from the menu's
# first row, as a key sent before a screen takes keys is lost, and leaves the mission at play's
# start without the pause menu, which it does not draw), and compares its title (black) and
# its mission with their own golden pictures; its screenshots go to
# $MR_TEST_TMP/artefacts/mr_view_campaign_folder_soft.
#
# Each step of the road: wait for the program's line or session line (wait_line, wait_session,
# wait_count), or in the mission for its tick (wait_ticks, from the movement log), take the
# screenshot and compare it with its golden picture (look, ready; shoot waits for one pixel), press
# the keys (press, or press_until a line answers). Waits poll a line or a picture; on Direct3D 11
# the fixed waits left are the 0.3 s a key is held and a few pauses where a screen shows no picture
# of its own (TEAM SETUP, the training offer).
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
# The argument: none (Direct3D 11) or "soft", the road into the first mission; "whole" or
# "soft_whole", the whole road, through the mission and the second start.
case "${1:-}" in
  "") renderer=d3d11 whole=0 ;;
  soft) renderer=soft whole=0 ;;
  whole) renderer=d3d11 whole=1 ;;
  soft_whole) renderer=soft whole=1 ;;
  *) echo "usage: campaign_folder.test.sh [soft|whole|soft_whole]"; exit 2 ;;
esac
run_name=$renderer
case "$renderer" in
  d3d11) renderer_options=(); suffix="" ;;
  soft) renderer_options=(--soft); suffix=_soft ;;
esac
[ "$whole" -eq 1 ] && suffix=${suffix}_whole
work="$MR_TEST_TMP/mr_view_campaign_folder$suffix"
shots="$MR_TEST_TMP/artefacts/mr_view_campaign_folder$suffix"
golden="$MR_SOURCE_DIR/tests/golden/campaign"
rm -rf "$work" "$shots"
mkdir -p "$work" "$shots"
export MR_RANDOMIZER_INI="$work/randomizer.ini"
# One movement line a mission tick: the road keys the mission's presses to its ticks (wait_ticks).
export MR_M22I_MOVELOG=1
# Each mission stops at its ticks 60 (the opening: the camera over the ground) and 360 (play has
# begun, the squads hold) until a key: the road's pictures of those ticks are of their own frames
# however slowly the machine runs the game (held_look).
export MR_HOLD_MISSION_TICKS=60,360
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
      # A comparison takes a few tenths of a second of a core: a pause between them leaves the
      # cores to the game, whose screen is what is waited for.
      sleep 0.3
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

# ready SHOT GOLDEN SECONDS [OP...]: waits for a screen that takes keys once it has settled.
# Direct3D 11: until the screenshot SHOT matches the golden picture GOLDEN (look, with the
# operations OP); the software path, whose front end is black, waits SECONDS and keeps the
# screenshot.
ready() {
  local shot=$1 name=$2 seconds=$3
  shift 3
  if [ "$renderer" = d3d11 ]; then
    [ -f "$golden/$name.png" ] || sleep "$seconds"
    look "$shot" "$name" "$golden_budget" "$@"
  else
    sleep "$seconds"
    look "$shot"
  fi
}

# answered SHOT GOLDEN SECONDS [OP...]: after a key that moves a cursor, waits until the screen
# shows it: Direct3D 11, until the screenshot SHOT no longer matches GOLDEN (changed); the software
# path (and a road whose GOLDEN is still to be made) waits SECONDS.
answered() {
  local shot=$1 name=$2 seconds=$3
  shift 3
  if [ "$renderer" = d3d11 ] && [ -f "$golden/$name.png" ]; then
    changed "$shot" "$name" "$@"
  else
    sleep "$seconds"
  fi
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
press_until() { press_until_count "$1" 1 "$2"; }

# press_until_count LINE N KEY: presses KEY until the game has printed LINE N times: again after 1 s
# without it, at most 10 times (press_until for a line printed before).
press_until_count() {
  press_until_output "$work/$run_name.out.raw" "$pid" "$1" "$2" 1 press_noted "$3" &&
    { note "$1 ($3)"; return 0; }
  game_running "$pid" || { fail "the game ended before the line: $1"; return 1; }
  fail "$3 pressed 10 times without the line $2 times: $1"
  return 1
}
# press_noted KEY: press, with a note of the key in the log.
press_noted() { press "$1"; note "$1 pressed"; }

# press_awaited LINE KEY: a screen that waits for KEY (a scene that plays until cross), opened by a
# single press (a key pressed again by press_until can reach the game late on a loaded machine and
# end the next screen): the road first leaves it alone for await_seconds, and fails when LINE, the
# screen's end, comes in that time (press_until alone passes as well on a screen that ends by
# itself); then presses KEY until LINE (press_until).
readonly await_seconds=3
press_awaited() {
  local before
  before=$(count_output_lines "$work/$run_name.out.raw" "$1")
  sleep "$await_seconds"
  if [ "$(count_output_lines "$work/$run_name.out.raw" "$1")" -gt "$before" ]; then
    fail "the screen ended before $2 was pressed (it does not wait for it): $1"
    return 1
  fi
  press_until_count "$1" $((before + 1)) "$2"
}

# matches_within SECONDS FILE GOLDEN [OP...]: takes the screenshot into FILE until its picture
# matches the golden picture GOLDEN (with the operations OP), for up to SECONDS; 1 when it never
# does (or the screenshot fails, or the game has ended).
matches_within() {
  local until=$((SECONDS + $1)) shot=$2 name=$3 count
  shift 3
  while [ "$SECONDS" -lt "$until" ]; do
    screenshot "$shot" || return 1
    count=$(golden_differing "$shot[$picture_area]" "$golden/$name.png" "$MR_GOLDEN_FUZZ" "$@") &&
      [ "$count" -le "$golden_budget" ] && return 0
    game_running "$pid" || return 1
    sleep 0.3
  done
  return 1
}

# open_main_menu: presses START at the title's prompt until the main menu shows. The title's picture
# can stand before the title takes keys, and a START sent then is lost (seen on a loaded machine):
# START is sent again only while, some seconds after the last, the menu's first item (NEW GAME's
# N) is still no letter on the screen, so a slow menu is not pressed into.
open_main_menu() {
  local try shot="$work/main-menu-try.png"
  for try in 1 2 3 4; do
    press Return
    matches_within 8 "$shot" main-menu "${title_ops[@]}" && return 0
    game_running "$pid" || return 1
    read -r r _ <<<"$(pixel "$shot" 416 455)"
    [ "$r" -lt 100 ] || return 0
    note "the main menu never opened: START again"
  done
}

# What moves by itself on the title and its main menu: the checker backdrop scrolls (its two blues,
# and the blends of their edges, are keyed out) and the dial's hand turns (its square is blacked out).
mapfile -t title_ops < <(golden_key 8% 'rgb(10,16,40)' 'rgb(24,40,90)'; golden_box 100x100+736+72)
readonly golden_budget=24
# The deployment menu's panel: its outline and its "MENU" label, which the pictures taken before
# the fixture's menu cycled banks of its own show cyan, dark blue or grey (the menu turned the
# panel's palette every other frame): blacked out in those pictures.
mapfile -t deploy_ops < <(golden_box 184x14+20+43 184x10+20+424 10x392+18+44 10x392+194+44 46x32+24+52)
# The screens the deployment menu opens: the same, and the cursor's frame on the chosen row, whose
# colours cycle: TEAM SETUP's slot (and on its loadout page the card's arrows and its chosen item),
# ROUTE SETUP's order (and its question's answer), the topic screens' first row, SORTIE's answer
# (and the menu's SORTIE band, lit as the question takes the focus).
mapfile -t team_ops < <(printf '%s\n' "${deploy_ops[@]}"; golden_box 190x30+30+83)
mapfile -t loadout_ops < <(printf '%s\n' "${team_ops[@]}"; golden_box 22x110+256+88 140x30+283+547)
mapfile -t route_ops < <(printf '%s\n' "${deploy_ops[@]}"; golden_box 190x32+18+122)
mapfile -t route_question_ops < <(printf '%s\n' "${route_ops[@]}"; golden_box 190x40+273+208)
mapfile -t topic_ops < <(printf '%s\n' "${deploy_ops[@]}"; golden_box 190x32+18+80)
mapfile -t sortie_ops < <(printf '%s\n' "${deploy_ops[@]}"; golden_box 200x46+14+166 172x30+24+82)
# The campaign screens' background picture, drawn in the middle behind the card screens, is one of
# several chosen anew each time the screens are built: its square is blacked out there.
mapfile -t card_ops < <(golden_box 200x210+348+231)
# The SAVE and LOAD screens' file lists: a saved file's row also says when it was saved (its date
# and time are blacked out): mission 2's SAVE screen shows slot 0's row, the LOAD screen slot 0's and
# slot 1's.
mapfile -t save2_ops < <(golden_box 200x210+348+231 660x50+236+200)
mapfile -t load_ops < <(golden_box 200x210+348+231 660x50+236+200 660x50+236+328)
# The results screen's letters over the darkened scene, which the end camera shows from wherever the
# fight ended: every channel under 55 % is made black (the scene is darker than that, the letters
# brighter), and the mission time's digits, which the moment of the order moves, are blacked out.
# What the mission's random state moves (the members' places as they land, the fight and so its
# score and rank): in the mission's picture the squads' boxes, anywhere in the ground's near part
# below the far road (with the map window there), and the enemy's boxes in the distance; on
# the results screen the scene behind the text (every channel under 80 % black: the text is bright),
# the score column, the rank and the time's digits.
mapfile -t results_ops < <(printf '%s\n' -black-threshold 80%; golden_box 230x36+632+404 200x220+600+170 360x130+280+440)
mapfile -t mission_ops < <(golden_box 896x262+0+410 80x40+420+272)
# The pause menu over the darkened mission: everything but the menu's panel, which reaches below its
# items for the prompt of QUIT and RESTART (the mission behind it, where the members' places follow
# the mission's random state) is blacked out.
mapfile -t pause_ops < <(golden_box 896x150+0+0 896x282+0+390 332x240+0+150 386x240+510+150)
# The pause menu's OPTIONS over the paused mission, which shows through the screen's dark band (and
# faintly, under the fuzz, through the row boxes): everything but the heading and the six row boxes
# is blacked out, as the mission behind, where the members' places follow the mission's random
# state: above the heading and beside it, the sky, the strips left and right of the boxes, the gaps
# between them and what lies below the last.
mapfile -t pause_options_ops < <(golden_box 896x30+0+0 80x34+0+30 616x34+280+30 896x104+0+64 112x392+0+168 \
                                            112x392+784+168 672x17+112+221 672x17+112+288 672x17+112+356 \
                                            672x17+112+423 672x17+112+491 896x113+0+559)
mapfile -t mission_soft_ops < <(golden_box 896x262+0+410 80x40+420+272)
# The training's programs: the same as the mission's.
training_ops=("${mission_ops[@]}")
# The opening: the squads' boxes where they land beside the compass rose's cross, the enemy's at
# its far end (their members' places follow the mission's random state) and the map window's
# square.
mapfile -t opening_ops < <(golden_box 160x120+400+440 80x60+340+320 70x70+712+500)
# The restarted mission's short opening, the camera behind the leader: as the mission's picture, the
# ground's near part with the squads' boxes and the map window, and the enemy's boxes in the distance.
mapfile -t restart_opening_ops < <(golden_box 896x290+0+382 100x40+390+275)

# deployment_road: from the deployment menu (cursor on SORTIE) through TEAM SETUP and ROUTE SETUP
# and back, then SORTIE, YES, into the first mission; Escape there opens the quit prompt and
# QUIT TO DESKTOP ends the program (quit_asked). The menu's items are a column: the d-pad (Page Up
# and Page Down) moves the cursor, cross (Z) chooses, triangle (V) takes a screen's cursor to its
# way out.
quit_asked=0
# step KEY...: a d-pad step, held for 0.12 s: a menu repeats a held direction after about 20 ticks
# (a third of a second), which a slow key release would reach.
step() { press_hold=0.12 press "$@"; }
# count_lines_prefix PREFIX: how many lines the game has printed that start with PREFIX.
count_lines_prefix() { tr -d '\r' <"$work/$run_name.out.raw" | grep -cF -- "$1" ; }
# has_line PREFIX: whether the game has printed a line starting with PREFIX.
has_line() { tr -d '\r' <"$work/$run_name.out.raw" | grep -qF -- "$1"; }
# count_lines LINE: how many times the game has printed LINE.
count_lines() { count_output_lines "$work/$run_name.out.raw" "$1"; }

# wait_count LINE N: waits (up to 60 s) until the game has printed LINE N times.
wait_count() {
  local until=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$until" ]; do
    [ "$(count_lines "$1")" -ge "$2" ] && { note "$1 (${2}x)"; return 0; }
    game_running "$pid" || break
    sleep 0.2
  done
  fail "no line $2 times: $1"
  return 1
}

# mission_tick: the game tick of the movement log's last line (MR_M22I_MOVELOG: one line a mission
# tick), empty before the mission's first.
mission_tick() {
  tr -d '\r' <"$work/$run_name.out.raw" | awk '$1 == "movelog" { t = substr($2, 2) } END { print t }'
}
# first_mission_tick: the game tick of the movement log's first line.
first_mission_tick() {
  tr -d '\r' <"$work/$run_name.out.raw" | awk '$1 == "movelog" { print substr($2, 2); exit }'
}
# wait_ticks N: waits until the mission has run N ticks past its first (up to 60 s), so that a key
# falls at the same point of the mission however fast the machine runs it.
wait_ticks() {
  local first="" now until=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$until" ]; do
    [ -n "$first" ] || first=$(first_mission_tick)
    now=$(mission_tick)
    [ -n "$first" ] && [ -n "$now" ] && [ "$now" -ge $((first + $1)) ] && return 0
    game_running "$pid" || break
    sleep 0.2
  done
  fail "the mission did not run $1 ticks"
  return 1
}

# last_move: the movement log's last line (one a mission tick: the focused unit, its state and
# place); move_field N: its field N (3 the unit "uN", 5 the state "0xS.s", 15 and 16 "(x," and "z)").
last_move() { tr -d '\r' <"$work/$run_name.out.raw" | grep '^movelog ' | tail -n 1; }
move_field() { last_move | awk -v n="$1" '{ print $n }'; }
# wait_move N VALUE: waits (up to 10 s) until field N of the movement log's last line reads VALUE.
wait_move() {
  local until=$((SECONDS + 10))
  while [ "$SECONDS" -lt "$until" ]; do
    [ "$(move_field "$1")" = "$2" ] && { note "movement log: $2"; return 0; }
    game_running "$pid" || break
    sleep 0.1
  done
  fail "the movement log's field $1 never read $2 (last: $(last_move))"
  return 1
}
# hold_keys SECONDS KEY...: holds the keys together (a stick pushed with a button held).
hold_keys() {
  local d seconds=$1
  shift
  focus_game_window || { fail "no game window to press keys in"; return 1; }
  d=$(wine_display)
  for key in "$@"; do DISPLAY=$d xdotool keydown "$key"; done
  sleep "$seconds"
  for key in "$@"; do DISPLAY=$d xdotool keyup "$key"; done
}

# hands_on: play's first seconds by the player's own hands (the fixture's controls, tests/support/
# campaign_stage.hpp). START (Enter) opens the pause menu and closes it again; R2 (E) takes the
# camera to the second squad's leader (unit 3 in the movement log) and L2 (Q) back to the first's
# (unit 0); the camera looks east, at the enemy: the left stick pushed up (W) walks the leader
# toward it with R1 (J) held, which locks on to the enemy's leader the moment it comes into the
# squad's sight and fires (the movement log's state 0x39, the fire stance, of the leader it walks:
# without R1 the leader walks on and never fires, and some four seconds later the camera goes to a
# member of the squad, which its own AI brings into the fire stance), bringing the leader down: the
# mission is cleared.
hands_on() {
  press Return
  if [ "$renderer" = d3d11 ]; then
    look 11c-pause-menu pause-menu "$golden_budget" "${pause_ops[@]}"
  else
    sleep 1
  fi
  press Return
  if [ "$renderer" = d3d11 ]; then
    changed 11d-play-again pause-menu "${pause_ops[@]}"
  fi
  press e
  wait_move 3 u3 || return 1
  sleep 1
  press q
  wait_move 3 u0 || return 1
  sleep 1
  local x0 x1 leader
  x0=$(move_field 15 | tr -d '(,')
  leader=$(move_field 3)
  focus_game_window || return 1
  local d until=$((SECONDS + 8)) shot="" from
  d=$(wine_display)
  from=$(mission_tick)
  DISPLAY=$d xdotool keydown w j
  while [ "$SECONDS" -lt "$until" ]; do
    # The fire stance lasts a few ticks: every line since the keys went down is read, for the leader
    # the stick walks.
    shot=$(tr -d '\r' <"$work/$run_name.out.raw" |
      awk -v from="$from" -v unit="$leader" \
        '$1 == "movelog" && substr($2, 2) + 0 > from + 0 && $3 == unit && $5 ~ /^0x39\./ { print substr($2, 2); exit }')
    [ -n "$shot" ] && break
    game_running "$pid" || break
    sleep 0.2
  done
  DISPLAY=$d xdotool keyup w j
  x1=$(move_field 15 | tr -d '(,')
  note "walked from x $x0 to $x1"
  awk -v a="$x0" -v b="$x1" 'BEGIN { exit !(b - a > 30) }' || fail "the leader did not walk east (x $x0 to $x1)"
  [ -n "$shot" ] ||
    { fail "no shot: the movement log never showed the leader $leader in the fire stance (last: $(last_move))"; return 1; }
  note "the shot at mission tick $shot"
}

# held_look TICK N SHOT [GOLDEN OP...]: waits (up to 60 s) until the game has held a mission at
# its tick TICK for the N-th time (its line follows the held tick's frame), takes the picture SHOT
# (look, compared with GOLDEN when one is named), and lets the game go on with a key that is no
# button of the pad (Shift).
held_look() {
  local line="hold: mission tick $1 " n=$2 until=$((SECONDS + 60)) shot=$3
  shift 3
  while [ "$(tr -d '\r' <"$work/$run_name.out.raw" | grep -c "^$line")" -lt "$n" ]; do
    game_running "$pid" && [ "$SECONDS" -lt "$until" ] || { fail "no hold at mission tick ${line#hold: mission tick } ($n)"; return 1; }
    sleep 0.2
  done
  note "held at mission tick ${line#hold: mission tick }($n)"
  if [ $# -ge 1 ]; then
    local name=$1
    shift
    look "$shot" "$name" "$golden_budget" "$@"
  else
    look "$shot"
  fi
  press Shift_L
}

# training_road: the training taken (cross on the offer's first item). Its first program, on the
# training stage with the campaign's team, frames the leader with a shrinking box until the left
# stick has walked it (pulled down, S: back, away from its members) and it stands again; the
# second frames the enemy's leader until fire (R1, J). Each is pictured at its tick 60's hold,
# ends cleared, and the campaign goes on at mission 2's briefing.
training_road() {
  local begun='game: mission started: stage 41, 27 units' x0 x1 d until released=0
  press_until 'game: campaign: training offer answered 1 (FUN_001235a0)' z || return 1
  wait_line "$begun" || return 1
  held_look 60 2 12b-training-walk training-walk "${training_ops[@]}" || return 1
  x0=$(move_field 15 | tr -d '(,')
  focus_game_window || return 1
  d=$(wine_display)
  DISPLAY=$d xdotool keydown s
  until=$((SECONDS + 20))
  while [ "$SECONDS" -lt "$until" ]; do
    x1=$(move_field 15 | tr -d '(,')
    awk -v a="$x0" -v b="$x1" 'BEGIN { exit !(a - b > 20) }' && break
    # A hold at tick 360 on the way: another key goes on (the stick stays pushed).
    [ "$(count_lines_prefix 'hold: mission tick 360 ')" -ge 2 ] && [ "$released" -eq 0 ] &&
      { DISPLAY=$d xdotool key Shift_L; released=1; }
    game_running "$pid" || break
    sleep 0.1
  done
  DISPLAY=$d xdotool keyup s
  note "the leader walked from x $x0 to $x1"
  wait_line 'game: campaign: program cleared, the next program (state 5)' || return 1
  begun='game: mission started: stage 42, 27 units'
  wait_line "$begun" || return 1
  # Its tick 60's hold is the third (the first mission's, the first program's).
  held_look 60 3 12c-training-fire training-fire "${training_ops[@]}" || return 1
  # Fire (R1, J) counts once the program's box has framed the enemy's leader: J again each second
  # until the program ends (a press also lets go a hold at its tick 360).
  until=$((SECONDS + 60))
  while ! has_line 'game: campaign: program mission over (exit 4), back to the briefing'; do
    press j
    game_running "$pid" && [ "$SECONDS" -lt "$until" ] || break
    sleep 1
  done
  wait_line 'game: campaign: program mission over (exit 4), back to the briefing'
}

# pause_exit N QUESTION LINE KEY...: a way out of the pause menu, from play: the mission held at its
# tick 360 for the N-th time (the first time its picture, as the whole road's; a restarted mission
# has its units on other places) and 60 ticks on, START (Enter) opens the pause menu, the function
# named by the variable detour, when set, runs from there, and the d-pad's KEYs take the cursor on
# to the item; cross (Z) asks, the prompt's YES over NO under the menu's items,
# NO chosen (its picture, the golden QUESTION); up to YES, and cross until the game prints LINE, the
# way out's end (its banner and its fade to black: some eight seconds).
pause_exit() {
  local n=$1 question=$2 line=$3
  shift 3
  if [ "$n" -gt 1 ]; then
    held_look 360 "$n" "10c-play-$n" || return 1
  elif [ "$renderer" = d3d11 ]; then
    held_look 360 "$n" "10c-play-$n" mission "${mission_ops[@]}" || return 1
  else
    held_look 360 "$n" "10c-play-$n" mission_soft "${mission_soft_ops[@]}" || return 1
  fi
  wait_ticks $(($(mission_tick) - $(first_mission_tick) + 60)) || return 1
  press Return
  if [ "$renderer" = d3d11 ]; then
    look "10d-pause-menu-$n" pause-menu "$golden_budget" "${pause_ops[@]}"
  else
    sleep 1
  fi
  # A way to the item through another screen of the menu first (pause_options), when given.
  [ -z "${detour:-}" ] || "$detour" || return 1
  step "$@"
  press z
  if [ "$renderer" = d3d11 ]; then
    look "10e-$question" "$question" "$golden_budget" "${pause_ops[@]}"
  else
    sleep 1
  fi
  step Prior
  # Again only after 30 s without the line: a second cross is seen only once the first was lost.
  press_until_output "$work/$run_name.out.raw" "$pid" "$line" 1 30 press_noted z && { note "$line"; return 0; }
  fail "cross on YES never led to the line: $line"
  return 1
}

# pause_exits_road: the road into the first mission (not the whole road, which goes on to win it)
# opens the pause menu's OPTIONS (pause_options) and leaves the mission by the pause menu's two ways
# out. RESTART (from OPTIONS one step up, else two steps down) boots the mission again in
# place, whose short opening (the long one shows once) has the squads on the ground at its tick 60;
# from play again, QUIT (one step down) ends it, and the campaign goes back to the mission's
# deployment menu, as it first showed.
pause_exits_road() {
  # RESTART, one step up from OPTIONS, where pause_options leaves the cursor.
  detour=pause_options pause_exit 1 restart-question 'game: mission restarted in place (1): retry count 1' Prior ||
    return 1
  if [ "$renderer" = d3d11 ]; then
    held_look 60 2 10f-restart-opening restart-opening "${restart_opening_ops[@]}" || return 1
  else
    held_look 60 2 10f-restart-opening || return 1
  fi
  pause_exit 2 quit-question 'game: mission stats: ROUND 1 MISSION 1: RETIRED' Next || return 1
  wait_count "$deployment_line" 2 || return 1
  if [ "$renderer" = d3d11 ]; then
    ready 10g-quit-deployment-menu deployment-menu 2 "${deploy_ops[@]}"
  else
    sleep 1
  fi
}

# mission_road: the first mission. Its opening (the drop-in, the story camera, the first radio line,
# the start banner) runs about 340 ticks; play's first seconds are the player's (hands_on), whose
# shot brings the enemy's leader down.
# Cross (Z) then steps the cleared sequence and the results screen, whose summary waits for it, to
# the exit and the campaign's next mission. There the training offer is declined (down, cross); the
# briefing's menu leads, by its first item and the title card, to mission 2's deployment menu,
# whose SAVE writes slot 1 (the file list's second row, cross, yes), and OK goes back to it.
mission_road() {
  local until
  # Play has begun, the squads hold: the mission's picture, on either render path.
  if [ "$renderer" = soft ]; then
    held_look 360 1 11-mission mission_soft "${mission_soft_ops[@]}" || return 1
  else
    held_look 360 1 11-mission mission "${mission_ops[@]}" || return 1
  fi
  wait_ticks 420 || return 1
  hands_on || return 1
  # The target down, the cleared sequence; the results screen's pages run through to its summary,
  # which waits for cross (the software path draws the 3D scene only).
  wait_ticks $(($(mission_tick) - $(first_mission_tick) + 440)) || return 1
  if [ "$renderer" = d3d11 ]; then
    look 11b-results results "$golden_budget" "${results_ops[@]}"
  else
    look 11b-results
  fi
  # Cross confirms the summary and the mission fades out to its exit. Cross is pressed again only
  # after 6 s without the exit: a press sent before the exit is seen lands on the screen after it,
  # the training offer, whose first item (take the training) it would choose.
  local press_count=0 wait_until
  until=$((SECONDS + 60))
  while ! has_line 'game: mission exit 4 at game frame' && [ "$SECONDS" -lt "$until" ]; do
    game_running "$pid" || break
    press z
    press_count=$((press_count + 1))
    wait_until=$((SECONDS + 6))
    while ! has_line 'game: mission exit 4 at game frame' && [ "$SECONDS" -lt "$wait_until" ]; do
      game_running "$pid" || break
      sleep 0.2
    done
  done
  has_line 'game: mission exit 4 at game frame' || { fail "no mission exit after the cleared sequence"; return 1; }
  note "mission exit after $press_count presses of cross"
  wait_line 'game: mission stats: ROUND 1 MISSION 1: MISSION CLEARED' || return 1
  wait_line 'game: campaign: mission 1 done, next mission 2' || return 1
  wait_session 'campaign menus, round 1 mission 2' || return 1
  wait_line 'game: campaign: training offer for mission 2 (FUN_00123538)' || return 1
  # The offer asks with two items, the first (take the training) chosen. Direct3D 11 takes the
  # training (cross); the software path declines it (down to the second item, cross).
  if [ "$renderer" = d3d11 ]; then
    ready 12-training-offer training-offer 3
    training_road || return 1
  else
    sleep 3
    look 12-training-offer
    step Next
    sleep 1
    press_until 'game: campaign: training offer answered 2 (FUN_001235a0)' z || return 1
  fi
  # The briefing of mission 2: its situation scene, then its menu, whose first item (the cursor's)
  # shows the title card "MISSION 2"; cross there leads to the mission's deployment.
  wait_count 'game: briefing: situation scene (FUN_001bd778) done' 2 || return 1
  press_until_count 'game: briefing: title card done (FUN_001bc400)' 2 z || return 1
  wait_session 'campaign menus, round 1 mission 2' || return 1
  wait_count "$deployment_line" 2 || return 1
  ready 12-deployment-menu-2 deployment-menu-2 2 "${deploy_ops[@]}"
  # SAVE, six items down; cross opens the save screen's file list, its cursor on the first row.
  step Next Next Next Next Next Next
  ready 13-deployment-menu-save deployment-menu-save 1 "${deploy_ops[@]}"
  press z
  # Slot 0, saved at mission 1's deployment, is still in use across the mission: its row shows
  # "MISSION 01", and cross on it asks whether to overwrite it; triangle answers no.
  ready 14-save-screen save-screen-2 2 "${save2_ops[@]}"
  press_until_output "$work/$run_name.out.raw" "$pid" 'game: save screen: slot 0 (in use: overwrite?)' 1 1 \
    first_save_press || { fail "mission 2's save screen found slot 0 empty: the first save was lost"; return 1; }
  note 'game: save screen: slot 0 (in use: overwrite?)'
  sleep 1.5
  press v
  ready 14b-save-screen-again save-screen-2 1 "${save2_ops[@]}"
  # The second row, slot 1 (the screen answers); its question, yes; the report, OK: the deployment
  # menu again.
  step Next
  answered 15-save-screen-slot-1 save-screen-2 1 "${save2_ops[@]}"
  press_until 'game: save screen: slot 1 (empty: save?)' z || return 1
  ready 16-save-question save-question 1 "${card_ops[@]}"
  press_until 'game: save screen: slot 1 written' z || return 1
  ready 17-saved saved 1 "${card_ops[@]}"
  press z
  ready 18-deployment-menu-again deployment-menu-save 2 "${deploy_ops[@]}" "${routed_ops[@]}"
  options_road
}

# topics_road: the whole road's other deployment screens, from ROUTE SETUP on the menu: INFORMATION
# and ADVICE, the next two items, each its topic rows; triangle takes the cursor to BACK and cross
# leaves.
topics_road() {
  step Next
  press z
  ready 9d-information information 2 "${topic_ops[@]}"
  press v z
  menu_again 9d2-menu-after-information deployment-menu-information 1.5 "${routed_ops[@]}"
  step Next
  press z
  ready 9e-advice advice 2 "${topic_ops[@]}"
  press v z
  menu_again 9e2-menu-after-advice deployment-menu-advice 1.5 "${routed_ops[@]}"
}

# first_save_press: cross on mission 2's save screen, unless the screen has already answered that
# slot 0 is empty (a second "slot 0 (empty: save?)"): another cross would say yes and write over it.
first_save_press() {
  [ "$(count_lines 'game: save screen: slot 0 (empty: save?)')" -le 1 ] && press_noted z
  return 0
}

# first_save_road: from ADVICE on mission 1's deployment menu, the next item, SAVE: its file list
# opens on the first row, slot 0, every row "NO DATA"; cross, its question, yes; the report, OK:
# the deployment menu again, the cursor on SAVE.
first_save_road() {
  step Next
  press z
  ready 9f-save-screen save-screen 2 "${card_ops[@]}"
  press_until 'game: save screen: slot 0 (empty: save?)' z || return 1
  ready 9g-save-question save-question 1 "${card_ops[@]}"
  press_until 'game: save screen: slot 0 written' z || return 1
  ready 9h-saved saved 1 "${card_ops[@]}"
  press z
  sleep 2
}

# options_road: from SAVE on mission 2's deployment menu, the next item, OPTIONS: the game's
# options, where SOUND (down) is switched to STEREO (right); triangle takes the cursor to EXIT and
# cross asks whether the changed settings are saved, YES over NO: down to NO, cross, the deployment
# menu again.
options_road() {
  step Next
  press_until 'game: options screen opened (FUN_001d67b8)' z || return 1
  ready 19-options options 2
  step Next
  answered 19b-options-sound options 1
  step End
  press v
  press z
  ready 19c-options-save-question options-save-question 1
  step Next
  answered 19d-options-no options-save-question 1
  press_until 'game: options screen: the changed settings are not saved' z || return 1
  wait_line 'game: options screen closed (FUN_001d67b8)' || return 1
  ready 19e-deployment-menu-options deployment-menu-options 3 "${deploy_ops[@]}" "${routed_ops[@]}"
}

# menu_again SHOT GOLDEN SECONDS [OP...]: the deployment menu back from a screen it opened, its
# cursor on that screen's item: on Direct3D 11 once its fade-in is over it is the golden picture
# GOLDEN (with the operations OP), every item, frame and the cursor in its own colours (the
# fixture's TEAM SETUP once turned the palettes of the menu's items); the software path, whose
# front end is black, waits SECONDS and compares the screen with its black title.
menu_again() {
  local shot=$1 name=$2 seconds=$3
  shift 3
  if [ "$renderer" = d3d11 ]; then
    ready "$shot" "$name" "$seconds" "$@"
  else
    sleep "$seconds"
    look "$shot" soft-title "$golden_budget"
  fi
}
# The menu back from ROUTE SETUP and the screens after it: the route on its map pulses while a
# screen draws the map with a squad chosen and stands still in the menu, so its brightness follows
# how long those screens were open: the route's line and markers are blacked out.
mapfile -t routed_ops < <(golden_box 170x26+438+348)

# sortie_try: one try at SORTIE from wherever the deployment menu stands: triangle takes the menu's
# cursor to SORTIE (or closes SORTIE's question), cross opens the question on NO, up to YES, cross.
# A key the menu was not yet taking is lost; the next try starts again from triangle.
sortie_try() {
  press v
  press z
  sleep 0.5
  step Prior
  press z
  note "SORTIE tried"
}

# vibration_road: the road into the mission (not the whole road), from ROUTE SETUP on mission 1's
# deployment menu: down to OPTIONS; cross on VIBRATION turns it on (the mission's OPTIONS shows it);
# triangle takes the cursor to EXIT and cross asks whether to save the changed settings: down to
# NO, cross (the change stays in effect unsaved); the deployment menu again, its cursor on OPTIONS;
# down past BACK to SORTIE (the menu's cursor wraps).
vibration_road() {
  cursor_to 9h2-menu-on-options deployment-menu-options-1 Next "${deploy_ops[@]}" "${routed_ops[@]}"
  press_until 'game: options screen opened (FUN_001d67b8)' z || return 1
  ready 9i-options options 2
  press z
  answered 9j-options-vibration-on options 1
  press v
  press z
  ready 9k-options-save-question options-save-question 1
  step Next
  answered 9l-options-no options-save-question 1
  press_until 'game: options screen: the changed settings are not saved' z || return 1
  wait_line 'game: options screen closed (FUN_001d67b8)' || return 1
  ready 9m-menu-after-options deployment-menu-options-1 3 "${deploy_ops[@]}" "${routed_ops[@]}"
  cursor_to 9n-menu-on-sortie deployment-menu Next "${deploy_ops[@]}" "${routed_ops[@]}"
}

# A loaded machine's game loop can miss a key pressed between two of its passes, or see one held
# long enough to repeat: the road's new steps in the deployment menu and the pause menu are driven
# by pictures of what each key did.
#
# cursor_to SHOT GOLDEN KEY [OP...]: steps the d-pad KEY (a cursor on a list that wraps) until the
# screenshot SHOT matches GOLDEN (with the operations OP): again after 3 s without it, as a lost
# step or one too many both come round again; at most twelve steps (one while GOLDEN is still to
# be made), then look gives the verdict.
cursor_to() {
  local shot=$1 name=$2 key=$3 tries=12
  shift 3
  # A new step, without its picture yet: one step, and look keeps the candidate.
  [ -f "$golden/$name.png" ] || tries=1
  for _ in $(seq 1 "$tries"); do
    step "$key"
    matches_within 3 "$shots/$shot.png" "$name" "$@" && break
    note "$key: not yet $name"
  done
  look "$shot" "$name" "$golden_budget" "$@"
}

# press_answered KEY SHOT GOLDEN PREVIOUS PREVIOUS_OPS [OP...]: presses KEY until the screenshot
# SHOT matches GOLDEN (with the operations OP): again after 6 s without it, but only while the
# screen is still the golden PREVIOUS (with the operations in the array named PREVIOUS_OPS), where
# the key was lost: a key the screen took is never pressed twice. At most five presses; then look
# gives the verdict.
press_answered() {
  local key=$1 shot=$2 name=$3 previous=$4 count
  local -n previous_ops=$5
  shift 5
  for _ in 1 2 3 4 5; do
    press "$key"
    matches_within 6 "$shots/$shot.png" "$name" "$@" && break
    count=$(golden_differing "$shots/$shot.png[$picture_area]" "$golden/$previous.png" "$MR_GOLDEN_FUZZ" \
              "${previous_ops[@]}") && [ "$count" -le "$golden_budget" ] || break
    note "$key lost: pressed again"
  done
  look "$shot" "$name" "$golden_budget" "$@"
}

# pause_options: on the road into the mission, from the pause menu (its cursor on RESUME): up, which
# wraps to OPTIONS, cross: the game's OPTIONS over the paused mission, its rows' names and values
# over their boxes, VIBRATION ON as the deployment's OPTIONS left it; cross turns it OFF; up, which
# wraps to EXIT, and cross leave, back to the pause menu, its cursor on OPTIONS.
pause_options() {
  cursor_to 10d1-pause-menu-options pause-menu-options Prior "${pause_ops[@]}"
  press_answered z 10d2-pause-options pause-options pause-menu-options pause_ops "${pause_options_ops[@]}"
  press_answered z 10d3-pause-options-off pause-options-off pause-options pause_options_ops "${pause_options_ops[@]}"
  cursor_to 10d4-pause-options-exit pause-options-exit Prior "${pause_options_ops[@]}"
  press_answered z 10d5-pause-menu-again pause-menu-options pause-options-exit pause_options_ops "${pause_ops[@]}"
}

# menu_screens_road: from SORTIE on mission 1's deployment menu, the screens it opens, and back to
# SORTIE with its question open, YES chosen.
menu_screens_road() {
  if [ "$whole" -eq 1 ]; then
    # BRIEFING, the next item: the deployment's briefing scene (the fixture's panel, which waits
    # for cross), and the menu again; TEAM SETUP is the next item.
    step Next
    press z
    wait_line 'game: deployment: briefing scene (FUN_001b9a40, brifng) started' || return 1
    look 7b-briefing-scene
    press_awaited 'game: deployment: briefing scene (FUN_001b9a40) done' z || return 1
    menu_again 7c-menu-after-briefing deployment-menu-briefing 1.5
    step Next
  else
    step Next Next
  fi
  # TEAM SETUP, two items below SORTIE; it prints no line of its own: its pilot page, the chosen
  # slot's loadout card beside the pilot list.
  press z
  ready 8-team-setup team-setup 2 "${team_ops[@]}"
  if [ "$whole" -eq 1 ]; then
    # Right (End): the slot's loadout page; triangle back to the pilot page.
    step End
    ready 8b-team-setup-loadout team-setup-loadout 1 "${loadout_ops[@]}"
    press v
    answered 8c-team-setup-again team-setup-loadout 1 "${loadout_ops[@]}"
  fi
  # Triangle takes the cursor to BACK, whose page shows the team; cross leaves.
  press v z
  menu_again 8d-menu-after-team-setup deployment-menu-team 1.5
  # ROUTE SETUP, the next item: its order menu over the stage's map with the squads' routes.
  step Next
  press_until 'game: ROUTE SETUP: opened (FUN_001bcc18: map variant 1, 30 Hz, the order menus FUN_001f59c0)' z ||
    return 1
  ready 9-route-setup route-setup 2 "${route_ops[@]}"
  if [ "$whole" -eq 1 ]; then
    # Cross on RESET: its question, YES over NO (the cursor's); cross answers NO.
    press z
    ready 9b-route-setup-question route-setup-question 1 "${route_question_ops[@]}"
    press z
    answered 9c-route-setup-again route-setup-question 1 "${route_question_ops[@]}"
  fi
  press v
  press_until 'game: ROUTE SETUP: closed (the routes into the save, FUN_00170988)' z || return 1
  if [ "$whole" -eq 1 ]; then
    menu_again 9c2-menu-after-route-setup deployment-menu-route 1 "${routed_ops[@]}"
  else
    sleep 1
  fi
  if [ "$whole" -eq 1 ]; then
    topics_road || return 1
    first_save_road || return 1
    # From SAVE, six items up: SORTIE.
    step Prior Prior Prior Prior Prior Prior
  else
    # OPTIONS (VIBRATION on), then SORTIE.
    vibration_road || return 1
  fi
  # SORTIE's question opens on NO: up to YES.
  press z
  ready 10-sortie-question sortie-question 1 "${sortie_ops[@]}"
  step Prior
}

deployment_road() {
  if [ "$renderer" = d3d11 ] || [ "$whole" -eq 1 ]; then
    menu_screens_road || return 1
    press_until 'game: deployment menu: SORTIE confirmed' z || return 1
  else
    # The software path shows nothing of the front end, so no picture tells when a screen takes
    # keys, and a key sent before is lost: its plain road, which is there for the mission's 3D
    # scene, goes straight to SORTIE in tries that each start from a known place (the Direct3D 11
    # road opens the menu's screens).
    press_until_output "$work/$run_name.out.raw" "$pid" 'game: deployment menu: SORTIE confirmed' 1 2 sortie_try ||
      { fail "SORTIE never confirmed in 10 tries"; return 1; }
  fi
  wait_line 'game: deployment accepted: stage 5 for mission 1' || return 1
  wait_line 'game: mission started: stage 5, 27 units' || return 1
  wait_session 'round 1 mission 1 \(stage 5\), in mission' || return 1
  # The opening: the camera high over the ground, the compass rose's cross in the middle.
  if [ "$renderer" = d3d11 ]; then
    held_look 60 1 10b-opening opening "${opening_ops[@]}" || return 1
  else
    held_look 60 1 10b-opening || return 1
  fi
  if [ "$whole" -eq 1 ]; then
    mission_road || return 1
  elif [ "$renderer" = d3d11 ]; then
    pause_exits_road || return 1
  else
    # The software path draws neither the pause menu nor its prompts, so its run of the menu's ways
    # out would check only the game's lines, which the Direct3D 11 road checks with its pictures:
    # its plain road ends at play's picture.
    held_look 360 1 10c-play-1 mission_soft "${mission_soft_ops[@]}" || return 1
  fi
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
    open_main_menu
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
          look 7-deployment-menu deployment-menu "$golden_budget" "${deploy_ops[@]}"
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
# The software path's plain road goes straight to SORTIE, without ROUTE SETUP.
route_lines=('^game: ROUTE SETUP: opened ' '^game: ROUTE SETUP: closed ')
[ "$renderer" = d3d11 ] || [ "$whole" -eq 1 ] || route_lines=()
# The road into the mission on Direct3D 11 turns VIBRATION on at the deployment's OPTIONS.
vibration_lines=()
[ "$renderer" = d3d11 ] && [ "$whole" -eq 0 ] &&
  vibration_lines=('^game: options screen opened \(FUN_001d67b8\)$'
                   '^game: options screen: the changed settings are not saved$'
                   '^game: options screen closed \(FUN_001d67b8\)$')
expected=('^game: boot: UI and sound initialised$'
          "$(line_pattern "$boot_image_line")" '^session [0-9]{2}:[0-9]{2}:[0-9]{2}: title$'
          "$(line_pattern "$title_line")" '^game: title: NEW GAME$'
          '^session [0-9]{2}:[0-9]{2}:[0-9]{2}: campaign menus, round 1 mission 0$' '^game: campaign: new game$'
          '^game: briefing: situation scene \(FUN_001bd778, stuat\) started$'
          '^game: briefing: situation scene \(FUN_001bd778\) done$'
          '^game: briefing: title card done \(FUN_001bc400\)$'
          '^session [0-9]{2}:[0-9]{2}:[0-9]{2}: campaign menus, round 1 mission 1$'
          "$(line_pattern "$deployment_line")"
          "${route_lines[@]}" "${vibration_lines[@]}" '^game: deployment menu: SORTIE confirmed$'
          '^game: deployment accepted: stage 5 for mission 1$'
          '^session [0-9]{2}:[0-9]{2}:[0-9]{2}: round 1 mission 1 \(stage 5\), in mission$'
          '^game: mission started: stage 5, 27 units$')
if [ "$whole" -eq 0 ] && [ "$renderer" = d3d11 ]; then
  expected+=('^game: mission restart at game frame ' '^game: mission started: stage 5, 27 units$'
             '^game: mission restarted in place \(1\): retry count 1$' '^game: mission exit 1 at game frame '
             '^game: mission stats: ROUND 1 MISSION 1: RETIRED$' "$(line_pattern "$deployment_line")")
fi
if [ "$whole" -eq 1 ]; then
  expected+=('^game: mission exit 4 at game frame ' '^game: mission stats: ROUND 1 MISSION 1: MISSION CLEARED$'
             '^session [0-9]{2}:[0-9]{2}:[0-9]{2}: campaign menus, round 1 mission 2$'
             '^game: campaign: mission 1 done, next mission 2$')
  if [ "$renderer" = d3d11 ]; then
    expected+=('^game: campaign: training offer answered 1 \(FUN_001235a0\)$'
               '^game: mission started: stage 41, 27 units$'
               '^game: program mission: restore check: the campaign save is byte-identical to the one swapped out$'
               '^game: campaign: program cleared, the next program \(state 5\)$'
               '^game: mission started: stage 42, 27 units$'
               '^game: program mission: restore check: the campaign save is byte-identical to the one swapped out$'
               '^game: campaign: program mission over \(exit 4\), back to the briefing$')
  else
    expected+=('^game: campaign: training offer answered 2 \(FUN_001235a0\)$')
  fi
  expected+=('^game: save screen: slot 0 \(in use: overwrite\?\)$' '^game: save screen: slot 1 \(empty: save\?\)$'
             '^game: SAVE: slot 1 -> .*MRIDGE_SLOT01.mrsave \(mission 2\)$' '^game: save screen: slot 1 written$')
fi
expected+=('^quit prompt: quit$')
expect_in_order "$work/$run_name.out" "$run_name" "${expected[@]}"
# The whole road's first save, at mission 1's deployment before SORTIE.
[ "$whole" -eq 1 ] &&
  expect_in_order "$work/$run_name.out" "$run_name" '^game: ROUTE SETUP: closed ' \
                  '^game: save screen: slot 0 \(empty: save\?\)$' \
                  '^game: SAVE: slot 0 -> .*MRIDGE_SLOT00.mrsave \(mission 1\)$' '^game: save screen: slot 0 written$' \
                  '^game: deployment menu: SORTIE confirmed$'

# The next start on the same save folder: the title counts both saves and offers LOAD (its cursor
# already on it), LOAD lists slots 0 and 1 and loads slot 0, the first save, and the campaign goes
# on at the briefing of mission 1.
if [ "$whole" -eq 0 ]; then
  :
elif [ "$quit_asked" -eq 1 ] && [ -f "$work/saves/MRIDGE_SLOT00.mrsave" ] && [ -f "$work/saves/MRIDGE_SLOT01.mrsave" ]; then
  first_run=$run_name
  run_name=${first_run}_load
  "$MR_WINE" "$MR_BIN_DIR/mr_view.exe" "$work/game" --game --settings "$work/$first_run.ini" --save-dir "$work/saves" \
    --no-audio "${renderer_options[@]}" >"$work/$run_name.out.raw" 2>"$work/$run_name.err.raw" &
  pid=$!
  if info=$(wait_game_window "$pid") && read -r w h x y <<<"$info" &&
     wait_line 'game: title: screen built (3 menu items, 2 saves)' && wait_session title; then
    sleep 1
    press Return
    sleep 1
    # The main menu's cursor starts on LOAD (there are saves): cross, the file list, its cursor on
    # the first row, slot 0; its question, yes; the report, OK: the campaign goes on.
    if press_until 'game: title: LOAD chosen' z; then
      ready 21-load-screen load-screen 2 "${load_ops[@]}" &&
        press_until 'game: load screen: slot 0 (load?)' z && ready 23-load-question load-question 1 "${card_ops[@]}" &&
        press_until 'game: load screen: slot 0 loaded' z &&
        press_until 'game: campaign: continue -> briefing of mission 1' z &&
        wait_session 'campaign menus, round 1 mission 1'
    fi
  else
    fail "the second start did not reach the title with its save"
  fi
  close_game "$pid"
  rc=$?
  [ "$rc" -eq 124 ] || pid=""
  [ "$rc" -eq 0 ] || fail "exit code $rc of the second start, expected 0"
  tr -d '\r' <"$work/$run_name.out.raw" >"$work/$run_name.out"
  tr -d '\r' <"$work/$run_name.err.raw" >"$work/$run_name.err"
  grep -q 'crash' "$work/$run_name.err" && fail "the game reported a crash on its second start"
  expect_in_order "$work/$run_name.out" "$run_name" '^game: native saves: system file read from .* \(2 saves\)$' \
                  '^game: title: screen built \(3 menu items, 2 saves\)$' \
                  '^game: title: LOAD chosen$' '^game: LOAD: slot 0 \(mission 1, cycle 0\)$' \
                  '^game: load screen: slot 0 loaded$' \
                  '^session [0-9]{2}:[0-9]{2}:[0-9]{2}: campaign menus, round 1 mission 1$'
  run_name=$first_run
elif [ "$quit_asked" -eq 1 ]; then
  fail "no saves in slots 0 and 1 after the first start"
fi
if [ "$failures" -ne 0 ]; then
  echo "--- standard output"; cat "$work/$run_name.out" "$work/${run_name}_load.out" 2>/dev/null
  echo "--- standard error"; cat "$work/$run_name.err" "$work/${run_name}_load.err" 2>/dev/null
fi
note "the $run_name road's end"
[ "$failures" -eq 0 ] && rm -rf "$work"
exit $((failures > 0))
