#!/usr/bin/env bash
# Sharp at any scale: the player under Xvfb at QT_SCALE_FACTOR 2 is 700 x 512
# and its screenshot is the artwork drawn at ratio 2, pixel for pixel (a
# pixel-doubled skin would not be); at 1.5 it is 525 x 384 and close to the
# artwork drawn at 1.5 (the controls' places fall on half pixels there).
#
#   hidpi_e2e_test.sh <orfeola> <skin_scale_check> <work folder>
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh"
orfeola=$1
check=$2
e2e_setup "$3" Xvfb xdotool import
export SDL_AUDIODRIVER=dummy ORFEOLA_AUDIO_SINK=fakesink

start_xvfb
# The mouse stays off the window, so that no button is lit.
xdotool mousemove 0 0
for case in "2 700x512 0" "1.5 525x384 0.5"; do
  set -- $case
  QT_SCALE_FACTOR=$1 spawn "$work/orfeola-$1.log" "$orfeola"
  player=$spawned
  window=
  wait_for 15 find_window || fail "no player window appeared at scale $1"
  size() { eval "$(xdotool getwindowgeometry --shell "$window")"; [ "${WIDTH}x${HEIGHT}" = "$2" ]; }
  wait_for 5 size "$@" || fail "the window at scale $1 is not $2: $(xdotool getwindowgeometry "$window")"
  sleep 1  # the first paint
  import -window "$window" "$work/scale-$1.png" || fail "no screenshot at scale $1"
  "$check" "$work/scale-$1.png" "$1" "$3" || fail "the window at scale $1 is not the artwork drawn for it"
  kill "$player"
  wait "$player" 2>/dev/null
done
echo "scale check passed"
