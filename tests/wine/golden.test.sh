#!/usr/bin/env bash
# The golden-picture helpers of lib.sh (golden_differing, golden_match) on small pictures made here
# with ImageMagick: a checker floor (a texture), a red disc with a white rim (a sprite) and a yellow
# letter. What a software OpenGL changes between runs (every colour a few levels off, a handful of
# edge pixels) must match; a sprite moved by a few pixels, a texture read from the wrong place or
# with the wrong colours, a picture caught halfway through a fade and a picture of another size must
# not, and each of those keeps the picture compared and a difference picture.
set -u
. "$MR_SOURCE_DIR/tests/wine/lib.sh"
work="$MR_TEST_TMP/golden_helpers"
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# picture OUT [DX DY] [CHECKER_SHIFT] [SPRITE_COLOUR] [SIZE]: the scene, its sprite moved by (DX, DY)
# and its checker texture shifted by CHECKER_SHIFT pixels.
picture() {
  local out=$1 dx=${2:-0} dy=${3:-0} shift=${4:-0} colour=${5:-rgb(220,40,40)} size=${6:-320x224}
  convert -size "$size" tile:pattern:checkerboard -roll "+${shift}+${shift}" \
    -fill "$colour" -stroke white -strokewidth 2 \
    -draw "circle $((100 + dx)),$((100 + dy)) $((112 + dx)),$((100 + dy))" \
    -stroke none -fill 'rgb(240,220,40)' -draw 'rectangle 180,40 184,68 rectangle 180,40 200,44 rectangle 180,64 200,68' \
    -depth 8 "$out"
}

picture "$work/reference.png"
readonly budget=24

# Each case: a name, what it expects (match or differ) and the command that makes its picture.
cases=(
  "same|match|picture CASE"
  "every colour 3 levels brighter|match|convert $work/reference.png -evaluate add 1.2% -depth 8 CASE"
  "every colour 3 levels darker|match|convert $work/reference.png -evaluate subtract 1.2% -depth 8 CASE"
  "a few edge pixels far off|match|convert $work/reference.png -fill white -draw 'point 88,100 point 89,101 point 112,100 point 111,99 point 100,88 point 100,112' -depth 8 CASE"
  "sprite 3 pixels right|differ|picture CASE 3 0"
  "sprite 2 pixels down|differ|picture CASE 0 2"
  "sprite 2 pixels left and up|differ|picture CASE -2 -2"
  "checker texture shifted|differ|picture CASE 0 0 8"
  "sprite in the wrong colours|differ|picture CASE 0 0 0 'rgb(40,40,220)'"
  "sprite texture missing (black)|differ|picture CASE 0 0 0 black"
  "halfway through a fade|differ|convert $work/reference.png -evaluate multiply 0.5 -depth 8 CASE"
  "one column narrower|differ|picture CASE 0 0 0 'rgb(220,40,40)' 319x224"
)
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r name expect make <<<"$c"
  n=$((n + 1))
  shot="$work/case$n.png"
  keep="$work/kept/case$n"
  eval "${make//CASE/\"$shot\"}" || { fail "$name: the picture could not be made"; continue; }
  if golden_match "$shot" "$work/reference.png" "$budget" "$keep" >"$work/case$n.out"; then got=match; else got=differ; fi
  if [ "$got" != "$expect" ]; then
    fail "$name: $got, expected $expect ($(golden_differing "$shot" "$work/reference.png") pixels differ; $(cat "$work/case$n.out"))"
  elif [ "$expect" = match ]; then
    [ -e "$keep.png" ] || [ -e "$keep.diff.png" ] && fail "$name: a matching picture left files in the kept folder"
  else
    [ -s "$keep.png" ] || fail "$name: the picture compared was not kept"
    grep -q "^golden: " "$work/case$n.out" || fail "$name: the mismatch was not reported"
    # A picture of another size has no difference picture; any other mismatch has one, of the
    # reference's size, with red where the pixels differ.
    if [ "$name" != "one column narrower" ]; then
      [ "$(identify -format '%wx%h' "$keep.diff.png" 2>/dev/null)" = 320x224 ] ||
        fail "$name: no difference picture of the reference's size"
    fi
  fi
done

# The crop names the part of a larger screenshot that is the picture: the reference inside a black
# border of 16 pixels matches with the crop, not without it.
convert "$work/reference.png" -bordercolor black -border 16 -depth 8 "$work/bordered.png"
golden_match "$work/bordered.png[320x224+16+16]" "$work/reference.png" "$budget" "$work/kept/cropped" >/dev/null ||
  fail "the cropped screenshot does not match"
golden_match "$work/bordered.png" "$work/reference.png" "$budget" "$work/kept/uncropped" >/dev/null &&
  fail "the screenshot with its border matches"

# The count, on a grey field: what differs by more than the fuzz, worn away by a 2 x 2 square (a
# difference one pixel thin does not count, one of n x m pixels inside the picture counts as
# (n - 1) x (m - 1), the whole picture counts whole), and large counts, which ImageMagick writes in a
# floating-point form, come out whole.
convert -size 64x48 'xc:rgb(100,100,100)' -depth 8 "$work/grey.png"
for row in "rgb(255,255,255) 20,10 29,19 81" "rgb(102,102,102) 20,10 29,19 0" "rgb(255,255,255) 20,10 20,30 0" \
           "rgb(255,255,255) 20,10 21,30 20" "rgb(0,0,0) 0,0 63,47 3072"; do
  read -r colour from to expected <<<"$row"
  convert "$work/grey.png" -fill "$colour" -draw "rectangle $from $to" -depth 8 "$work/square.png"
  got=$(golden_differing "$work/square.png" "$work/grey.png")
  [ "$got" = "$expected" ] || fail "$colour from $from to $to: '$got' pixels counted, expected $expected"
done
convert -size 1200x1000 xc:black -depth 8 "$work/black.png"
convert -size 1200x1000 xc:white -depth 8 "$work/white.png"
got=$(golden_differing "$work/black.png" "$work/white.png")
[ "$got" = 1200000 ] || fail "a million pixels counted as '$got'"

# A missing reference fails and keeps the screenshot for a person to look at.
golden_match "$work/reference.png" "$work/absent.png" "$budget" "$work/kept/absent" >"$work/absent.out" &&
  fail "a missing reference matches"
[ -s "$work/kept/absent.png" ] || fail "the screenshot of a missing reference was not kept"

[ "$failures" -eq 0 ] && rm -rf "$work"
exit $((failures > 0))
