#!/usr/bin/env bash
# An album plays without a gap in the real window: three LAME MP3s cut from
# one continuous tone, in an M3U list, played with the window's Play button
# into a private PulseAudio null sink recorded with parec. Between the first
# and the last sound no 5 ms pass in silence, the caption follows each track
# as it is heard, and a screenshot of the playing window is kept.
#
#   album_e2e_test.sh <orfeola> <work folder>
#
# Exits 77 (skipped) when a tool is missing.
set -uo pipefail
orfeola=$1
work=$2
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$work" Xvfb xdotool xwd convert pulseaudio parec pacat sox lame python3
unset SDL_AUDIODRIVER ORFEOLA_AUDIO_SINK
export HOME=$work/home
mkdir -p "$HOME"

socket=$XDG_RUNTIME_DIR/pulse.sock
spawn "$work/pulse.log" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --disable-shm=yes -L "module-null-sink sink_name=album rate=44100" \
  -L "module-native-protocol-unix socket=$socket"
export PULSE_SERVER=unix:$socket
wait_for 10 test -S "$socket" || fail "the private PulseAudio did not start"

# Tracks of 4 s: the library decodes about 2.5 s ahead of what is heard, and
# the track after next is queued once the next one is heard.
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 12 sine 440 gain -6
printf '#EXTM3U\n' >"$work/album.m3u"
for track in 1 2 3; do
  sox "$work/tone.wav" "$work/track$track.wav" trim $(((track - 1) * 4)) 4
  lame --quiet -V2 "$work/track$track.wav" "$work/Track $track.mp3"
  printf '#EXTINF:4,Track %s\nTrack %s.mp3\n' "$track" "$track" >>"$work/album.m3u"
done

# The sink sends its monitor nothing while no stream plays into it: a stream
# of silence keeps the recording continuous, so a gap cannot hide.
spawn "$work/keeper.log" pacat --playback -d album --format=s16le --rate=44100 --channels=2 \
  --raw --latency-msec=20 /dev/zero
spawn "$work/parec.log" sh -c "exec parec -d album.monitor --format=s16le --rate=44100 \
  --channels=2 --raw --latency-msec=20 >'$work/album.raw'"
recorder=$spawned
wait_for 10 test -s "$work/album.raw" || fail "parec records nothing"

# The list plays once, at half volume (a value the settings keep).
mkdir -p "$XDG_CONFIG_HOME/ZOLV Orfeola"
settings=$XDG_CONFIG_HOME/ZOLV\ Orfeola/registry.reg
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\Software\Vardenoske\ZOLV Orfeola\Current Settings]' \
  '"Repeat Songs List"=dword:00000000' '"Volume"=dword:00000032' >"$settings"

start_xvfb
spawn "$work/orfeola.log" "$orfeola" "$work/album.m3u"
window=
find_window() {
  window=$(xdotool search --onlyvisible --name 'ZOLV Orfeola$' 2>/dev/null | head -n1)
  [ -n "$window" ]
}
wait_for 10 find_window || fail "no player window appeared"
title() { xdotool getwindowname "$window"; }
title_is() { [ "$(title)" = "$1" ]; }
wait_for 10 title_is "album - ZOLV Orfeola" || fail "caption before playing: $(title)"

# Play is at (182, 220).
xdotool mousemove --window "$window" 182 220 click 1
for track in 1 2 3; do
  wait_for 10 title_is "Track $track - ZOLV Orfeola" || fail "caption for track $track: $(title)"
  if [ "$track" = 2 ]; then
    xwd -silent -id "$window" -out "$work/playing.xwd" && convert "$work/playing.xwd" "$work/playing.png"
  fi
done
wait_for 10 title_is "album - ZOLV Orfeola" || fail "the album did not end: $(title)"
sleep 0.3
kill "$recorder"

# One notch of the wheel up over the time display (58, 138, 123 x 27): 55 %,
# kept in the settings.
xdotool mousemove --window "$window" 120 150 click 4
volume_kept() { grep -q '"Volume"=dword:00000037' "$settings"; }
wait_for 5 volume_kept || fail "the wheel's volume was not kept: $(grep Volume "$settings")"
xwd -silent -id "$window" -out "$work/volume.xwd" && convert "$work/volume.xwd" "$work/volume.png"

python3 - "$work/album.raw" <<'PY' || fail "the album was not heard without a gap"
import sys
from array import array
rate, loud = 44100, 300
samples = array("h")
with open(sys.argv[1], "rb") as raw:
    data = raw.read()
samples.frombytes(data[: len(data) // 4 * 4])
left = samples[0::2]
sound = [i for i, x in enumerate(left) if abs(x) > loud]
if not sound:
    sys.exit("nothing was heard")
first, last = sound[0], sound[-1]
heard = (last - first) * 1000 / rate
runs, start = [], None
for i in range(first, last + 1):
    if abs(left[i]) > loud:
        if start is not None and i - start >= rate * 5 // 1000:
            runs.append((i - start) * 1000 / rate)
        start = None
    elif start is None:
        start = i
# The tone's full-volume peak is 16 400 (-6 dB); at 50 % it is half that.
peak = max(abs(x) for x in left)
print(f"heard {heard:.1f} ms of a 12000 ms album, peak {peak}; silences of 5 ms or more: {runs}")
sys.exit(1 if runs or abs(heard - 12000) > 30 or not 7400 < peak < 9000 else 0)
PY
echo "album check passed; screenshots in $work/playing.png and $work/volume.png"
