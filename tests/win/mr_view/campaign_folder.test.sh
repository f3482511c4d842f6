#!/usr/bin/env bash
# The real mr_view.exe under Wine on the campaign fixture that `mr_fixture campaign-folder` writes,
# played with the keyboard through its window (xdotool), Direct3D 11: the boot image (a lettered
# landscape) and the title (its letters over a checker) show, and the road goes on with the keys a
# player presses: Enter (START) at the prompt, Z (cross) on NEW GAME, into the campaign's
# briefing (its situation scene and the first mission's title card) and, with Z again, into the
# first mission's deployment screen and its menu, where SORTIE finds no team: the road ends there
# today. At each step the script checks the program's lines and takes a screenshot; the
# screenshots are kept in $MR_TEST_TMP/artefacts/mr_view_campaign_folder for a person to look at.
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
work="$MR_TEST_TMP/mr_view_campaign_folder"
shots="$MR_TEST_TMP/artefacts/mr_view_campaign_folder"
rm -rf "$work" "$shots"
mkdir -p "$work" "$shots"
export MR_RANDOMIZER_INI="$work/randomizer.ini"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The boot image is held for 3 s, so that a screenshot finds it between its fades.
"$MR_WINE" "$MR_BIN_DIR/mr_fixture.exe" campaign-folder "$work/game" 3 ||
  { echo "mr_fixture could not write the data"; exit 1; }

readonly boot_image_line='game: boot: image screen usr/ovo/tex/bootimg.tib (FUN_00126668(1))'
readonly title_line='game: title: screen built (2 menu items, 0 saves)'
readonly deployment_line='game: deployment screen: assets built (PAK_TUK_BRF, 18 sprite sets, map window, texts) (FUN_001c84f0 / FUN_001c89c8 / FUN_001c87d0)'
readonly run_name=d3d11

wait_line() {
  wait_output_line "$work/$run_name.out.raw" "$pid" "$1" && return 0
  fail "no line: $1"
  return 1
}

# wait_session TEXT: waits (up to 60 s) for a session line "session HH:MM:SS: TEXT".
wait_session() {
  for _ in $(seq 1 300); do
    tr -d '\r' <"$work/$run_name.out.raw" | grep -qE "^session [0-9]{2}:[0-9]{2}:[0-9]{2}: $1\$" && return 0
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
  for _ in $(seq 1 60); do
    screenshot "$1" && [ "$(pixel "$1" "$2" "$3")" = "$4" ] && return 0
    game_running "$pid" || break
    sleep 0.5
  done
  return 1
}

# press KEY...: holds each key (X key name) for 0.3 s in the focused game window, as a player's
# press lasts several frames, so that the game's pad reading sees it.
press() {
  local d
  focus_game_window || { fail "no game window to press keys in"; return 1; }
  d=$(wine_display)
  for key in "$@"; do
    DISPLAY=$d xdotool keydown "$key"
    sleep 0.3
    DISPLAY=$d xdotool keyup "$key"
    sleep 0.5
  done
}

"$MR_WINE" "$MR_BIN_DIR/mr_view.exe" "$work/game" --game --settings "$work/$run_name.ini" --save-dir "$work/saves" \
  --no-audio >"$work/$run_name.out.raw" 2>"$work/$run_name.err.raw" &
pid=$!
if ! info=$(wait_game_window "$pid"); then
  fail "no window titled $MR_GAME_TITLE"
  kill "$pid" 2>/dev/null
  tr -d '\r' <"$work/$run_name.err.raw"
  exit 1
fi
read -r w h x y <<<"$info"
[ "$w x $h" = "960 x 672" ] || fail "client area $w x $h, expected 960 x 672"

if wait_line "$boot_image_line"; then
  shoot "$shots/1-boot-image.png" 329 234 "50 90 230" || fail "the boot image's sky never showed"
  [ "$(pixel "$shots/1-boot-image.png" 302 336)" = "255 255 255" ] || fail "the boot image's white frame is missing"
fi

if wait_line "$title_line" && wait_session title; then
  shoot "$shots/2-title.png" 362 93 "240 220 40" || fail "the title's yellow letters never showed"
  [ "$(pixel "$shots/2-title.png" 362 111)" != "240 220 40" ] || fail "the title's C is filled in"

  # START at the prompt opens the main menu; Z (cross) chooses NEW GAME, the first item.
  press Return
  sleep 2
  screenshot "$shots/3-main-menu.png"
  press z
  if wait_line 'game: title: NEW GAME' && wait_line 'game: campaign: new game' &&
     wait_session 'campaign menus, round 1 mission 0'; then
    # The briefing: its situation scene plays and closes by itself, then the title card of the
    # first mission shows until cross.
    wait_line 'game: briefing: situation scene (FUN_001bd778, stuat) started' && screenshot "$shots/4-situation.png"
    if wait_line 'game: briefing: situation scene (FUN_001bd778) done'; then
      # The card's backdrop: its cyan frame's top edge.
      shoot "$shots/5-title-card.png" 480 220 "40 210 220" || fail "the title card's backdrop never showed"
      # "MISSION 1" fades in over it.
      sleep 5
      screenshot "$shots/6-title-card-later.png"
      # Cross accepts the mission: the deployment sets up the first mission's stage and builds its
      # screen.
      press z
      if wait_line 'game: briefing: title card done (FUN_001bc400)' &&
         wait_session 'campaign menus, round 1 mission 1' && wait_line "$deployment_line"; then
        sleep 3
        screenshot "$shots/7-deployment-menu.png"
        # SORTIE, the menu's first item: the fixture's stage brings no squads yet (the stage's unit
        # data load is a stand-in), so the menu answers that there is no team.
        press z
        sleep 2
        screenshot "$shots/8-sortie-no-team.png"
      fi
    fi
  fi
fi

close_game "$pid"
rc=$?
tr -d '\r' <"$work/$run_name.out.raw" >"$work/$run_name.out"
tr -d '\r' <"$work/$run_name.err.raw" >"$work/$run_name.err"
[ "$rc" -eq 0 ] || fail "exit code $rc after WM_CLOSE, expected 0"
grep -q '^D3D11 unavailable' "$work/$run_name.err" && fail "the renderer fell back to the software path"
grep -q 'crash' "$work/$run_name.err" && fail "the game reported a crash"
expect_in_order "$work/$run_name.out" "$run_name" '^game: boot: UI and sound initialised$' \
                "$(line_pattern "$boot_image_line")" '^session [0-9]{2}:[0-9]{2}:[0-9]{2}: title$' \
                "$(line_pattern "$title_line")" '^game: title: NEW GAME$' \
                '^session [0-9]{2}:[0-9]{2}:[0-9]{2}: campaign menus, round 1 mission 0$' '^game: campaign: new game$' \
                '^game: briefing: situation scene \(FUN_001bd778, stuat\) started$' \
                '^game: briefing: situation scene \(FUN_001bd778\) done$' \
                '^game: briefing: title card done \(FUN_001bc400\)$' \
                '^session [0-9]{2}:[0-9]{2}:[0-9]{2}: campaign menus, round 1 mission 1$' \
                "$(line_pattern "$deployment_line")"
if [ "$failures" -ne 0 ]; then
  echo "--- standard output"; cat "$work/$run_name.out"
  echo "--- standard error"; cat "$work/$run_name.err"
fi
[ "$failures" -eq 0 ] && rm -rf "$work"
exit $((failures > 0))
