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
for tool in Xvfb xdotool xwd xprop; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
# Settings, runtime and temporary folders of its own: the single-instance channel
# lives there, so it never meets another copy of the program run by this user.
rm -rf "$work" && mkdir -p "$work/config" "$work/runtime" "$work/tmp" && chmod 700 "$work/runtime"
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; }
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

# Xvfb picks a free display and reports it.
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>"$work/xvfb.log")
read -r -t 20 display <&3 || fail "Xvfb did not start"
pids+=($!)
export DISPLAY=:$display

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
for _ in $(seq 50); do
  kill -0 "$player" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$player" 2>/dev/null; then fail "the player did not close"; fi
wait "$player"
status=$?
[ "$status" = 0 ] || fail "the player ended with status $status"
echo "real window check passed; screenshot in $work"
