#!/usr/bin/env bash
# A second copy hands a song to the running copy, which adds it to its list
# without playing it: start the player under Xvfb, start a second copy with
# a song whose name is not ASCII (given relative to the second copy's
# folder), check that the second copy ends at once with status 0 and that the
# first still shows its own title, then close the first with its close
# button. The modified-list prompt proves the song went in; Yes and a name in
# the Save As dialog save the list, and the saved file holds the song's path.
#
#   hand_over_e2e.sh <orfeola> <work folder>
#
# Exits 77 (skipped) when Xvfb or xdotool is missing.
set -uo pipefail
orfeola=$1
work=$2
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work/config" "$work/runtime" "$work/tmp" && chmod 700 "$work/runtime"
# The single-instance channel lives in the temporary folder: this test's own,
# so that no other copy of the program meets this one.
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp QT_QPA_PLATFORM=xcb
export SDL_AUDIODRIVER=dummy
unset WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; }
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }
wait_for() {  # wait_for <tries> <command...>: retries every 0.1 s
  local tries=$1; shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}

exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>"$work/xvfb.log")
read -r -t 20 display <&3 || fail "Xvfb did not start"
pids+=($!)
export DISPLAY=:$display

song_dir="$work/Música"
mkdir -p "$song_dir"
printf 'not really music\n' >"$song_dir/Canción ñ – 1.mp3"

"$orfeola" >"$work/orfeola.log" 2>&1 &
player=$!
pids+=($player)
window=
find_window() { window=$(xdotool search --onlyvisible --name '^ZOLV Orfeola$' 2>/dev/null | head -n1); [ -n "$window" ]; }
wait_for 100 find_window || fail "no player window appeared"

(cd "$work" && timeout 20 "$orfeola" "Música/Canción ñ – 1.mp3") >"$work/second.log" 2>&1
status=$?
[ "$status" = 0 ] || fail "second copy ended with $status"
kill -0 "$player" 2>/dev/null || fail "the first copy ended"
# Not played: the caption still shows the program's name, not the song's.
sleep 0.5
[ "$(xdotool getwindowname "$window")" = "ZOLV Orfeola" ] || fail "caption is $(xdotool getwindowname "$window")"

# The close button is at (324, 9). The list is modified: the prompt appears.
xdotool mousemove --window "$window" 333 18 click 1
prompt=
find_prompt() {
  prompt=$(xdotool search --onlyvisible --name '^ZOLV Orfeola$' 2>/dev/null | grep -v "^$window$" | head -n1)
  [ -n "$prompt" ]
}
wait_for 50 find_prompt || fail "no modified-list prompt: the song was not added"
kill -0 "$player" 2>/dev/null || fail "the player closed without asking"
xdotool windowactivate --sync "$prompt" 2>/dev/null; xdotool key Return  # Yes
dialog=
find_dialog() { dialog=$(xdotool search --onlyvisible --name '^Save Songs List As$' 2>/dev/null | head -n1); [ -n "$dialog" ]; }
wait_for 50 find_dialog || fail "no Save As dialog"
sleep 0.3
xdotool windowactivate --sync "$dialog" 2>/dev/null
xdotool key ctrl+a
xdotool type --delay 5 "$work/handed.ofl"
[ -n "${E2E_SHOT:-}" ] && import -window root "$E2E_SHOT"
xdotool key Return
wait_for 50 test -s "$work/handed.ofl" || fail "the list was not saved"
wait_for 50 bash -c "! kill -0 $player 2>/dev/null" || fail "the player did not close after saving"
wait "$player"
status=$?
[ "$status" = 0 ] || fail "the player ended with status $status"
grep -qaF "$song_dir/Canción ñ – 1.mp3" "$work/handed.ofl" || fail "the saved list lacks the song's path"
grep -qaF "Canción ñ – 1" "$work/handed.ofl" || fail "the saved list lacks the song's title"
echo "hand-over check passed"
