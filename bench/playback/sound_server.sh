#!/usr/bin/env bash
# The sound server's processor use while we play, beside a peer's, and the
# whole song player's own use on that server; then play command to first
# sound and pause command to silence, beside the same peer.
#
# Starts a private PulseAudio daemon with a null sink (its own runtime and
# home folders; it ends with the benchmark), plays a 128 kbit/s MP3 with
# `sonidec play` and with `mpg123 -o pulse`, and prints the CPU of the server
# and of the player, each as % of one core over the measured span. Then runs
# player_cpu (the song player, playing and paused) on the same server. Last,
# with the null sink recorded by parec, sound_timing (the library's Play and
# Pause) and `mpg123 -R` (its LOAD and PAUSE commands) are timed from the
# command to what the recording holds, and measured playing and paused.
#
# Targets: first sound and silence within 30 ms; the server's CPU while we
# play at most mpg123's; player plus server at most 1.5 x mpg123 plus server;
# paused, player plus server at most 0.25 %.
#
#   bench/playback/sound_server.sh [build-dir] [seconds]   (build/release, 20)
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/playback/sound_lib.sh
build=${1:-build/release}
seconds=${2:-20}
bin=$build/bin

for tool in pulseaudio pactl parec mpg123 sox lame python3; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/setup installs it)"; exit 1; }
done
[ -x "$bin/sonidec" ] || { echo "bench: build first: cmake --build --preset release"; exit 1; }

work=$(mktemp -d)
server=
recorder=
cleanup() {
  if [ -n "$recorder" ]; then kill -INT "$recorder" 2>/dev/null || true; wait "$recorder" 2>/dev/null || true; fi
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config
# The wave device plays to the sound server unless an SDL driver is named.
unset SDL_AUDIODRIVER
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=file:"$work/pulse.log" \
  -L "module-null-sink sink_name=bench" -L module-native-protocol-unix &
server=$!
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "bench: the sound server did not start"; exit 1; }

length=$((seconds + 15))
sox -n -r 44100 -c 2 -b 16 "$work/music.wav" synth "$length" pinknoise sine 220 sine 330 vol 0.4 2>/dev/null
lame --silent --cbr -b 128 "$work/music.wav" "$work/music.mp3"

# Processor time of every thread of a process, in microseconds.
measure() {
  local name=$1; shift
  "$@" >/dev/null 2>&1 &
  local player=$!
  sleep 3
  local s0 p0 s1 p1
  s0=$(cpu_us "$server"); p0=$(cpu_us "$player")
  sleep "$seconds"
  s1=$(cpu_us "$server"); p1=$(cpu_us "$player")
  kill "$player" 2>/dev/null || true
  wait "$player" 2>/dev/null || true
  awk -v n="$name" -v s=$((s1 - s0)) -v p=$((p1 - p0)) -v t="$seconds" \
    'BEGIN { printf "%-22s server %.2f%%  player %.2f%%\n", n, s / t / 1e4, p / t / 1e4 }'
}

echo "CPU of one core over ${seconds} s, PulseAudio null sink:"
measure "sonidec play" "$bin/sonidec" play "$work/music.mp3"
measure "mpg123 -o pulse" mpg123 -q -o pulse "$work/music.mp3"
sleep 1
measure "nothing playing" sleep $((seconds + 5))

if [ -x "$bin/player_cpu" ]; then
  echo
  echo "the song player on the same server (targets: playing 0.7%, paused 0.3%):"
  # An empty driver name keeps player_cpu's own default (SDL's dummy) away.
  SDL_AUDIODRIVER= QT_QPA_PLATFORM=offscreen "$bin/player_cpu" "$seconds" 2>/dev/null
fi

# ---- the library's Play and Pause beside mpg123's LOAD and PAUSE: processor use
# first (no recorder: one with a short latency makes the server work much
# harder), then timed from the command to what the null sink's recording holds.
record=$work/record.raw
frames() { [ "$record" = - ] && echo 0 || echo $(($(stat -c %s "$record") / 4)); }

peer_cpu() { cpu_beside "$1" "$peer" "$server" "$2"; }

# mpg123 in remote mode: LOAD, then PAUSE after $1 seconds, for $1 seconds.
peer_run() {
  rm -f "$work/control"
  mkfifo "$work/control"
  mpg123 -R -o pulse <"$work/control" >/dev/null 2>&1 &
  peer=$!
  exec 5>"$work/control"
  sleep 1
  local play_at pause_at playing paused
  play_at=$(frames)
  echo "LOAD $work/music.mp3" >&5
  playing=$(peer_cpu playing "$1")
  pause_at=$(frames)
  echo "PAUSE" >&5
  paused=$(peer_cpu paused "$1")
  echo "QUIT" >&5
  exec 5>&-
  wait "$peer" 2>/dev/null || true
  echo "$playing"
  echo "$paused"
  [ "$record" = - ] || timing "$record" "$play_at" "$pause_at"
}

echo
echo "playing and paused, CPU of one core over ${seconds} s each:"
record=-
if [ -x "$bin/sound_timing" ]; then
  echo "libsonidec (sound_timing):"
  "$bin/sound_timing" "$work/music.mp3" - "$server" "$seconds" | sed 's/^/  /'
fi
sleep 1
echo "mpg123 -R -o pulse:"
peer_run "$seconds" | sed 's/^/  /'

echo
echo "command to sound, recorded from the null sink by parec (5 ms latency):"
record=$work/record.raw
parec -d bench.monitor --format=s16le --rate=44100 --channels=2 --raw --latency-msec=5 \
  >"$record" 2>/dev/null &
recorder=$!
for _ in $(seq 50); do [ -s "$record" ] && break; sleep 0.1; done
for round in 1 2 3; do
  if [ -x "$bin/sound_timing" ]; then
    echo "libsonidec, round $round:"
    "$bin/sound_timing" "$work/music.mp3" "$record" "$server" 2 | grep -v "player" | sed 's/^/  /'
  fi
  sleep 0.5
  echo "mpg123, round $round:"
  peer_run 2 | grep -v "player" | sed 's/^/  /'
  sleep 0.5
done
