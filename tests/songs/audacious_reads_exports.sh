#!/usr/bin/env bash
# Audacious, as a black-box peer, reads the playlists that Save As writes:
# the M3U, PLS and XSPF exports of the same songs (one inside the list's
# folder, one in a folder below it with a name that needs escaping, one
# outside) give Audacious the same files, in order. Skipped when Audacious
# is not installed.
#
#   audacious_reads_exports.sh <list_export_probe> <MPEG audio file> <work folder>
set -uo pipefail
probe=$1
song=$2
work=$3
fail() { echo "FAILED: $*"; exit 1; }
for tool in audacious audtool dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
if [ -z "${ORFEOLA_TEST_PRIVATE_BUS:-}" ]; then
  export ORFEOLA_TEST_PRIVATE_BUS=1
  exec dbus-run-session -- "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
fi
rm -rf "$work" && mkdir -p "$work/lists/sub dir" "$work/elsewhere" "$work/home"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data \
  XDG_CACHE_HOME=$work/home/cache XDG_RUNTIME_DIR=$work/home
chmod 700 "$work/home"
files=("$work/lists/one.mp2" "$work/lists/sub dir/Caf$(printf '\xc3\xa9') & #2.mp2"
  "$work/elsewhere/three.mp2")
for f in "${files[@]}"; do cp "$song" "$f"; done

audacious -H >"$work/audacious.log" 2>&1 &
peer=$!
trap 'kill $peer 2>/dev/null' EXIT
for _ in $(seq 100); do audtool version >/dev/null 2>&1 && break; sleep 0.1; done
audtool version >/dev/null 2>&1 || fail "Audacious did not start: $(tail -3 "$work/audacious.log")"

for list in party.m3u party.m3u8 party.pls party.xspf; do
  "$probe" "$work/lists/$list" One "${files[0]}" "Café" "${files[1]}" Three "${files[2]}" ||
    fail "the export $list"
  audtool playlist-clear
  audtool playlist-addurl "$work/lists/$list"
  loaded() { [ "$(audtool playlist-length)" = 3 ]; }
  for _ in $(seq 50); do loaded && break; sleep 0.1; done
  loaded || fail "Audacious read $(audtool playlist-length) songs from $list: $(cat "$work/lists/$list")"
  for i in 1 2 3; do
    got=$(audtool playlist-song-filename "$i")
    [ "$got" = "${files[i - 1]}" ] || fail "$list song $i: Audacious has '$got'"
  done
done
audtool shutdown
wait "$peer"
echo "Audacious reads every export"
