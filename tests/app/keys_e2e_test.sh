#!/usr/bin/env bash
# The classic keys in the real window, on songs of today's formats heard
# through a private sound server: under Xvfb, a songs list of a FLAC, an Ogg
# Vorbis, an Opus and an M4A song (each a tone of its own pitch) plays into a
# PulseAudio null sink that parec records. X plays (the first tone is heard),
# B goes to the next song three times (each pitch in turn), Z back, C pauses
# (silence) and resumes, Right and Left seek 5 s (the media controls' position
# follows), V stops (silence, the caption back to the list's name).
#
#   keys_e2e_test.sh <orfeola> <work folder>
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh"
private_bus "$@"
orfeola=$1
e2e_setup "$2" Xvfb xdotool ffmpeg pulseaudio parec pactl playerctl /usr/bin/python3
unset PULSE_SERVER

# Four songs of 20 s, one pitch each, and a playlist that names them.
i=0
for song in "first.flac 440" "second.ogg 550" "third.opus 660" "fourth.m4a 770"; do
  set -- $song
  ffmpeg -nostdin -y -loglevel error -f lavfi -i "sine=f=$2:sample_rate=48000" -t 20 -ac 2 \
    "$work/$1" || fail "ffmpeg could not make $1"
done
printf '#EXTM3U\n#EXTINF:20,First\nfirst.flac\n#EXTINF:20,Second\nsecond.ogg\n#EXTINF:20,Third\nthird.opus\n#EXTINF:20,Fourth\nfourth.m4a\n' \
  >"$work/songs.m3u"

# A sound server of the test's own, with a null sink that parec records.
export HOME=$work PULSE_RUNTIME_PATH=$XDG_RUNTIME_DIR/pulse
spawn "$work/pulse.log" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  -L "module-null-sink sink_name=e2e rate=48000 channels=1" -L module-native-protocol-unix
wait_for 10 pactl info >/dev/null 2>&1 || fail "the sound server did not start"
pactl set-default-sink e2e
spawn "$work/parec.log" sh -c "parec -d e2e.monitor --raw --format=s16le --rate=48000 --channels=1 >'$work/heard.raw'"

start_xvfb
spawn "$work/orfeola.log" "$orfeola" "$work/songs.m3u"
window=
wait_for 15 find_window || fail "no player window appeared"
caption() { xdotool getwindowname "$window"; }
caption_is() { [ "$(caption)" = "$1" ]; }
wait_for 10 caption_is "songs - ZOLV Orfeola" || fail "caption before playing: $(caption)"
press() { xdotool windowfocus --sync "$window" key "$1"; }

# What was heard in the last 0.4 s: "<level> <pitch in Hz>".
heard() {
  /usr/bin/python3 - "$work/heard.raw" <<'PY'
import array, math, os, sys
n = 48000 * 4 // 10
with open(sys.argv[1], "rb") as f:
    f.seek(max(0, os.path.getsize(sys.argv[1]) // 2 - n) * 2)
    s = array.array("h", f.read(n * 2))
rms = math.sqrt(sum(v * v for v in s) / max(len(s), 1))
crossings = sum(1 for a, b in zip(s, s[1:]) if a < 0 <= b)
print(int(rms), int(round(crossings / (len(s) / 48000.0))) if s else 0)
PY
}
pitch_is() {
  read -r level pitch < <(heard)
  [ "$level" -gt 1000 ] && [ "$pitch" -ge $(($1 - 15)) ] && [ "$pitch" -le $(($1 + 15)) ]
}
silent() {
  read -r level _ < <(heard)
  [ "$level" -lt 50 ]
}

press x
wait_for 10 caption_is "First - ZOLV Orfeola" || fail "X did not play: $(caption)"
wait_for 5 pitch_is 440 || fail "the FLAC song is not heard: $(heard)"
for step in "Second 550" "Third 660" "Fourth 770"; do
  set -- $step
  press b
  wait_for 10 caption_is "$1 - ZOLV Orfeola" || fail "B did not go to $1: $(caption)"
  wait_for 5 pitch_is "$2" || fail "$1 is not heard: $(heard)"
done
press z
wait_for 10 caption_is "Third - ZOLV Orfeola" || fail "Z did not go back: $(caption)"
wait_for 5 pitch_is 660 || fail "Third is not heard after Z: $(heard)"

press c
wait_for 5 silent || fail "C did not pause: $(heard)"
press c
wait_for 5 pitch_is 660 || fail "C did not resume: $(heard)"

position() { playerctl -p orfeola position 2>/dev/null; }
before=$(position)
press Right
moved_on() { awk -v a="$before" -v b="$(position)" 'BEGIN { exit !(b - a >= 4.5 && b - a < 7) }'; }
wait_for 5 moved_on || fail "Right did not seek 5 s on: $before to $(position)"
wait_for 5 pitch_is 660 || fail "the song does not play on after Right: $(heard)"
before=$(position)
press Left
moved_back() { awk -v a="$before" -v b="$(position)" 'BEGIN { exit !(a - b >= 3 && a - b < 5.5) }'; }
wait_for 5 moved_back || fail "Left did not seek 5 s back: $before to $(position)"

press v
wait_for 10 caption_is "songs - ZOLV Orfeola" || fail "V did not stop: $(caption)"
wait_for 5 silent || fail "still heard after V: $(heard)"
echo "keys check passed"
