#!/usr/bin/env bash
# Files that are not files, and ends that explain themselves, in a real window
# under Xvfb:
# - a named pipe given as the songs list to open at start-up, and a pipe and
#   /dev/zero handed over as songs by second copies: the window appears, each
#   second copy ends at once with status 0, and the player still answers:
#   its error boxes are dismissed and its close button ends it with status 0;
# - a player that gets SIGABRT names the signal on standard error and leaves
#   a crash report with a backtrace in $XDG_STATE_HOME/orfeola;
# - a player whose X server goes away says that the display connection broke.
#
#   odd_files_e2e.sh <orfeola> <work folder>
#
# Exits 77 (skipped) when Xvfb or xdotool is missing.
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh"
orfeola=$1
e2e_setup "$2" Xvfb xdotool
export SDL_AUDIODRIVER=dummy XDG_STATE_HOME=$work/state
unset QT_QPA_PLATFORMTHEME
start_xvfb

mkfifo "$work/list.ofl" "$work/song.mp3"
spawn "$work/orfeola.log" "$orfeola" "$work/list.ofl"
player=$spawned
window=
find_window() { window=$(xdotool search --onlyvisible --name '^ZOLV Orfeola$' 2>/dev/null | head -n1); [ -n "$window" ]; }
wait_for 10 find_window || fail "no player window appeared: opening the pipe blocked"

for song in "$work/song.mp3" /dev/zero; do
  SECONDS=0
  timeout 20 "$orfeola" "$song" >"$work/second.log" 2>&1
  status=$?
  [ "$status" = 0 ] || fail "the second copy with $song ended with $status"
  [ "$SECONDS" -le 5 ] || fail "the hand-over of $song took ${SECONDS}s"
  kill -0 "$player" 2>/dev/null || fail "the player ended on $song"
done

# Each refused file (the list and the two songs) raised an error box;
# dismissing them (Yes, go on) and the close button end the player. The boxes
# show one at a time, each once the one before is gone, and the last may show a
# while after its second copy has ended: they are dismissed until all three
# have been seen, so that the close button is not clicked under a late one.
seen=" "
dismiss_boxes() {
  local box
  for box in $(xdotool search --onlyvisible --name '^Unhandled Exception' 2>/dev/null); do
    [[ $seen == *" $box "* ]] || seen+="$box "
    xdotool windowactivate --sync "$box" 2>/dev/null
    xdotool key Return
    sleep 0.2
  done
  local boxes=($seen)
  [ "${#boxes[@]}" -ge 3 ] && [ -z "$(xdotool search --onlyvisible --name '^Unhandled Exception' 2>/dev/null)" ]
}
wait_for 10 dismiss_boxes || fail "the error boxes did not go away (seen:$seen)"
xdotool mousemove --window "$window" 333 18 click 1
expect_ended_cleanly "$player"

# A fatal signal is reported.
spawn "$work/crash.log" "$orfeola"
crashed=$spawned
wait_for 10 find_window || fail "no player window for the crash check"
kill -ABRT "$crashed"
wait "$crashed"
grep -q "ended by signal 6, SIGABRT" "$work/crash.log" || fail "no signal named on stderr: $(cat "$work/crash.log")"
report=$(ls "$work/state/orfeola/crash-$crashed.txt" 2>/dev/null)
[ -n "$report" ] || fail "no crash file in $work/state/orfeola"
grep -q "^backtrace:" "$report" || fail "the crash file has no backtrace"
[ "$(grep -c . "$report")" -ge 3 ] || fail "the backtrace is empty"

# A lost display is said as such.
spawn "$work/lost.log" "$orfeola"
lost=$spawned
wait_for 10 find_window || fail "no player window for the display check"
kill "${pids[0]}"  # the X server
wait_for 10 bash -c "! kill -0 $lost 2>/dev/null" || fail "the player outlived its display"
grep -qi "connection broke" "$work/lost.log" || fail "the lost display was not said: $(cat "$work/lost.log")"
echo "odd files check passed"
