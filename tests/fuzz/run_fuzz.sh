#!/usr/bin/env bash
# Runs a decoder fuzz target for a bounded time, seeded with the conformance
# bitstreams when they are present. New inputs go to a scratch corpus.
set -euo pipefail
target=$1
seconds=$2
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
seeds=()
if [ -d "${ORFEOLA_CONFORMANCE_DIR:-}" ]; then
  seeds+=("$ORFEOLA_CONFORMANCE_DIR")
else
  echo "conformance bitstreams not found: fuzzing from an empty corpus"
fi
exec "$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=20 \
  -print_final_stats=1 "$corpus" "${seeds[@]}"
