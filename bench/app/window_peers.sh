#!/usr/bin/env bash
# The player window's costs side by side with Audacious (GTK, Winamp Classic
# skin), each with its own settings, on one private Xvfb and one private
# PulseAudio null sink, after a release build:
#
#   bench/app/window_peers.sh [runs] [seconds]
#
# Interleaved runs (default 5) of each program, every figure a median:
#   idle            % of one core, all threads (/proc/PID/task/*/schedstat),
#                   over [seconds] (default 10) with the window shown and no
#                   song: our ticker scrolls its title, Audacious' title scrolls
#   X server        the Xvfb's % of one core over the same period
#   writes/s        write calls of the program per second (/proc/PID/io)
#   minimised       the same idle figures with the window minimised by a
#                   window manager (openbox)
#   start-up        start to the mapped window, and private dirty memory,
#                   by mapped_time
#   answer          with a songs list of 3000 entries given on the command
#                   line: the first answer of the main loop after the window
#                   maps and the longest in the 3 s after (mapped_time --ping)
#
# Both programs share one private session bus (as on a desktop) and see no
# notification area host.
#
# Audacious is a black-box peer: it is installed from Debian here when
# missing (as root, or with sudo). PLAYER=<program> measures another build
# of our player. The machine's load average is printed with the figures: on
# a busy machine every figure comes out high. Nothing is written outside one
# temporary folder, removed at the end (BENCH_KEEP=1 keeps it).
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
seconds=${2:-10}
bin=$PWD/build/release/bin
player=${PLAYER:-$bin/orfeola}
[ -x "$bin/mapped_time" ] || { echo "needs a release build with mapped_time"; exit 1; }

if ! command -v audacious >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=600 audacious >/dev/null
fi
for tool in Xvfb xdotool openbox pulseaudio audacious lame dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "needs $tool"; exit 1; }
done

work=$(mktemp -d)
pids=()
started=
cleanup() {
  [ -n "$started" ] && kill "$started" 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -z "${BENCH_KEEP:-}" ]; then rm -rf "$work"; else echo "work folder: $work"; fi
}
trap cleanup EXIT
mkdir -p "$work/tmp" "$work/runtime" "$work/ours" "$work/songs" && chmod 700 "$work/runtime"
export TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

exec 3< <(Xvfb -displayfd 1 -noreset -screen 0 1024x768x24 -nolisten tcp 2>"$work/xvfb.log")
read -r -t 20 display <&3 || { echo "Xvfb did not start"; exit 1; }
xvfb=$!
pids+=($xvfb)
export DISPLAY=:$display

# One private session bus for both programs, as a desktop session has: with
# none, each toolkit's accessibility bridge asks libdbus or GDBus for the
# session bus, which tries to start one of its own (dbus-launch) before the
# window maps.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/bus.socket" \
  >"$work/bus.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [ -S "$work/bus.socket" ] && break
  sleep 0.05
done
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus.socket

pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=false \
  -L "module-null-sink sink_name=bench" \
  -L "module-native-protocol-unix socket=$work/pulse.socket auth-anonymous=1" \
  >"$work/pulse.log" 2>&1 &
pids+=($!)
export PULSE_SERVER=unix:$work/pulse.socket PULSE_SINK=bench

# A songs list of 3000 entries: links to one short MP3 under distinct names.
"$bin/sonidec" convert "$bin/demo.mp2" "$work/demo.wav" >/dev/null
lame --quiet -b 128 "$work/demo.wav" "$work/song.mp3"
for i in $(seq 0 2999); do
  name=$(printf 'Artist %02d - Song title number %04d.mp3' $((i % 50)) "$i")
  ln "$work/song.mp3" "$work/songs/$name"
  echo "$work/songs/$name"
done >"$work/list.m3u"

# Audacious' settings: the Winamp Classic interface in its GTK mode (the
# plugin registry entry of skins.so enabled, the GTK Interface's not).
audacious_settings() {  # audacious_settings <folder>
  rm -rf "$1" && mkdir -p "$1"
  cp -r "$work/audacious-template/." "$1"
}
XDG_CONFIG_HOME=$work/audacious-template audacious -G >"$work/audacious-first.log" 2>&1 &
first=$!
for _ in $(seq 100); do
  [ -s "$work/audacious-template/audacious/plugin-registry" ] && break
  sleep 0.1
done
sleep 1
kill "$first"
wait "$first" 2>/dev/null || true
awk '
  /^[a-z]+ \// { plugin = $2 }
  /^enabled / {
    if (plugin ~ /\/skins\.so$/) $0 = "enabled 1"
    if (plugin ~ /\/gtkui\.so$/) $0 = "enabled 0"
  }
  { print }' "$work/audacious-template/audacious/plugin-registry" >"$work/registry"
mv "$work/registry" "$work/audacious-template/audacious/plugin-registry"

cpu_ns() {
  local total=0 t
  for t in /proc/"$1"/task/*/schedstat; do total=$((total + $(cut -d' ' -f1 "$t" 2>/dev/null || echo 0))); done
  echo "$total"
}
writes() { awk '/^syscw:/ { print $2 }' "/proc/$1/io"; }

# start <name>: starts the program called name with its own settings; sets
# $started and $window (the X window of its main window).
start() {
  local name=$1 search
  case $name in
    ours)
      rm -rf "$work/ours" && mkdir -p "$work/ours"
      XDG_CONFIG_HOME=$work/ours "$player" >"$work/ours.log" 2>&1 &
      search=(--name 'ZOLV Orfeola$')
      ;;
    audacious)
      audacious_settings "$work/audacious"
      XDG_CONFIG_HOME=$work/audacious audacious -G >"$work/audacious.log" 2>&1 &
      search=(--classname audacious)
      ;;
  esac
  started=$!
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible "${search[@]}" 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "$name: no window"; exit 1; }
}

# measure <file>: appends "program% xserver% writes/s" over the period.
measure() {
  local a b xa xb wa wb
  a=$(cpu_ns "$started") xa=$(cpu_ns "$xvfb") wa=$(writes "$started")
  sleep "$seconds"
  b=$(cpu_ns "$started") xb=$(cpu_ns "$xvfb") wb=$(writes "$started")
  awk -v a="$a" -v b="$b" -v xa="$xa" -v xb="$xb" -v wa="$wa" -v wb="$wb" -v s="$seconds" \
    'BEGIN { printf "%.3f %.3f %.1f\n", (b - a) / (s * 1e7), (xb - xa) / (s * 1e7), (wb - wa) / s }' \
    >>"$1"
}

stop() {
  kill "$started" 2>/dev/null || true
  wait "$started" 2>/dev/null || true
  started=
}

median() {  # median <file> <column>
  sort -g -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}

echo "player: $player"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
programs=(ours audacious)

for run in $(seq "$runs"); do
  for name in "${programs[@]}"; do
    start "$name"
    sleep 3
    measure "$work/$name.shown"
    stop
  done
done

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
pids+=($wm)
sleep 1
for run in $(seq "$runs"); do
  for name in "${programs[@]}"; do
    start "$name"
    sleep 2
    xdotool windowminimize "$window"
    sleep 3
    measure "$work/$name.minimised"
    stop
  done
done
kill "$wm"
wait "$wm" 2>/dev/null || true

for name in "${programs[@]}"; do
  case $name in
    ours)
      command=("$player")
      size=(350 256)
      export XDG_CONFIG_HOME=$work/ours
      reset="rm -rf '$work/ours' && mkdir -p '$work/ours'"
      ;;
    audacious)
      command=("$(command -v audacious)" -G)
      size=(275 116)
      export XDG_CONFIG_HOME=$work/audacious
      reset="rm -rf '$work/audacious' && cp -r '$work/audacious-template' '$work/audacious'"
      ;;
  esac
  MAPPED_TIME_RESET=$reset "$bin/mapped_time" 15 "${size[@]}" "${command[@]}" \
    >"$work/$name.start" 2>>"$work/$name.log"
  # Audacious plays a file named on its command line; -e only adds it.
  list=("$work/list.m3u")
  [ "$name" = audacious ] && list=(-e "$work/list.m3u")
  MAPPED_TIME_RESET=$reset "$bin/mapped_time" --ping 3 "$runs" "${size[@]}" "${command[@]}" \
    "${list[@]}" >"$work/$name.answer" 2>>"$work/$name.log"
  unset XDG_CONFIG_HOME
done

echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
printf '%-46s %12s %12s\n' "median of $runs runs ($seconds s each)" ours "Audacious GTK"
row() {  # row <label> <file suffix> <column>
  printf '%-46s %12s %12s\n' "$1" "$(median "$work/ours.$2" "$3")" "$(median "$work/audacious.$2" "$3")"
}
field() {  # field <file> <pattern>: the number after "median" on the matching line
  grep "$2" "$1" | sed -E 's/.*median (-?[0-9.]+).*/\1/'
}
row "idle, window shown (% of one core)" shown 1
row "X server's share while idle (% of one core)" shown 2
row "write calls per second while idle" shown 3
row "idle, minimised (% of one core)" minimised 1
row "X server's share while minimised" minimised 2
printf '%-46s %12s %12s\n' "start to mapped window (ms)" \
  "$(field "$work/ours.start" start-up)" "$(field "$work/audacious.start" start-up)"
printf '%-46s %12s %12s\n' "private dirty memory (MiB)" \
  "$(field "$work/ours.start" memory)" "$(field "$work/audacious.start" memory)"
printf '%-46s %12s %12s\n' "first answer after a 3000-entry list maps (ms)" \
  "$(field "$work/ours.answer" 'first answer')" "$(field "$work/audacious.answer" 'first answer')"
printf '%-46s %12s %12s\n' "longest answer in the 3 s after (ms)" \
  "$(field "$work/ours.answer" longest)" "$(field "$work/audacious.answer" longest)"
