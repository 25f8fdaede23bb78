# Shared pieces of the sound-server benchmarks; sourced, not run.
#
#   cpu_us <pid>                       processor time of every thread, in µs
#   cpu_beside <name> <player> <server> <seconds>
#                                      sleeps, then prints both processes' use
#                                      over that time, in % of one core
#   timing <recording> <start> <stop> [start name] [stop name]
#                                      in a raw 44.1 kHz stereo recording: ms
#                                      from frame <start> to the first sound,
#                                      and from frame <stop> to the first
#                                      20 ms of silence

cpu_us() {
  local sum=0 ns
  for stat in /proc/"$1"/task/*/schedstat; do
    read -r ns _ <"$stat" 2>/dev/null || continue
    sum=$((sum + ns / 1000))
  done
  echo "$sum"
}

cpu_beside() {
  local s0 p0 s1 p1
  s0=$(cpu_us "$3"); p0=$(cpu_us "$2")
  sleep "$4"
  s1=$(cpu_us "$3"); p1=$(cpu_us "$2")
  # A thread that ended meanwhile takes its time with it.
  awk -v n="$1" -v s=$((s1 - s0)) -v p=$((p1 - p0)) -v t="$4" 'BEGIN {
    if (p < 0) p = 0
    printf "%-8s player %.2f%%  server %.2f%%  together %.2f%%\n", n, p / t / 1e4, s / t / 1e4,
      (p + s) / t / 1e4 }'
}

timing() {
  python3 - "$1" "$2" "$3" "${4:-play}" "${5:-pause}" <<'PY'
import array, sys
pcm = array.array('h', open(sys.argv[1], 'rb').read())
n = len(pcm) // 2
loud = lambda f: abs(pcm[2 * f]) > 64 or abs(pcm[2 * f + 1]) > 64
start, stop = int(sys.argv[2]), int(sys.argv[3])
first = next((f for f in range(start, n) if loud(f)), n)
run, f = 0, stop
while f < n and run < 882:
    run = 0 if loud(f) else run + 1
    f += 1
print("%s to first sound  %.1f ms" % (sys.argv[4], (first - start) / 44.1))
print("%s to silence     %.1f ms" % (sys.argv[5], (f - run - stop) / 44.1))
PY
}
