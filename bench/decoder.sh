#!/usr/bin/env bash
# Decoder speed and memory against peer decoders, measured in one run.
#
# Decodes the same 300 s streams (Layer I, II and III at 44.1 kHz stereo, Layer
# III at variable rate, and MPEG-2 Layer III at 22.05 kHz) with sonidec, mpg123
# and ffmpeg, and prints the CPU time of each (median of paired runs), the ratio
# ours/mpg123, callgrind instructions per second of audio, and sonidec's peak
# memory. Then times Open on 10-minute files (variable rate with and without an
# info frame, constant rate without one), warm and cold in the page cache.
#
#   bench/decoder.sh [build-dir]        (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
bin=$build/bin
seconds=${BENCH_SECONDS:-300}
runs=${BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in sox lame twolame mpg123 ffmpeg valgrind /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/setup installs it)"; exit 1; }
done
[ -x "$bin/sonidec" ] || { echo "bench: build first: cmake --preset release && cmake --build --preset release"; exit 1; }

echo "making ${seconds} s test streams..."
# Music-like material: a chord progression with noise, so every layer works hard.
sox -n -r 44100 -c 2 -b 16 "$work/signal.wav" synth "$seconds" sine 220-880 sine 330 \
  pinknoise tremolo 3 40 gain -9 2>/dev/null
sox "$work/signal.wav" -r 22050 "$work/signal22.wav" 2>/dev/null
streams=()
if [ -x "$bin/testenc" ]; then
  "$bin/testenc" --layer 1 --bitrate 384 "$work/signal.wav" "$work/layer1.mp1" >/dev/null
  streams+=("Layer I 384k:$work/layer1.mp1")
else
  echo "bench: $bin/testenc not built; skipping Layer I"
fi
twolame --quiet -b 192 "$work/signal.wav" "$work/layer2.mp2"
lame --quiet --noreplaygain -b 128 "$work/signal.wav" "$work/layer3.mp3"
lame --quiet --noreplaygain -b 64 "$work/signal22.wav" "$work/mpeg2.mp3"
lame --quiet --noreplaygain -V2 "$work/signal.wav" "$work/vbr.mp3"
streams+=("Layer II 192k:$work/layer2.mp2" "Layer III 128k:$work/layer3.mp3"
          "Layer III VBR -V2:$work/vbr.mp3" "MPEG-2 L3 64k 22kHz:$work/mpeg2.mp3")

# CPU seconds (user + system) of one run of a command, measured over $repeat
# back-to-back runs (the clock ticks in 10 ms).
repeat=${BENCH_REPEAT:-5}
cpu_once() {
  /usr/bin/time -o "$work/time.txt" -f "%U %S" \
    bash -c 'for _ in $(seq '"$repeat"'); do "$@" >/dev/null 2>&1; done' _ "$@"
  tail -n 1 "$work/time.txt" | awk -v n="$repeat" '{print ($1 + $2) / n}'
}
median() {
  printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# mpg123 -w writes a WAV file as we do; mpg123 -t decodes and writes nothing. Each
# of the $runs rounds times every decoder once, one after the other, so that a drift
# in the machine's load falls on all of them; each column is the median of its rounds.
printf "\nCPU seconds, median of %d paired runs of %d decodes each:\n" "$runs" "$repeat"
printf "%-22s %10s %10s %10s %10s %12s %12s %14s\n" "stream" "sonidec s" "mpg123 s" \
  "mpg123 -t" "ffmpeg s" "ours/mpg123" "ours/-t" "ffmpeg/mpg123"
for entry in "${streams[@]}"; do
  name=${entry%%:*}
  file=${entry#*:}
  ours_runs=() peer_runs=() test_runs=() ff_runs=()
  for _ in $(seq "$runs"); do
    ours_runs+=("$(cpu_once "$bin/sonidec" convert "$file" "$work/out.wav")")
    peer_runs+=("$(cpu_once mpg123 -q -w "$work/peer.wav" "$file")")
    test_runs+=("$(cpu_once mpg123 -q -t "$file")")
    ff_runs+=("$(cpu_once ffmpeg -nostdin -v quiet -y -i "$file" -f wav "$work/ff.wav")")
  done
  ours=$(median "${ours_runs[@]}")
  peer=$(median "${peer_runs[@]}")
  test_only=$(median "${test_runs[@]}")
  ff=$(median "${ff_runs[@]}")
  printf "%-22s %10.3f %10.3f %10.3f %10.3f %12.2f %12.2f %14.2f\n" "$name" "$ours" "$peer" \
    "$test_only" "$ff" "$(awk "BEGIN{print $ours / $peer}")" \
    "$(awk "BEGIN{print $ours / $test_only}")" "$(awk "BEGIN{print $ff / $peer}")"
done

echo
echo "callgrind instructions per second of audio (30 s excerpts):"
printf "  %-22s %16s %16s %8s\n" "stream" "sonidec" "mpg123" "ratio"
callgrind() {
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$@" >/dev/null 2>"$work/cg.log" || true
  grep -E '^(summary|totals):' "$work/cg.out" | head -n 1 | awk '{print $2}'
}
for entry in "${streams[@]}"; do
  name=${entry%%:*}
  file=${entry#*:}
  excerpt="$work/excerpt-$(basename "$file")"
  head -c $(( $(stat -c %s "$file") / 10 )) "$file" > "$excerpt"
  length=$("$bin/sonidec" info "$excerpt" | awk '/length:/ {gsub(/[()]/,"",$3); print $3}')
  ours=$(callgrind "$bin/sonidec" convert "$excerpt" "$work/out.wav")
  peer=$(callgrind mpg123 -q -w "$work/peer.wav" "$excerpt")
  printf "  %-22s %16.0f %16.0f %8.2f\n" "$name" "$(awk "BEGIN{print $ours / ($length / 1000.0)}")" \
    "$(awk "BEGIN{print $peer / ($length / 1000.0)}")" "$(awk "BEGIN{print $ours / $peer}")"
done

echo
echo "sonidec convert memory:"
for entry in "${streams[@]}"; do
  name=${entry%%:*}
  file=${entry#*:}
  /usr/bin/time -o "$work/time.txt" -f "%M" "$bin/sonidec" convert "$file" "$work/out.wav" >/dev/null 2>&1
  rss=$(tail -n 1 "$work/time.txt")
  /usr/bin/time -o "$work/time.txt" -f "%M" "$bin/sonidec" convert "$work/excerpt-$(basename "$file")" "$work/out.wav" >/dev/null 2>&1
  rss_short=$(tail -n 1 "$work/time.txt")
  printf "  %-22s peak RSS %6.2f MiB (30 s excerpt: %6.2f MiB)\n" "$name" "$(awk "BEGIN{print $rss / 1024}")" "$(awk "BEGIN{print $rss_short / 1024}")"
done

echo
if [ -x "$bin/decoder_open" ]; then
  echo "Open of 10-minute files (best warm run; median cold run):"
  sox "$work/signal.wav" "$work/signal.wav" "$work/ten.wav" 2>/dev/null
  lame --quiet --noreplaygain -V2 "$work/ten.wav" "$work/ten-vbr.mp3"
  lame --quiet --noreplaygain -t -V2 "$work/ten.wav" "$work/ten-vbr-noinfo.mp3"
  lame --quiet --noreplaygain -t -b 128 "$work/ten.wav" "$work/ten-cbr-noinfo.mp3"
  "$bin/decoder_open" "$work/ten-vbr.mp3" "$work/ten-vbr-noinfo.mp3" "$work/ten-cbr-noinfo.mp3"
else
  echo "bench: $bin/decoder_open not built; skipping the Open times"
fi
