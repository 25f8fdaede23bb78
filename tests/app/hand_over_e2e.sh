#!/usr/bin/env bash
# A second copy hands a song to the running copy, which adds it to its list
# without playing it: start the player under Xvfb, start a second copy with
# a song whose name is not ASCII (given relative to the second copy's
# folder), check that the second copy ends at once with status 0 and that the
# first still shows its own title, then close the first with its close
# button. The modified-list prompt proves the song went in; Yes and a name in
# the Save As dialog save the list, and the saved file holds the song's path.
# With a drag source (a stand-in for a file manager), a second song is
# dropped on the window first, and the saved list holds it too.
#
#   hand_over_e2e.sh <orfeola> <work folder> [<drag probe>]
#
# Exits 77 (skipped) when Xvfb or xdotool is missing.
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh"
orfeola=$1
probe=${3:-}
# The single-instance channel lives in this test's own runtime and temporary
# folders, so that no other copy of the program meets this one.
e2e_setup "$2" Xvfb xdotool
export SDL_AUDIODRIVER=dummy
unset QT_QPA_PLATFORMTHEME
start_xvfb

song_dir="$work/Música"
mkdir -p "$song_dir"
printf 'not really music\n' >"$song_dir/Canción ñ – 1.mp3"

spawn "$work/orfeola.log" "$orfeola"
player=$spawned
window=
find_window() { window=$(xdotool search --onlyvisible --name '^ZOLV Orfeola$' 2>/dev/null | head -n1); [ -n "$window" ]; }
wait_for 10 find_window || fail "no player window appeared"

(cd "$work" && timeout 20 "$orfeola" "Música/Canción ñ – 1.mp3") >"$work/second.log" 2>&1
status=$?
[ "$status" = 0 ] || fail "second copy ended with $status"
kill -0 "$player" 2>/dev/null || fail "the first copy ended"
# Not played: the caption still shows the program's name, not the song's.
sleep 0.5
[ "$(xdotool getwindowname "$window")" = "ZOLV Orfeola" ] || fail "caption is $(xdotool getwindowname "$window")"

if [ -n "$probe" ]; then
  printf 'dropped\n' >"$song_dir/Soltada – 2.mp3"
  # The probe's window sits at the top left; the drag ends on the player.
  spawn "$work/probe.log" "$probe" "$song_dir/Soltada – 2.mp3"
  probe_pid=$spawned
  sleep 1
  xdotool mousemove 40 40; sleep 0.3; xdotool mousedown 1; sleep 0.3
  for p in 80 160 240 320 400 480; do xdotool mousemove "$p" "$p"; sleep 0.15; done
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + 175)) $((Y + 100)); sleep 0.5
  xdotool mouseup 1
  wait "$probe_pid" || fail "the drop was refused"
fi

# The close button is at (324, 9). The list is modified: the prompt appears.
xdotool mousemove --window "$window" 333 18 click 1
prompt=
find_prompt() {
  prompt=$(xdotool search --onlyvisible --name '^ZOLV Orfeola$' 2>/dev/null | grep -v "^$window$" | head -n1)
  [ -n "$prompt" ]
}
wait_for 5 find_prompt || fail "no modified-list prompt: the song was not added"
kill -0 "$player" 2>/dev/null || fail "the player closed without asking"
xdotool windowactivate --sync "$prompt" 2>/dev/null; xdotool key Return  # Yes
dialog=
find_dialog() { dialog=$(xdotool search --onlyvisible --name '^Save Songs List As$' 2>/dev/null | head -n1); [ -n "$dialog" ]; }
wait_for 5 find_dialog || fail "no Save As dialog"
sleep 0.3
xdotool windowactivate --sync "$dialog" 2>/dev/null
xdotool key ctrl+a
xdotool type --delay 5 "$work/handed.ofl"
xdotool key Return
wait_for 5 test -s "$work/handed.ofl" || fail "the list was not saved"
wait_for 5 bash -c "! kill -0 $player 2>/dev/null" || fail "the player did not close after saving"
wait "$player"
status=$?
[ "$status" = 0 ] || fail "the player ended with status $status"
grep -qaF "$song_dir/Canción ñ – 1.mp3" "$work/handed.ofl" || fail "the saved list lacks the song's path"
grep -qaF "Canción ñ – 1" "$work/handed.ofl" || fail "the saved list lacks the song's title"
if [ -n "$probe" ]; then
  grep -qaF "$song_dir/Soltada – 2.mp3" "$work/handed.ofl" || fail "the saved list lacks the dropped song"
fi
echo "hand-over check passed"
