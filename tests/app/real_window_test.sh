#!/usr/bin/env bash
# One real-window check: start the player under Xvfb, check that the window
# carries the program icon, click its expand button, take a screenshot, check that a second copy hands over and ends,
# then close the player with its close button.
#
#   real_window_test.sh <orfeola> <work folder>
#
# Exits 77 (skipped) when Xvfb or xdotool is missing.
set -uo pipefail
orfeola=$1
work=$2
source "$(dirname "$0")/e2e_lib.sh"
# Settings, runtime and temporary folders of its own: the single-instance channel
# lives there, so it never meets another copy of the program run by this user.
e2e_setup "$work" Xvfb xdotool xwd xprop
start_xvfb

"$orfeola" >"$work/orfeola.log" 2>&1 &
player=$!
pids+=($player)
window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^ZOLV Orfeola$' 2>/dev/null | head -n1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no player window appeared"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 350 ] && [ "$HEIGHT" = 256 ] || fail "collapsed window is ${WIDTH}x${HEIGHT}"
[ "$X" = $(((1024 - 350) / 2)) ] && [ "$Y" = $(((768 - 256) / 2)) ] || fail "not centred: $X,$Y"

# Taskbars and window switchers show _NET_WM_ICON: width, height and the
# pixels of each size in turn. The icon is set once the window is shown.
window_icons() {
  xprop -notype -len 100000000 -id "$window" 32c _NET_WM_ICON | sed 's/^[^=]*=//' |
    tr -d ' ' | tr ',' '\n' |
    awk 'NF { v[n++] = $1 } END { for (i = 0; i + 1 < n; i += 2 + v[i] * v[i + 1]) printf "%dx%d ", v[i], v[i + 1] }'
}
icons=
for _ in $(seq 50); do
  icons=$(window_icons)
  [ -n "$icons" ] && break
  sleep 0.1
done
for size in 16x16 32x32 48x48; do
  case " $icons" in *" $size "*) ;; *) fail "the window icon has no $size image (has: $icons)" ;; esac
done

# A window with no song shown loads neither the media framework (until the
# first song plays through it), nor TagLib (until the first song's tags are
# read), nor Qt's image format plug-ins (its images are PNGs that Qt reads
# itself).
for library in liborfeola_gst.so libgstreamer liborfeola_tags.so libtag.so imageformats/; do
  if grep -q "$library" "/proc/$player/maps"; then fail "the idle window has loaded $library"; fi
done

# The expand button is at (12, 225), 18 x 18.
xdotool mousemove --window "$window" 21 234 click 1
for _ in $(seq 50); do
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "$HEIGHT" = 399 ] && break
  sleep 0.1
done
[ "$HEIGHT" = 399 ] || fail "expanded window is ${WIDTH}x${HEIGHT}"
[ "$Y" = $(((768 - 399) / 2)) ] || fail "expanded window not centred vertically: $Y"
sleep 0.3
xwd -silent -id "$window" -out "$work/expanded.xwd" || fail "no screenshot"
[ -s "$work/expanded.xwd" ] || fail "empty screenshot"
if command -v convert >/dev/null; then convert "$work/expanded.xwd" "$work/expanded.png"; fi

# A second copy hands over to this one and ends at once with status 0.
timeout 20 "$orfeola" >"$work/second.log" 2>&1 || fail "second copy ended with $?"
kill -0 "$player" 2>/dev/null || fail "the first copy ended"

# The close button is at (324, 9), 18 x 18.
xdotool mousemove --window "$window" 333 18 click 1
expect_ended_cleanly "$player" 5
echo "real window check passed; screenshot in $work"
