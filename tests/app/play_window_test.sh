#!/usr/bin/env bash
# The play controls in the real window: start the player under Xvfb on a
# small songs list, click Play and watch the time display advance, click
# Pause and see the pause glyph, click Next and see the next title in the
# caption, then close the window. Sound goes to SDL's dummy driver and
# GStreamer's fakesink, both paced like a device.
#
#   play_window_test.sh <orfeola> <songs list> <work folder>
#
# Exits 77 (skipped) when Xvfb, xdotool, xwd or ImageMagick is missing.
set -uo pipefail
orfeola=$1
list=$2
work=$3
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$work" Xvfb xdotool xwd convert
export SDL_AUDIODRIVER=dummy ORFEOLA_AUDIO_SINK="fakesink sync=true"
# A failure keeps a picture of the window beside the log.
fail() {
  echo "FAILED: $*"
  [ -n "${window:-}" ] && xwd -silent -id "$window" -out "$work/failed.xwd" 2>/dev/null
  exit 1
}

start_xvfb
spawn "$work/orfeola.log" "$orfeola" "$list"
player=$spawned
window=
wait_for 30 find_window || fail "no player window appeared"

title() { xdotool getwindowname "$window"; }
# The pixels of a part of the window (x y w h) as a checksum.
pixels() {
  xwd -silent -id "$window" -out "$work/shot.xwd" &&
    convert "$work/shot.xwd" -crop "${3}x${4}+${1}+${2}" rgb:- | md5sum | cut -d' ' -f1
}
# The time display is at (58, 138), 123 x 27: its glyph is the first 26
# pixels, the time the rest.
glyph() { pixels 58 138 26 27; }
clock() { pixels 93 138 88 27; }
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
title_is_not() { [ "$(title)" != "$1" ]; }
glyph_is() { [ "$(glyph)" = "$1" ]; }
glyph_is_not() { [ "$(glyph)" != "$1" ]; }

# The caption names the list once it has been read, which may be just after
# the window first shows.
title_is() { [ "$(title)" = "$1" ]; }
wait_for 10 title_is "demo - ZOLV Orfeola" || fail "caption before playing: $(title)"
first=$(title)
stopped_glyph=$(glyph)

# Play is at (157, 195), 51 x 51.
click 182 220
wait_for 10 title_is_not "$first" ||
  fail "the caption did not change after Play"
playing=$(title)
[[ "$playing" == *" - ZOLV Orfeola" ]] || fail "caption while playing: $playing"
# The caption changes with the play command; the display follows what is
# heard, which on a loaded machine may start a while later.
t1=$(clock)
clock_is_not() { [ "$(clock)" != "$1" ]; }
wait_for 10 clock_is_not "$t1" || fail "the time display did not advance"
wait_for 5 glyph_is_not "$stopped_glyph" || fail "the glyph still shows stopped"
xwd -silent -id "$window" -out "$work/playing.xwd" && convert "$work/playing.xwd" "$work/playing.png"
playing_glyph=$(glyph)

# Pause is at (240, 200), 43 x 43: the glyph turns to paused.
click 261 221
wait_for 5 glyph_is_not "$playing_glyph" ||
  fail "the glyph did not change after Pause"
paused_glyph=$(glyph)

# Next is at (311, 92), 32 x 32: the next song plays.
click 327 108
wait_for 10 title_is_not "$playing" ||
  fail "the caption did not change after Next"
second=$(title)
[[ "$second" == *" - ZOLV Orfeola" ]] || fail "caption after Next: $second"
wait_for 5 glyph_is "$playing_glyph" ||
  fail "the next song does not show as playing"
[ "$paused_glyph" != "$playing_glyph" ] || fail "pause and play glyphs are alike"

# The close button is at (324, 9), 18 x 18.
click 333 18
expect_ended_cleanly "$player"
echo "play window check passed: '$playing' then '$second'; screenshot in $work/playing.png"
