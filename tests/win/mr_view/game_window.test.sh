#!/usr/bin/env bash
# The real mr_view.exe under Wine runs the game's front end on the minimal front end that mr_fixture
# writes: in its 960 x 672 window (Direct3D 11) the boot image shows, the attract movie is answered
# "not played" (Wine has no MPEG-2 video decoder), the title draws its sprites; the messages and
# session lines of boot, logos and title, a display hot key, and exit code 0 on WM_CLOSE. With the
# software path (which draws a mission's 3D only) the picture stays black. Screenshots of the boot
# image and the title are kept in $MR_TEST_TMP/artefacts/mr_view_game_window.
#
# The colours follow from the fixture's texture banks: their width and height words carry no
# texture size exponent, so each sprite samples one texel, texel 0, and shows one colour: CLUT entry
# (first image byte AND 15) of its bank, blended by that entry's alpha over what lies below (an alpha
# of 128 or more draws the full colour). The 640 x 448 picture fills 896 x 672 pixels beside two
# black 32-pixel columns: window pixel (32 + 1.4 x, 1.5 y).
#  - Boot image (one bank: image bytes from 0, CLUT bytes from 0 counting by 7): entry 0 =
#    (0, 7, 14) at alpha 21, centred on (320, 224), over black: (0, 1, 2) at window (480, 336).
#  - Title object i shows pack block b = 30 - i at (16 + i, 8 + 2i) (centre), whose image bytes
#    start at b and CLUT bytes at 100 + b, counting by 7: entry b AND 15. Object 2 (block 28,
#    entry 12: (208, 215, 222), alpha 229) over objects 0 and 1 at (16.8, 8.7): (208, 215, 222) at
#    window (56, 13). Object 30 (block 0, entry 0: (100, 107, 114), alpha 121) over object 29
#    (block 1, entry 1: (129, 136, 143), alpha 150) at (46, 67.3): 129 + (100 - 129) x 121 / 128 =
#    101.6, ... = (102, 108, 116) at window (96, 101).
set -u
. "$MR_SOURCE_DIR/tests/wine/lib.sh"
work="$MR_TEST_TMP/mr_view_game_window"
shots="$MR_TEST_TMP/artefacts/mr_view_game_window"
rm -rf "$work" "$shots"
mkdir -p "$work" "$shots"
export MR_RANDOMIZER_INI="$work/randomizer.ini"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The boot image is held for 3 s, so that a screenshot finds it between its fades.
"$MR_WINE" "$MR_BIN_DIR/mr_fixture.exe" front-end-folder "$work/game" 3 ||
  { echo "mr_fixture could not write the data"; exit 1; }

readonly boot_image_line='game: boot: image screen usr/ovo/tex/bootimg.tib (FUN_00126668(1))'
readonly title_line='game: title: screen built (2 menu items, 0 saves)'

# expect_colour NAME PNG X Y R G B [TOLERANCE]: the pixel within TOLERANCE (2 unless given) of each
# channel.
expect_colour() {
  local name=$1 png=$2 x=$3 y=$4 r=$5 g=$6 b=$7 t=${8:-2} got pr pg pb
  got=$(pixel "$png" "$x" "$y")
  read -r pr pg pb <<<"$got"
  if [ -z "${pb:-}" ] || [ $((pr > r ? pr - r : r - pr)) -gt "$t" ] || [ $((pg > g ? pg - g : g - pg)) -gt "$t" ] ||
     [ $((pb > b ? pb - b : b - pb)) -gt "$t" ]; then
    fail "$name: pixel ($x, $y) is ($got), expected ($r $g $b)"
  fi
}
# expect_letterbox NAME PNG: the columns beside the 4:3 picture are black.
expect_letterbox() {
  for at in "0 336" "31 336" "928 336" "959 336" "15 0" "944 671"; do
    expect_colour "$1 letterbox" "$2" ${at% *} ${at#* } 0 0 0 0
  done
}

# wait_line NAME PID LINE: waits (up to 60 s) until the game's standard output holds the line;
# fails at once when the game ends or stops on an error.
wait_line() {
  wait_output_line "$work/$1.out.raw" "$2" "$3" && return 0
  fail "$1: no line: $3"
  return 1
}

# shoot NAME SHOT W H X Y X0 Y0 RGB: screenshots of the client area into SHOT, taken again for up to
# 30 s (Wine's Direct3D draws through software OpenGL, slow on a busy machine) until pixel (X0, Y0)
# is exactly RGB ("R G B"); returns 1 when it never was.
shoot() {
  local name=$1 shot=$2 w=$3 h=$4 x=$5 y=$6 x0=$7 y0=$8 rgb=$9
  for _ in $(seq 1 60); do
    DISPLAY=$(wine_display) import -window root -crop "${w}x${h}+${x}+${y}" +repage "$shot" &&
      [ "$(pixel "$shot" "$x0" "$y0")" = "$rgb" ] && return 0
    game_running "$pid" || break
    sleep 0.5
  done
  return 1
}

# run_game NAME ARGS...: starts the game on the data, checks its window, its pictures (Direct3D 11
# unless ARGS hold --soft), presses F7, closes it and checks the exit code and its lines.
run_game() {
  local name=$1 info w h x y rc soft=0
  shift
  case " $* " in *" --soft "*) soft=1 ;; esac
  local settings="$work/$name.ini"
  "$MR_WINE" "$MR_BIN_DIR/mr_view.exe" "$work/game" --game --settings "$settings" --save-dir "$work/saves_$name" "$@" \
    >"$work/$name.out.raw" 2>"$work/$name.err.raw" &
  pid=$!
  if ! info=$(wait_game_window "$pid"); then
    fail "$name: no window titled $MR_GAME_TITLE"
    kill "$pid" 2>/dev/null
    tr -d '\r' <"$work/$name.err.raw"
    return
  fi
  read -r w h x y <<<"$info"
  [ "$w x $h" = "960 x 672" ] || fail "$name: client area $w x $h, expected 960 x 672"

  local boot_shot="$shots/$name-boot-image.png" title_shot="$shots/$name-title.png"
  if wait_line "$name" "$pid" "$boot_image_line"; then
    if [ "$soft" -eq 0 ]; then
      shoot "$name" "$boot_shot" "$w" "$h" "$x" "$y" 480 336 "0 1 2" || fail "$name: the boot image never showed"
      if [ -f "$boot_shot" ]; then
        # The boot image exactly, black above and beside it, and the letterbox.
        expect_colour "$name boot image" "$boot_shot" 480 336 0 1 2 0
        expect_colour "$name boot image" "$boot_shot" 482 338 0 1 2 0
        for at in "480 322" "480 350" "466 336" "494 336" "480 100" "200 500"; do
          expect_colour "$name around the boot image" "$boot_shot" ${at% *} ${at#* } 0 0 0 0
        done
        expect_letterbox "$name boot image" "$boot_shot"
      fi
    fi
  fi
  if wait_line "$name" "$pid" "$title_line"; then
    if [ "$soft" -eq 0 ]; then
      shoot "$name" "$title_shot" "$w" "$h" "$x" "$y" 56 13 "208 215 222" || fail "$name: the title's sprites never showed"
    else
      sleep 2
      DISPLAY=$(wine_display) import -window root -crop "${w}x${h}+${x}+${y}" +repage "$title_shot"
    fi
    if [ -f "$title_shot" ]; then
      if [ "$soft" -eq 0 ]; then
        expect_colour "$name title object 2" "$title_shot" 56 13 208 215 222
        expect_colour "$name title object 30 over 29" "$title_shot" 96 101 102 108 116
      else
        for at in "56 13" "96 101"; do expect_colour "$name title (software)" "$title_shot" ${at% *} ${at#* } 0 0 0 0; done
      fi
      # Nothing of the title lies right of x = 60 and below y = 80 in the picture; the boot image is gone.
      for at in "480 336" "900 600" "700 200" "200 500"; do
        expect_colour "$name title, empty part" "$title_shot" ${at% *} ${at#* } 0 0 0 0
      done
      expect_letterbox "$name title" "$title_shot"
    else
      fail "$name: no screenshot of the title"
    fi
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
  # The lines in their order: the boot, the logos' session line, the boot image, the attract movie
  # (entry 0: movie 0) answered, the title's session line and its build.
  local movie_answer='^game: movie: MV0\.PSS not played: no Windows MPEG-2 video decoder is available '
  [ "$soft" -eq 1 ] && movie_answer='^game: movie: MV0\.PSS not played: the software renderer shows no movies$'
  expect_in_order "$work/$name.out" "$name" '^game: boot: UI and sound initialised$' \
                  '^session [0-9]{2}:[0-9]{2}:[0-9]{2}: logos$' "$(line_pattern "$boot_image_line")" \
                  '^game: movie: MV0\.PSS requested \(volume 0x3000, START skips\)$' "$movie_answer" \
                  '^session [0-9]{2}:[0-9]{2}:[0-9]{2}: title$' "$(line_pattern "$title_line")"
  grep -qxF 'draw distance: Extended 2x' "$work/$name.out" || fail "$name: F7 printed no draw distance"
  tr -d '\r' <"$settings" 2>/dev/null | grep -qx 'draw_distance=2' || fail "$name: settings file lacks draw_distance=2"
  grep -q 'crash' "$work/$name.err" && fail "$name: the game reported a crash"
  if [ "$failures" -ne 0 ]; then
    echo "--- $name standard output"; cat "$work/$name.out"
    echo "--- $name standard error"; cat "$work/$name.err"
  fi
}

run_game d3d11
grep -q '^D3D11 unavailable' "$work/d3d11.err" && fail "d3d11: the renderer fell back to the software path"
run_game soft --soft

[ "$failures" -eq 0 ] && rm -rf "$work"
exit $((failures > 0))
