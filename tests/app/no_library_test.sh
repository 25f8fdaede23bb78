#!/usr/bin/env bash
# Start-up binds the decoder library: a copy of the program without
# libsonidec.so beside it shows the binding's message box under Xvfb and ends
# with status 1 once the box is answered, without showing the player window.
#
#   no_library_test.sh <orfeola> <zolvof.rcc> <work folder>
#
# Exits 77 (skipped) when Xvfb or xdotool is missing.
set -uo pipefail
orfeola=$1
resources=$2
work=$3
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$work" Xvfb xdotool xwd
mkdir -p "$work/bin"
cp "$orfeola" "$resources" "$work/bin/"

start_xvfb
spawn "$work/orfeola.log" "$work/bin/orfeola"
player=$spawned
box=
for _ in $(seq 100); do
  box=$(xdotool search --onlyvisible --name '^ZOLV Orfeola$' 2>/dev/null | head -n1)
  [ -n "$box" ] && break
  kill -0 "$player" 2>/dev/null || fail "the program ended without a message"
  sleep 0.1
done
[ -n "$box" ] || fail "no message box appeared"
eval "$(xdotool getwindowgeometry --shell "$box")"
[ "$WIDTH" != 350 ] || fail "the player window appeared"
sleep 0.3
xwd -silent -id "$box" -out "$work/message.xwd"
xdotool windowactivate --sync "$box" 2>/dev/null
xdotool key --window "$box" Return 2>/dev/null
for _ in $(seq 100); do
  kill -0 "$player" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$player" 2>/dev/null && fail "the program did not end after the message"
wait "$player"
status=$?
[ "$status" = 1 ] || fail "the program ended with status $status"
echo "start-up without the decoder library ends with the binding's message; screenshot in $work"
