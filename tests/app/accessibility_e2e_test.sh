#!/usr/bin/env bash
# The player as a screen reader sees it: under Xvfb, on a session bus of its
# own with the AT-SPI bus and registry, a11y_tree.py reads the window's tree
# and checks every control's name, role and state, and presses the repeat box
# through its action. Then the repeat setting that the press stored is read
# back from the settings file, and two songs handed over by a second copy are
# read as the rows of the songs list.
#
#   accessibility_e2e_test.sh <orfeola> <work folder>
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh"
private_bus "$@"
orfeola=$1
e2e_setup "$2" Xvfb dbus-send /usr/bin/python3
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
  { echo "skipped: the AT-SPI bindings (gir1.2-atspi-2.0, python3-gi) are not installed"; exit 77; }
export SDL_AUDIODRIVER=dummy QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0

start_xvfb
# The accessibility bus first, so that the player finds it when it starts.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
  >/dev/null 2>&1 || { echo "skipped: no AT-SPI bus (at-spi2-core)"; exit 77; }
spawn "$work/orfeola.log" "$orfeola"
player=$spawned
/usr/bin/python3 "$(dirname "$0")/a11y_tree.py" || fail "the accessibility tree is not right"
stored() { grep -q '"Repeat Songs List"=dword:00000000' "$XDG_CONFIG_HOME/ZOLV Orfeola/registry.reg"; }
wait_for 5 stored || fail "the press through the action was not stored as a click is"
touch "$work/First song.mp3" "$work/second.wav"
"$orfeola" "$work/First song.mp3" "$work/second.wav" >"$work/second.log" 2>&1 ||
  fail "the second copy did not hand over"
/usr/bin/python3 "$(dirname "$0")/a11y_tree.py" --rows "First song" second ||
  fail "the songs list's rows are not read"
kill "$player"
echo "accessibility check passed"
