#!/usr/bin/env bash
# Encodes synthetic signals with testenc in every layer, allocation table,
# channel count and with and without CRC, decodes them with mpg123 and ffmpeg
# (independent decoders, run as black boxes), and requires each decoding to be
# close to the input. ffmpeg also checks every CRC word.
# usage: roundtrip.sh TESTENC WORKDIR
set -euo pipefail
testenc=$1
work=$2
mkdir -p "$work"
cd "$work"

for tool in mpg123 ffmpeg; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/setup installs it)"
    exit 0
  fi
done

failures=0
# layer rate channels kbit/s crc signal min-SNR-dB (about 10 dB below what is reached)
while read -r layer rate channels kbps crc signal min_snr; do
  [[ -z "$layer" || "$layer" == \#* ]] && continue
  name="l${layer}-${rate}-${channels}ch-${kbps}-${crc}-${signal}"
  flags=()
  [[ "$crc" == crc ]] && flags+=(--crc)
  lag=()
  if [[ "$signal" == sine ]]; then
    source_args=(--sine 1000 --seconds 2)
    lag=(--lag 481)  # a sine repeats: give the filterbanks' delay
  else
    source_args=(--demo --seconds 3)
  fi
  "$testenc" --layer "$layer" --rate "$rate" --channels "$channels" --bitrate "$kbps" \
    "${flags[@]}" "${source_args[@]}" --write-input "$name.in.wav" "$name.mp2"

  # Neither decoder may read the case table on standard input.
  mpg123 -q -w "$name.mpg123.wav" "$name.mp2" </dev/null
  ffmpeg -nostdin -v error -err_detect crccheck -y -i "$name.mp2" "$name.ffmpeg.wav" \
    2>"$name.ffmpeg.log"
  for decoder in mpg123 ffmpeg; do
    if result=$("$testenc" --compare "$name.in.wav" "$name.$decoder.wav" "${lag[@]}" \
      --min-snr "$min_snr" 2>&1); then
      echo "ok   $name $decoder: $result"
    else
      echo "FAIL $name $decoder (want >= $min_snr dB): $result"
      failures=$((failures + 1))
    fi
  done
  if [[ -s "$name.ffmpeg.log" ]]; then
    echo "FAIL $name: ffmpeg reports: $(head -3 "$name.ffmpeg.log")"
    failures=$((failures + 1))
  fi
done <<'EOF'
# Layer I
1 44100 2 384 nocrc demo 65
1 32000 1 128 crc demo 65
1 48000 2 192 crc sine 55
# Layer II, each allocation table
2 44100 2 192 nocrc demo 63
2 48000 2 256 crc demo 63
2 44100 2 112 crc sine 50
2 44100 1 96 nocrc demo 62
2 44100 1 32 crc demo 25
2 32000 1 48 nocrc demo 40
EOF

if ((failures)); then
  echo "$failures failures"
  exit 1
fi
echo "all round trips passed"
