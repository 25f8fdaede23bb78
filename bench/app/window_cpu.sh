#!/usr/bin/env bash
# The player window's processor use and start-up, on the real window under
# Xvfb (after a release build):
#
#   bench/app/window_cpu.sh [seconds]
#
# CPU of the whole program (all threads, from /proc/PID/task/*/schedstat) as
# a share of one core over each period (default 20 s):
#   idle     - no song, the ticker scrolling the application name
#   playing  - a 128 kbit/s MP3 (made from the demo stream with lame)
#   paused   - the same song paused
# Sound goes to SDL's dummy driver (paced like a device). Then the start-up
# time to a mapped window (binding the decoder library included) and the
# private memory, by mapped_time. The machine's load average is printed with
# the figures: on a busy machine they come out high. PLAYER=<program>
# measures another build of the player the same way (for a before and after
# on one machine at one time).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-20}
bin=$PWD/build/release/bin
for tool in Xvfb xdotool lame; do
  command -v "$tool" >/dev/null || { echo "needs $tool"; exit 1; }
done
work=$(mktemp -d)
pids=()
# BENCH_KEEP=1 keeps the work folder (the player's log) for a look afterwards.
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -z "${BENCH_KEEP:-}" ]; then rm -rf "$work"; else echo "work folder: $work"; fi
}
trap cleanup EXIT
mkdir -p "$work/config" "$work/runtime" "$work/tmp" && chmod 700 "$work/runtime"
# Nothing is written outside the work folder.
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp QT_QPA_PLATFORM=xcb
export SDL_AUDIODRIVER=dummy
unset WAYLAND_DISPLAY

# A minute of 128 kbit/s MP3: the demo stream three times.
"$bin/sonidec" convert "$bin/demo.mp2" "$work/demo.wav" >/dev/null
lame --quiet -b 128 "$work/demo.wav" "$work/once.mp3"
cat "$work/once.mp3" "$work/once.mp3" "$work/once.mp3" >"$work/song.mp3"
"$bin/demolist" --list "$work/bench.ofl" "$work/song.mp3"

exec 3< <(Xvfb -displayfd 1 -noreset -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
read -r -t 20 display <&3
pids+=($!)
export DISPLAY=:$display

cpu_ns() {
  local total=0 t
  for t in /proc/"$1"/task/*/schedstat; do total=$((total + $(cut -d' ' -f1 "$t"))); done
  echo "$total"
}
measure() {  # measure <label> <pid>
  local a b
  a=$(cpu_ns "$2")
  sleep "$seconds"
  b=$(cpu_ns "$2")
  awk -v a="$a" -v b="$b" -v s="$seconds" -v l="$1" \
    'BEGIN { printf "%-8s %.3f %% of one core over %d s\n", l, (b - a) / (s * 1e7), s }'
}

player_program=${PLAYER:-$bin/orfeola}
echo "player: $player_program"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
"$player_program" "$work/bench.ofl" >"$work/orfeola.log" 2>&1 &
player=$!
pids+=($player)
window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name 'ZOLV Orfeola$' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window"; exit 1; }
sleep 3
measure idle "$player"
xdotool mousemove --window "$window" 182 220 click 1  # Play
sleep 2
measure playing "$player"
xdotool mousemove --window "$window" 261 221 click 1  # Pause
sleep 2
measure paused "$player"
kill "$player"

if [ -x "$bin/mapped_time" ]; then
  "$bin/mapped_time" 15 350 256 "$player_program"
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
