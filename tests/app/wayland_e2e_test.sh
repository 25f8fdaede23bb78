#!/usr/bin/env bash
# The player as a native Wayland client, under weston's headless backend:
# its captionless window maps at 350 x 256 with the program's name and
# desktop entry, the single-instance channel is named from the Wayland
# display, a second copy hands over and ends with status 0, and the player
# closes cleanly (asked through its media controls, as no input can be
# injected here).
#
#   wayland_e2e_test.sh <orfeola> <work folder>
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh"
private_bus "$@"
orfeola=$1
e2e_setup "$2" weston dbus-send
unset DISPLAY
export SDL_AUDIODRIVER=dummy

spawn "$work/weston.log" weston --backend=headless-backend.so --socket=orfeola-test --idle-time=0
socket_ready() { [ -S "$XDG_RUNTIME_DIR/orfeola-test" ]; }
wait_for 15 socket_ready || fail "weston did not start: $(tail -3 "$work/weston.log")"
export WAYLAND_DISPLAY=orfeola-test QT_QPA_PLATFORM=wayland

# The client's side of the protocol shows what it asks of the compositor.
WAYLAND_DEBUG=client spawn "$work/orfeola.log" "$orfeola"
player=$spawned
mapped() { grep -q 'wl_surface@[0-9]*\.attach(wl_buffer' "$work/orfeola.log"; }
wait_for 15 mapped || fail "no window appeared: $(grep -v '^\[' "$work/orfeola.log" | tail -3)"
grep -q 'xdg_toplevel@[0-9]*\.set_title("ZOLV Orfeola")' "$work/orfeola.log" || fail "no title"
grep -q 'xdg_toplevel@[0-9]*\.set_app_id("orfeola")' "$work/orfeola.log" || fail "no desktop entry name"
# No decoration around it: the window is its 350 x 256 face.
grep -q 'set_window_geometry(0, 0, 350, 256)' "$work/orfeola.log" || fail "window geometry: $(grep -o 'set_window_geometry([^)]*)' "$work/orfeola.log" | tail -1)"
! grep -q 'zxdg_toplevel_decoration' "$work/orfeola.log" || fail "asked for a title bar"
[ -S "$XDG_RUNTIME_DIR/ZOLVOF100Vardenoske-wl-orfeola-test" ] || fail "no single-instance channel for the display"

XDG_ACTIVATION_TOKEN=test-token timeout 20 "$orfeola" >"$work/second.log" 2>&1 || fail "second copy ended with $?"
kill -0 "$player" 2>/dev/null || fail "the first copy ended"

dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.orfeola \
  /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit
player_ended() { ! kill -0 "$player" 2>/dev/null; }
wait_for 10 player_ended || fail "the player did not close"
wait "$player"
status=$?
[ "$status" = 0 ] || fail "the player ended with status $status"
echo "Wayland check passed"
