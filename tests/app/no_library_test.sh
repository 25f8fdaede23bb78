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
for tool in Xvfb xdotool xwd; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work/bin" "$work/config" "$work/runtime" && chmod 700 "$work/runtime"
cp "$orfeola" "$resources" "$work/bin/"
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; }
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>"$work/xvfb.log")
read -r -t 20 display <&3 || fail "Xvfb did not start"
pids+=($!)
export DISPLAY=:$display

"$work/bin/orfeola" >"$work/orfeola.log" 2>&1 &
player=$!
pids+=($player)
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
