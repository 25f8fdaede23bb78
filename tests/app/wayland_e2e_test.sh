#!/usr/bin/env bash
# The player as a native Wayland client, under weston's headless backend:
# its captionless window maps at 350 x 256 with the program's name and
# desktop entry, the single-instance channel is named from the Wayland
# display, a second copy hands over and ends with status 0, and the player
# closes cleanly (asked through its media controls, as no input can be
# injected here). Then start-up play hidden in the notification area: with a
# StatusNotifierItem host the window stays unmapped until the host activates
# the icon; with none, the window is minimised instead of hidden.
#
#   wayland_e2e_test.sh <orfeola> <testenc> <sni_host_probe> <work folder>
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh"
private_bus "$@"
orfeola=$1
testenc=$2
host=$3
e2e_setup "$4" weston dbus-send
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
grep -qF ".set_app_id(\"$ORFEOLA_APP_ID\")" "$work/orfeola.log" || fail "no desktop entry name"
# No decoration around it: the window is its 350 x 256 face.
grep -q 'set_window_geometry(0, 0, 350, 256)' "$work/orfeola.log" || fail "window geometry: $(grep -o 'set_window_geometry([^)]*)' "$work/orfeola.log" | tail -1)"
! grep -q 'zxdg_toplevel_decoration' "$work/orfeola.log" || fail "asked for a title bar"
[ -S "$XDG_RUNTIME_DIR/ZOLVOF100Vardenoske-wl-orfeola-test" ] || fail "no single-instance channel for the display"

XDG_ACTIVATION_TOKEN=test-token timeout 20 "$orfeola" >"$work/second.log" 2>&1 || fail "second copy ended with $?"
kill -0 "$player" 2>/dev/null || fail "the first copy ended"

quit_player() {
  dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.orfeola \
    /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit
  wait_for 10 player_ended || fail "the player did not close ($1)"
  wait "$player"
  local status=$?
  [ "$status" = 0 ] || fail "the player ended with status $status ($1)"
}
player_ended() { ! kill -0 "$player" 2>/dev/null; }
quit_player "first start"

# Start-up play with "Minimize To Tray" on.
"$testenc" --layer 2 --bitrate 96 --sine 440 --seconds 30 "$work/song.mp2" >/dev/null || fail "testenc"
printf '#EXTM3U\n#EXTINF:30,Morning\nsong.mp2\n' >"$work/startup.m3u"
mkdir -p "$XDG_CONFIG_HOME/ZOLV Orfeola"
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\Software\Vardenoske\ZOLV Orfeola\Current Settings]' \
  '"Minimize To Tray"=dword:00000001' "\"Startup Play\"=\"$work/startup.m3u\"" \
  >"$XDG_CONFIG_HOME/ZOLV Orfeola/registry.reg"

spawn "$work/host.log" "$host"
host_pid=$spawned
host_ready() { grep -q '^ready' "$work/host.log"; }
wait_for 10 host_ready || fail "the stand-in host did not start"
WAYLAND_DEBUG=client spawn "$work/tray.log" "$orfeola" /STARTUP
player=$spawned
registered() { grep -q '^item:' "$work/host.log"; }
wait_for 15 registered || fail "no item registered with the host"
sleep 0.5
toplevel() { grep -q 'get_toplevel' "$work/tray.log"; }
! toplevel || fail "start-up play showed the window beside a tray"
item=$(sed -n 's/^item://p' "$work/host.log" | head -n1)
dbus-send --session --type=method_call --dest="${item%%/*}" "/${item#*/}" \
  org.kde.StatusNotifierItem.Activate int32:0 int32:0
tray_mapped() { grep -q 'wl_surface@[0-9]*\.attach(wl_buffer' "$work/tray.log"; }
wait_for 10 tray_mapped || fail "the host's activation did not show the window"
quit_player "restored from the tray"

# No host at all: minimised, not hidden with nothing to click.
kill "$host_pid"
WAYLAND_DEBUG=client spawn "$work/notray.log" "$orfeola" /STARTUP
player=$spawned
minimised() { grep -q 'xdg_toplevel@[0-9]*\.set_minimized()' "$work/notray.log"; }
wait_for 15 minimised || fail "without a tray the window was not minimised: $(grep -c get_toplevel "$work/notray.log") toplevels"
quit_player "minimised for want of a tray"
echo "Wayland check passed"
