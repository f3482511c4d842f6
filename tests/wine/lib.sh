# Shell helpers for the script tests that drive the Windows programs under Wine.
# Source it: . "$MR_SOURCE_DIR/tests/wine/lib.sh"

# unix_path WINDOWS-PATH: the Unix path Wine maps it to, through wine-run.sh like every other Wine
# program of the tests (a bare `winepath` would start a wineserver of its own, without the
# persistence the harness gives it, which could then end under the next test's first program).
unix_path() {
  "$MR_WINE" --own-output winepath.exe -u "$1" 2>/dev/null </dev/null | tr -d '\r'
}

# The X display Wine shows windows on: DISPLAY, else the virtual display wine-run.sh started.
wine_display() {
  if [ -n "${DISPLAY:-}" ]; then echo "$DISPLAY"; return; fi
  local num pid
  read -r num pid <"$MR_WINE_ROOT/xvfb.display" 2>/dev/null && echo ":$num"
}

# window_shown TITLE: 0 when a visible window titled exactly TITLE is on the Wine display (or there
# is no display to ask). A look through xdotool costs a few milliseconds where starting a Windows
# program to look costs a Wine process start, seconds on a busy machine: waits poll this first.
window_shown() {
  local d pattern
  d=$(wine_display)
  [ -n "$d" ] || return 0
  # xdotool takes an extended regular expression, matched without regard to letter case.
  pattern=$(printf '%s' "$1" | sed 's/[][\\.^$*+?(){}|]/\\&/g')
  [ -n "$(DISPLAY=$d xdotool search --onlyvisible --name "^${pattern}\$" 2>/dev/null | head -n 1)" ]
}

# focus_game_window: activates (or at least focuses) the visible window titled $MR_GAME_TITLE on
# the Wine display, so that keys sent next reach it; 1 when there is no such window.
focus_game_window() {
  local d id
  d=$(wine_display)
  id=$(DISPLAY=$d xdotool search --onlyvisible --name "^$(printf '%s' "$MR_GAME_TITLE" | sed 's/[][\\.^$*+?(){}|]/\\&/g')\$" |
    head -n 1)
  [ -n "$id" ] || return 1
  DISPLAY=$d xdotool windowactivate --sync "$id" 2>/dev/null || DISPLAY=$d xdotool windowfocus --sync "$id" 2>/dev/null
  return 0
}

# pixel PNG X Y: "R G B" of one pixel of a picture.
pixel() {
  convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | tail -n 1 | sed -E 's/^[^(]*\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/'
}

# dismiss_window TITLE-REGEX PID [KEY]: waits (up to 30 s, or until PID ends) for a window of the
# process PID (started through wine-run.sh, which keeps its process id) whose title matches, and
# presses KEY (Return by default) in it, as a person would. Only that process's windows count, so
# tests running side by side never close each other's message boxes. A key pressed before the box
# takes input is lost on a busy machine, so it is pressed again until the window goes. Returns 0
# when a window was found and it went away.
dismiss_window() {
  local title=$1 pid=$2 key=${3:-Return} d id seen=1
  for _ in $(seq 1 300); do
    d=$(wine_display)
    if [ -n "$d" ]; then
      id=$(DISPLAY=$d xdotool search --all --pid "$pid" --name "$title" 2>/dev/null | head -n 1)
      if [ -n "$id" ]; then
        seen=0
        sleep 0.3
        # Wine takes keys only in the window that has the input focus.
        DISPLAY=$d xdotool windowfocus "$id" 2>/dev/null
        DISPLAY=$d xdotool key --window "$id" "$key" 2>/dev/null
        for _ in 1 2 3 4 5; do
          sleep 0.1
          DISPLAY=$d xdotool search --all --pid "$pid" --name "$title" 2>/dev/null | grep -qx "$id" || break
        done
        continue
      elif [ "$seen" -eq 0 ]; then
        return 0
      fi
    fi
    kill -0 "$pid" 2>/dev/null || return "$seen"
    sleep 0.1
  done
  return 1
}

# The game program's window title.
MR_GAME_TITLE='Tarvel Morvex Ridge Reworked 1.0.1-rc6.11 (RC6 Build 11)'

# error_box_closed PID: when the game process PID shows its error box (titled "Morvex Ridge": the
# game stopped on an error and waits for the box to be closed before it ends with exit code 1),
# says so on standard error, closes the box as a person would and returns 0; else returns 1 at once.
# A test that waits for the game checks it, so that a game stopped on an error fails the test at
# once instead of waiting on the box until a time limit.
error_box_closed() {
  local pid=$1 d id
  d=$(wine_display)
  [ -n "$d" ] || return 1
  id=$(DISPLAY=$d xdotool search --all --pid "$pid" --name '^Morvex Ridge$' 2>/dev/null | head -n 1)
  [ -n "$id" ] || return 1
  echo "the game stopped on an error and shows its error box" >&2
  dismiss_window '^Morvex Ridge$' "$pid" >/dev/null
  return 0
}

# wait_game_window PID: waits (up to 60 s, or until PID ends or shows its error box) for the game's
# window and prints its client area as "W H X Y" (size, then its top-left corner on the screen).
# Returns 1 without one.
wait_game_window() {
  local pid=$1 info n=0
  for _ in $(seq 1 300); do
    if window_shown "$MR_GAME_TITLE" &&
      info=$("$MR_WINE" "$MR_BIN_DIR/mr_close_window.exe" client "$MR_GAME_TITLE" 2>/dev/null); then
      printf '%s\n' "$info" | tr -d '\r'
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    n=$((n + 1))
    [ $((n % 5)) -eq 0 ] && error_box_closed "$pid" && return 1
    sleep 0.2
  done
  return 1
}

# game_running PID: 0 while the game process runs without its error box; closes the box and returns
# 1 when it shows one, returns 1 once the process has ended.
game_running() {
  kill -0 "$1" 2>/dev/null || return 1
  error_box_closed "$1" && return 1
  return 0
}

# close_game PID: sends WM_CLOSE to the game's window, as the launcher does before an update, and
# waits (up to 60 s) for the process; returns its exit code, or 124 when it did not end. An error
# box is closed at once (the game then ends with exit code 1).
close_game() {
  local pid=$1 n=0
  "$MR_WINE" "$MR_BIN_DIR/mr_close_window.exe" close "$MR_GAME_TITLE" >/dev/null 2>&1
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }
    n=$((n + 1))
    [ $((n % 10)) -eq 0 ] && error_box_closed "$pid"
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  return 124
}

# wait_output_line FILE PID LINE: waits (up to 60 s) until FILE (a game's standard output as Wine
# writes it, carriage returns and all) holds the line LINE; returns 1 at once when the game ends or
# stops on an error, and after 60 s.
wait_output_line() {
  local file=$1 pid=$2 line=$3
  for _ in $(seq 1 300); do
    tr -d '\r' <"$file" | grep -qxF -- "$line" && return 0
    game_running "$pid" || return 1
    sleep 0.2
  done
  return 1
}

# count_output_lines FILE LINE: how many times FILE (a game's standard output as Wine writes it, or
# a file the game wrote, carriage returns and all) holds the line LINE; 0 while there is no such file.
count_output_lines() {
  { tr -d '\r' <"$1"; } 2>/dev/null | grep -cxF -- "$2"
}

# press_until_output FILE PID LINE N SECONDS COMMAND...: runs COMMAND, which presses a key in the
# game's window, until FILE holds LINE N times: again after SECONDS without it, at most 10 times. On
# a busy display a key can be lost: the line then never comes, and the next press is the one the
# game takes. Returns 1 when the game ends or stops on an error first, or after the tenth press.
press_until_output() {
  local file=$1 pid=$2 line=$3 n=$4 polls
  polls=$(awk -v s="$5" 'BEGIN { print int(s * 5 + 0.5) }')
  shift 5
  for _ in $(seq 1 10); do
    "$@"
    for _ in $(seq 1 "$polls"); do
      [ "$(count_output_lines "$file" "$line")" -ge "$n" ] && return 0
      game_running "$pid" || return 1
      sleep 0.2
    done
  done
  return 1
}

# line_pattern TEXT: an extended regular expression that matches exactly the line TEXT.
line_pattern() {
  printf '^%s$' "$(printf '%s' "$1" | sed 's/[][\\.^$*+?(){}|]/\\&/g')"
}

# expect_in_order FILE NAME PATTERN...: every extended regular expression matches a line of FILE
# below the line the one before matched (its first such match: a pattern named twice needs two
# lines); each miss is reported with the script's own fail function, under NAME.
expect_in_order() {
  local file=$1 name=$2 pattern at last=0
  shift 2
  for pattern in "$@"; do
    # The first match after the line matched last: a pattern named twice takes two lines.
    at=$(grep -nE -- "$pattern" "$file" | cut -d: -f1 | awk -v last="$last" '$1 > last { print; exit }')
    if [ -n "$at" ]; then
      last=$at
    elif at=$(grep -nE -- "$pattern" "$file" | head -n 1 | cut -d: -f1) && [ -n "$at" ]; then
      fail "$name: line $at ($pattern) out of order"
    else
      fail "$name: no line matching $pattern"
    fi
  done
}

# Golden pictures: a screenshot is compared with a reference PNG kept in the repository
# (tests/golden/<road>/). Two pixels differ when their colours lie further apart than a fuzz, a
# share of the largest distance in RGB (ImageMagick's -fuzz); a picture matches its reference when
# at most a stated count of its pixels differ. The fuzz lets the small colour steps of a software
# OpenGL (a few levels where filtering or blending rounds otherwise) pass; a sprite moved by a few
# pixels or a texture drawn from the wrong place changes many pixels by far more than the fuzz.
# What moves by itself (a scrolling backdrop, a turning dial) is taken out of both pictures before
# they are compared, by ImageMagick operations the caller names (golden_key, golden_box).
MR_GOLDEN_FUZZ=${MR_GOLDEN_FUZZ:-10%}

# golden_key FUZZ COLOUR...: the operations that paint every pixel within FUZZ of one of the
# COLOURs black (a backdrop's colours, and the blends of its edges with FUZZ wide enough).
golden_key() {
  local fuzz=$1 colour
  shift
  printf '%s\n' -fuzz "$fuzz" -fill black
  for colour in "$@"; do printf '%s\n' -opaque "$colour"; done
  printf '%s\n' +fuzz
}

# golden_box GEOMETRY...: the operations that paint each rectangle WxH+X+Y black.
golden_box() {
  local g w h x y
  printf '%s\n' -fill black
  for g in "$@"; do
    IFS='x+' read -r w h x y <<<"$g"
    printf '%s\n' -draw "rectangle $x,$y $((x + w - 1)),$((y + h - 1))"
  done
}

# golden_prepare IN OUT [OP...]: OUT is IN (with its optional crop) cut to its own size and changed
# by the operations OP.
golden_prepare() {
  local in=$1 out=$2
  shift 2
  convert "$in" +repage "$@" -depth 8 "$out"
}

# golden_differing SHOT REF [FUZZ [OP...]]: prints the count of pixels of SHOT (a file name, with an
# ImageMagick crop such as "shot.png[896x672+32+0]" when only part of it is the picture) whose
# colour differs from REF's by more than FUZZ (the root mean square of the three channels'
# differences, as a share of full scale), once the operations OP (golden_key, golden_box) have
# changed both; prints nothing and returns 1 when the two sizes differ or either picture cannot be
# read. A difference one pixel thin (an edge filtered over a backdrop that moves, a rounding along a
# scaled sprite's rim) is worn away by an erosion with a 2 x 2 square; a band two pixels wide or
# more (a sprite moved by two pixels, a wrong texture) stays counted. One convert, which reads each
# picture once and writes the two sizes before the count: a poll compares a screenshot every few
# tenths of a second on a busy machine, where the test's own processes share the cores with the
# program under test.
golden_differing() {
  local shot=$1 ref=$2 fuzz=${3:-$MR_GOLDEN_FUZZ} out
  if [ $# -ge 3 ]; then shift 3; else set --; fi
  out=$(convert \( "$shot" +repage -alpha off "$@" \) \( "$ref" +repage -alpha off "$@" \) \
          -format '%wx%h\n' -write info: \
          -compose difference -composite -evaluate pow 2 -separate -evaluate-sequence mean \
          -evaluate pow 0.5 -threshold "$fuzz" -morphology Erode Rectangle:2x2 \
          -format '%[fx:round(mean*w*h)]\n' info: 2>/dev/null) || return 1
  # Line 1 and 2: the sizes, which must be the same; line 3: the count.
  printf '%s\n' "$out" | awk 'NR == 1 { size = $1 } NR == 2 && $1 != size { exit 1 }
                              NR == 3 && $1 ~ /^[0-9.e+]+$/ { printf "%d\n", $1 + 0.5; found = 1 }
                              END { exit !found }'
}

# golden_match SHOT REF MAX_PIXELS KEEP [FUZZ [OP...]]: 0 when at most MAX_PIXELS pixels of SHOT (a
# file name with an optional crop, as for golden_differing) differ from the reference REF. Otherwise
# says why on standard output and keeps, under the folder and name stem KEEP, the picture compared
# (KEEP.png, the candidate to look at and, when the change is meant, to copy over REF) and a
# difference picture (KEEP.diff.png: the differing pixels in red over a faded copy of the
# screenshot, both changed by the operations OP), and returns 1.
golden_match() {
  local shot=$1 ref=$2 max=$3 keep=$4 fuzz=${5:-$MR_GOLDEN_FUZZ} count
  [ $# -ge 5 ] && shift 5 || set --
  mkdir -p "$(dirname "$keep")"
  if [ ! -f "$ref" ]; then
    golden_prepare "$shot" "$keep.png"
    echo "golden: no reference picture $ref; the screenshot is $keep.png"
    return 1
  fi
  if ! count=$(golden_differing "$shot" "$ref" "$fuzz" "$@"); then
    golden_prepare "$shot" "$keep.png"
    echo "golden: $keep.png ($(identify -format '%wx%h' "$keep.png" 2>/dev/null)) cannot be compared with" \
         "$ref ($(identify -format '%wx%h' "$ref" 2>/dev/null))"
    return 1
  fi
  [ "$count" -le "$max" ] && return 0
  golden_prepare "$shot" "$keep.png"
  golden_prepare "$shot" "$keep.seen.png" "$@"
  golden_prepare "$ref" "$keep.ref.png" "$@"
  compare -fuzz "$fuzz" -highlight-color red "$keep.seen.png" "$keep.ref.png" "$keep.diff.png" 2>/dev/null
  rm -f "$keep.seen.png" "$keep.ref.png"
  echo "golden: $count pixels differ from $ref by more than $fuzz (at most $max allowed); see $keep.png" \
       "and $keep.diff.png"
  return 1
}
