#!/usr/bin/env bash
# The sound server's processor use while we play, beside a peer's, and the
# whole song player's own use on that server.
#
# Starts a private PulseAudio daemon with a null sink (its own runtime and
# home folders; it ends with the benchmark), plays a 128 kbit/s MP3 with
# `sonidec play` and with `mpg123 -o pulse`, and prints the CPU of the server
# and of the player, each as % of one core over the measured span. Then runs
# player_cpu (the song player, playing and paused) on the same server.
#
#   bench/playback/sound_server.sh [build-dir] [seconds]   (build/release, 20)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
seconds=${2:-20}
bin=$build/bin

for tool in pulseaudio pactl mpg123 sox lame; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/setup installs it)"; exit 1; }
done
[ -x "$bin/sonidec" ] || { echo "bench: build first: cmake --build --preset release"; exit 1; }

work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config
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
cpu_us() {
  local sum=0 ns
  for stat in /proc/"$1"/task/*/schedstat; do
    read -r ns _ <"$stat" 2>/dev/null || continue
    sum=$((sum + ns / 1000))
  done
  echo "$sum"
}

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
  SDL_AUDIODRIVER=pulseaudio QT_QPA_PLATFORM=offscreen "$bin/player_cpu" "$seconds" 2>/dev/null
fi
