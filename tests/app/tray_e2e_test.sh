#!/usr/bin/env bash
# The notification-area icon in a real X11 tray host (trayer) under Xvfb:
# "Minimise to the Notification Area" from the minimise button's menu hides
# the window and docks the icon in the tray; a double click on the icon
# brings the window back and removes the icon. With a window manager, its
# minimise (a shortcut, a taskbar) hides into the tray too. When the tray
# goes away while the window is hidden, the window is shown again.
#
#   tray_e2e_test.sh <orfeola> <work folder>
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh"
orfeola=$1
e2e_setup "$2" Xvfb xdotool xwininfo xprop trayer openbox python3

start_xvfb
start_tray

spawn "$work/orfeola.log" "$orfeola"
player=$spawned
main_window() { xdotool search --onlyvisible --name '^ZOLV Orfeola$' 2>/dev/null | head -n1; }
main_shown() { [ -n "$(main_window)" ]; }
main_hidden() { [ -z "$(main_window)" ]; }
wait_for 30 main_shown || fail "no player window appeared"
window=$(main_window)

# The icon is a window of the player's own inside the tray (top right).
icon_window() {
  for id in $(xdotool search --class orfeola 2>/dev/null); do
    [ "$id" = "$window" ] && continue
    xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable' || continue
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "$Y" -lt 40 ] && [ "$X" -gt 800 ] && { echo "$id"; return; }
  done
}
icon_shown() { [ -n "$(icon_window)" ]; }
icon_gone() { [ -z "$(icon_window)" ]; }
icon_gone || fail "an icon before any minimise"

# Sub-menu 4 of the minimise button (at 304, 9): "Minimise to the &Notification Area".
# The key goes to the menu once it is shown: a window more of the player's.
shown_windows() { xdotool search --onlyvisible --class orfeola 2>/dev/null | wc -l; }
before_menu=$(shown_windows)
menu_shown() { [ "$(shown_windows)" -gt "$before_menu" ]; }
xdotool mousemove --window "$window" 313 18 click 3
wait_for 10 menu_shown || fail "the minimise button's menu did not open"
xdotool key n
wait_for 10 main_hidden || fail "the window did not hide"
wait_for 10 icon_shown || fail "no icon in the tray"
icon=$(icon_window)
eval "$(xdotool getwindowgeometry --shell "$icon")"
sleep 0.3
if command -v convert >/dev/null; then
  xwd -silent -root -out "$work/tray.xwd" && convert "$work/tray.xwd" -crop 160x40+864+0 "$work/tray.png"
  rm -f "$work/tray.xwd"
fi

xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click --repeat 2 --delay 80 1
wait_for 10 main_shown || fail "a double click on the icon did not bring the window back"
wait_for 10 icon_gone || fail "the icon stayed in the tray"
[ "$(main_window)" = "$window" ] || fail "another window came back"

# A window manager's minimise, with "Minimize To Tray" on (set by the menu
# item above), is the hide to the tray.
# Its minimise reaches the window once it manages it (it has set WM_STATE).
spawn "$work/openbox.log" openbox
managed() { xprop -id "$window" WM_STATE 2>/dev/null | grep -q 'window state'; }
wait_for 20 managed || fail "the window manager did not take the window: $(tail -n 5 "$work/openbox.log")"
xdotool windowminimize "$window"
wait_for 10 main_hidden || fail "the window manager's minimise did not hide the window"
wait_for 10 icon_shown || fail "no icon in the tray after the window manager's minimise"
icon=$(icon_window)
eval "$(xdotool getwindowgeometry --shell "$icon")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click --repeat 2 --delay 80 1
wait_for 10 main_shown || fail "the window did not come back un-minimised"
wait_for 10 icon_gone || fail "the icon stayed in the tray the second time"

# Hidden again (the setting is on now: the minimise button itself), then the
# tray ends: the user must not lose the window.
xdotool mousemove --window "$window" 313 18 click 1
wait_for 10 main_hidden || fail "the minimise button did not hide the window"
wait_for 10 icon_shown || fail "no icon in the tray the second time"
kill "$tray"
wait_for 10 main_shown || fail "the window stayed hidden when the tray went away"

# The close button is at (324, 9).
xdotool mousemove --window "$window" 333 18 click 1
expect_ended_cleanly "$player"
echo "tray check passed; screenshot in $work"
