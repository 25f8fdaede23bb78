#!/usr/bin/env bash
# The window player on a private sound server: the processor use of the player
# and of the server while playing and while paused, then click on Pause to
# silence and click on Pause again (resume) to sound.
#
# Starts Xvfb and a PulseAudio daemon with a null sink in a folder of its own,
# records the sink with parec, opens a 128 kbit/s MP3 in the player and clicks
# its buttons with xdotool. A click's moment in the recording is the
# recording's length when the click is sent; parec's delay (a few ms) counts
# for nothing here.
#
#   bench/playback/window_sound.sh [build-dir] [seconds]   (build/release, 10)
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
seconds=${2:-10}
orfeola=$PWD/$build/bin/orfeola
[ -x "$orfeola" ] || { echo "bench: build first: cmake --build --preset release"; exit 1; }
work=$(mktemp -d)
. tests/app/e2e_lib.sh
. bench/playback/sound_lib.sh
e2e_setup "$work" Xvfb xdotool pulseaudio parec sox lame python3
trap 'cleanup; rm -rf "$work"' EXIT
unset SDL_AUDIODRIVER ORFEOLA_AUDIO_SINK
mkdir -p "$work/home" && export HOME=$work/home

spawn "$work/pulse.log" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --realtime=no --high-priority=no -L "module-null-sink sink_name=bench" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$work/native"
server=$spawned
export PULSE_SERVER=unix:$work/native
wait_for 10 test -S "$work/native" || fail "the sound server did not start"
sox -n -r 44100 -c 2 -b 16 "$work/music.wav" synth $((3 * seconds + 10)) pinknoise sine 220 \
  vol 0.4 2>/dev/null
lame --silent --cbr -b 128 "$work/music.wav" "$work/music.mp3"

start_xvfb
spawn "$work/orfeola.log" "$orfeola" "$work/music.mp3"
player=$spawned
wait_for 10 xdotool search --onlyvisible --name 'ZOLV Orfeola$' >/dev/null ||
  fail "no player window appeared"
window=$(xdotool search --onlyvisible --name 'ZOLV Orfeola$' | head -n1)
sleep 1
# Play is at (157, 195), 51 x 51; Pause at (240, 200), 43 x 43.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

cpu() { cpu_beside "$1" "$player" "$server" "$seconds"; }

# Processor use first, with no recorder: one with a short latency makes the
# server work much harder.
echo "the window player, CPU of one core over ${seconds} s each:"
click 182 220
sleep 2
cpu playing
click 261 221
sleep 1
cpu paused
click 182 220
sleep 1
click 261 221
sleep 1

record=$work/record.raw
parec -d bench.monitor --format=s16le --rate=44100 --channels=2 --raw --latency-msec=5 \
  >"$record" 2>/dev/null &
pids+=($!)
wait_for 5 test -s "$record" || fail "parec did not record"
frames() { echo $(($(stat -c %s "$record") / 4)); }
echo "click to sound, recorded from the null sink:"
for round in 1 2 3; do
  resume_at=$(frames)
  click 261 221  # Pause again resumes
  sleep 1.5
  pause_at=$(frames)
  click 261 221
  sleep 1
  echo "round $round:"
  timing "$record" "$resume_at" "$pause_at" "resume click" "pause click" | sed 's/^/  /'
done
