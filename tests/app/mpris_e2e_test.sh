#!/usr/bin/env bash
# The desktop media controls of the real player, on a private session bus
# with playerctl: play, status, metadata, next, position, pause (twice: still
# paused), and the window's caption saying the same as the controls; the
# command-line verbs handed to the running copy, and a copy started with
# --play and a list; loop and shuffle setting the repeat box and the play
# order (stored in the settings), and open adding a tagged FLAC song and
# playing it, its tags in the metadata. Then
# start-up play with "Minimize To Tray" on, beside an X11 tray: no window,
# the icon in the tray, and the start-up list playing.
#
#   mpris_e2e_test.sh <orfeola> <testenc> <work folder>
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh"
private_bus "$@"
orfeola=$1
testenc=$2
e2e_setup "$3" Xvfb xdotool xwininfo playerctl trayer ffmpeg python3
export SDL_AUDIODRIVER=dummy ORFEOLA_AUDIO_SINK="fakesink sync=true"

# Two songs of 12 s and a playlist that names them.
"$testenc" --layer 2 --bitrate 96 --sine 440 --seconds 12 "$work/first.mp2" >/dev/null || fail "testenc"
"$testenc" --layer 2 --bitrate 96 --sine 660 --seconds 12 "$work/second.mp2" >/dev/null || fail "testenc"
printf '#EXTM3U\n#EXTINF:12,First Song\nfirst.mp2\n#EXTINF:12,Second Song\nsecond.mp2\n' >"$work/songs.m3u"

start_xvfb
spawn "$work/orfeola.log" "$orfeola" "$work/songs.m3u"
player=$spawned
pc() { playerctl -p orfeola "$@" 2>>"$work/playerctl.log"; }
is() { [ "$(pc "${@:2}")" = "$1" ]; }
caption() { xdotool search --name ' - ZOLV Orfeola$' getwindowname 2>/dev/null | head -n1; }
caption_is() { [ "$(caption)" = "$1" ]; }

wait_for 15 is Stopped status || fail "the player is not on the bus: $(pc status)"
wait_for 10 playerctl -p orfeola play 2>/dev/null || fail "play refused (the list did not load?)"
wait_for 10 is Playing status || fail "status after play: $(pc status)"
wait_for 5 is "First Song" metadata title || fail "title: $(pc metadata title)"
url=$(pc metadata xesam:url)
[ "$url" = "file://$work/first.mp2" ] || fail "url: $url"
length=$(pc metadata mpris:length)
[ "$length" -ge 11000000 ] && [ "$length" -le 13000000 ] || fail "length: $length"
wait_for 5 caption_is "First Song - ZOLV Orfeola" || fail "caption: $(caption)"

pc next
wait_for 5 is "Second Song" metadata title || fail "title after next: $(pc metadata title)"
wait_for 5 caption_is "Second Song - ZOLV Orfeola" || fail "caption after next: $(caption)"
is Playing status || fail "status after next: $(pc status)"

pc position 5
position=$(pc position)
# The position heard starts with the frame that plays at 5 s.
awk -v p="$position" 'BEGIN { exit !(p >= 4.95 && p < 8) }' || fail "position after 'position 5': $position"

pc pause
wait_for 5 is Paused status || fail "status after pause: $(pc status)"
pc pause
sleep 0.5
is Paused status || fail "a second pause resumed: $(pc status)"
held=$(pc position)
sleep 0.7
# Playing would have moved it 0.7 s; the decoder may still finish the frame
# it was on.
later=$(pc position)
awk -v a="$held" -v b="$later" 'BEGIN { exit !(b - a < 0.1) }' || fail "the position moves while paused: $held, $later"
is "Second Song" metadata title || fail "title while paused: $(pc metadata title)"

pc play
wait_for 5 is Playing status || fail "play did not resume: $(pc status)"
awk -v p="$(pc position)" -v h="$held" 'BEGIN { exit !(p >= h) }' || fail "resumed from the start"
pc stop
wait_for 5 is Stopped status || fail "status after stop: $(pc status)"

# The command-line verbs reach the running copy through a second copy, with
# the meanings of the media controls.
verb() { timeout 20 "$orfeola" "$@" >>"$work/verbs.log" 2>&1 || fail "orfeola $* ended with $?"; }
verb --play
wait_for 5 is Playing status || fail "status after --play: $(pc status)"
if is "Second Song" metadata title; then
  verb --previous
  wait_for 5 is "First Song" metadata title || fail "title after --previous: $(pc metadata title)"
  verb --next
  wait_for 5 is "Second Song" metadata title || fail "title after --next: $(pc metadata title)"
else
  verb --next
  wait_for 5 is "Second Song" metadata title || fail "title after --next: $(pc metadata title)"
  verb --previous
  wait_for 5 is "First Song" metadata title || fail "title after --previous: $(pc metadata title)"
fi
verb --pause
wait_for 5 is Paused status || fail "status after --pause: $(pc status)"
verb --pause
sleep 0.5
is Paused status || fail "a second --pause resumed: $(pc status)"
verb --play-pause
wait_for 5 is Playing status || fail "status after --play-pause: $(pc status)"
verb --play-pause --stop
wait_for 5 is Stopped status || fail "status after --play-pause --stop: $(pc status)"

# Quit goes through the close of the window (the list is unchanged: no question).
dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.orfeola \
  /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit
player_ended() { ! kill -0 "$player" 2>/dev/null; }
wait_for 10 player_ended || fail "Quit did not close the player"
wait "$player"
status=$?
[ "$status" = 0 ] || fail "the player ended with status $status"

# A second run on the same list for the controls that change the window.
spawn "$work/orfeola2.log" "$orfeola" "$work/songs.m3u"
player=$spawned
wait_for 15 is Stopped status || fail "the second player is not on the bus: $(pc status)"
# Loop and shuffle are the repeat box and the play order, stored as clicks are.
settings="$XDG_CONFIG_HOME/ZOLV Orfeola/registry.reg"
stored() { grep -q "\"$1\"=dword:$2" "$settings" 2>/dev/null; }
is Playlist loop || fail "loop at start: $(pc loop)"
is Off shuffle || fail "shuffle at start: $(pc shuffle)"
pc loop None
wait_for 5 is None loop || fail "loop after 'loop None': $(pc loop)"
wait_for 5 stored "Repeat Songs List" 00000000 || fail "the repeat box was not stored"
pc loop Track
is None loop || fail "'loop Track' changed the loop: $(pc loop)"
pc shuffle On
wait_for 5 is On shuffle || fail "shuffle after 'shuffle On': $(pc shuffle)"
wait_for 5 stored "Play Settings" 00000002 || fail "random pick was not stored"
pc shuffle Off
wait_for 5 stored "Play Settings" 00000000 || fail "sequential was not stored"
pc loop Playlist
wait_for 5 stored "Repeat Songs List" 00000001 || fail "the repeat box was not stored again"

# Open adds a song and plays it; its tags come to the metadata.
ffmpeg -nostdin -y -loglevel error -f lavfi -i sine=f=440:sample_rate=44100 -t 12 \
  -metadata artist="The Artist" -metadata album="The Album" -metadata track=4 \
  "$work/tagged.flac" || fail "ffmpeg could not make the FLAC song"
pc open "file://$work/tagged.flac"
wait_for 10 is tagged metadata title || fail "title after open: $(pc metadata title)"
is Playing status || fail "status after open: $(pc status)"
wait_for 5 is "The Artist" metadata artist || fail "artist: $(pc metadata artist)"
is "The Album" metadata album || fail "album: $(pc metadata album)"
is 4 metadata xesam:trackNumber || fail "track number: $(pc metadata xesam:trackNumber)"
# The list now holds a song more: the player is ended without the question.
kill "$player"
wait "$player" 2>/dev/null
# A verb with files starts a copy that adds the files, then plays.
spawn "$work/verb-start.log" "$orfeola" --play "$work/songs.m3u"
player=$spawned
wait_for 15 is Playing status || fail "orfeola --play songs.m3u did not play: $(pc status)"
is "First Song" metadata title || fail "title of orfeola --play: $(pc metadata title)"
dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.orfeola \
  /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit
wait_for 10 player_ended || fail "Quit did not close the player started with --play"
wait "$player"

# Start-up play, hidden in the tray: the settings say so.
mkdir -p "$XDG_CONFIG_HOME/ZOLV Orfeola"
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\Software\Vardenoske\ZOLV Orfeola\Current Settings]' \
  '"Minimize To Tray"=dword:00000001' "\"Startup Play\"=\"$work/songs.m3u\"" \
  >"$XDG_CONFIG_HOME/ZOLV Orfeola/registry.reg"
start_tray
spawn "$work/startup.log" "$orfeola" /STARTUP
player=$spawned
wait_for 15 is Playing status || fail "start-up play did not play: $(pc status)"
is "First Song" metadata title || fail "start-up title: $(pc metadata title)"
icon_shown() {
  for id in $(xdotool search --class orfeola 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | grep -q IsViewable || continue
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "$WIDTH" -lt 100 ] && return 0
  done
  return 1
}
wait_for 10 icon_shown || fail "no icon in the tray in start-up play"
[ -z "$(xdotool search --onlyvisible --name 'ZOLV Orfeola$' 2>/dev/null)" ] ||
  fail "start-up play showed the window"
dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.orfeola \
  /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit
wait_for 10 player_ended || fail "Quit did not close the hidden player"
wait "$player"
status=$?
[ "$status" = 0 ] || fail "the hidden player ended with status $status"
echo "media controls check passed"
