#!/usr/bin/env bash
# Memory and file handles of the player over a long run of a mixed songs list
# on repeat, as a user leaves it playing: the player under its own Xvfb, with
# its own PulseAudio null sink and session bus, plays a list of every kind of
# song (MPEG audio, wave, MIDI, tracker module) with "Repeat Songs List" on;
# every few seconds a Next through MPRIS starts the next song, and a second
# copy hands a song over now and then (which stops the song; play is asked
# again). With ORFEOLA_SOAK_RANDOM set, a random MPRIS command (next,
# previous, play-pause, stop, seek, play, metadata) goes every second instead. Prints the resident memory (kB) and
# the open file handles every 10 seconds, and a summary line.
#
#   player_soak.sh <build bin folder> <seconds> [<work folder>]
#
# Needs Xvfb, pulseaudio, dbus-run-session and playerctl.
set -uo pipefail
bin=$(cd "$1" && pwd)
seconds=$2
work=${3:-$(mktemp -d)}
source "$(dirname "$0")/../../tests/app/e2e_lib.sh"
private_bus "$@"
e2e_setup "$work" Xvfb pulseaudio playerctl
export SDL_AUDIODRIVER=dummy HOME=$work
start_xvfb
pulseaudio -n --daemonize=no --exit-idle-time=-1 -L module-null-sink \
  -L "module-native-protocol-unix socket=$work/runtime/pulse.sock" >"$work/pulse.log" 2>&1 &
pids+=($!)
export PULSE_SERVER=unix:$work/runtime/pulse.sock
sleep 1

list=$work/mixed.m3u
printf '%s\n' "$bin/demo.mp2" "$bin/demo.wav" "$bin/demo.mid" "$bin/demo.mod" >"$list"
spawn "$work/orfeola.log" ${ORFEOLA_SOAK_WRAP:-} "$bin/orfeola" "$list"
player=$spawned
wait_for 20 playerctl -p orfeola play 2>/dev/null || fail "the player did not start playing"

sample() {
  local rss fds
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$player/status" 2>/dev/null)
  fds=$(ls "/proc/$player/fd" 2>/dev/null | wc -l)
  echo "$1 $rss $fds"
}
echo "# seconds rss_kb fds"
first=$(sample 0)
echo "$first"
SECONDS=0
next_at=0
while [ "$SECONDS" -lt "$seconds" ]; do
  sleep 1
  kill -0 "$player" 2>/dev/null || fail "the player ended after ${SECONDS}s: $(tail -5 "$work/orfeola.log")"
  if [ -n "${ORFEOLA_SOAK_RANDOM:-}" ]; then
    # Random commands through MPRIS, as a restless user or a media panel gives them.
    case $((RANDOM % 8)) in
      0 | 1) playerctl -p orfeola next ;;
      2) playerctl -p orfeola previous ;;
      3) playerctl -p orfeola play-pause ;;
      4) playerctl -p orfeola stop ;;
      5) playerctl -p orfeola position $((RANDOM % 20)) ;;
      6) playerctl -p orfeola play ;;
      7) playerctl -p orfeola metadata >/dev/null ;;
    esac 2>/dev/null
  elif [ "$SECONDS" -ge "$next_at" ]; then
    playerctl -p orfeola next 2>/dev/null
    next_at=$((SECONDS + 4))
  fi
  # A hand-over stops the song (and adds one to the list); play goes on.
  if [ $((SECONDS % 60)) -eq 30 ]; then
    timeout 20 "$bin/orfeola" "$bin/demo.mid" >/dev/null 2>&1
    playerctl -p orfeola play 2>/dev/null
  fi
  [ -n "${ORFEOLA_SOAK_RANDOM:-}" ] || [ "$(playerctl -p orfeola status 2>/dev/null)" = Playing ] ||
    playerctl -p orfeola play 2>/dev/null
  [ $((SECONDS % 10)) -eq 0 ] && sample "$SECONDS"
done
last=$(sample "$SECONDS")
echo "$last"
read -r _ first_kb first_fds <<<"$first"
read -r _ last_kb last_fds <<<"$last"
echo "summary: seconds $SECONDS rss_kb first $first_kb last $last_kb fds first $first_fds last $last_fds"
# A player built with sanitizers reports there.
reports=$(grep -cE "ERROR: (Address|Leak|Thread)Sanitizer|runtime error:" "$work/orfeola.log")
echo "sanitizer reports: $reports (log: $work/orfeola.log)"
# With ORFEOLA_SOAK_TRIM set, the allocator is asked to give back its free
# pages at the end: what goes away then was free memory kept, not a leak.
if [ -n "${ORFEOLA_SOAK_TRIM:-}" ] && command -v gdb >/dev/null; then
  gdb -p "$player" -batch -ex 'call (int) malloc_trim(0)' >/dev/null 2>&1
  echo "after malloc_trim: $(sample "$SECONDS")"
fi
