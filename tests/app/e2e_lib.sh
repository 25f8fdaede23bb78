# Shared pieces of the real-window tests; sourced, not run.
#
#   private_bus "$@"                    first thing: runs the test again under a
#                                       session bus of its own (never the user's)
#   e2e_setup <work folder> <tool>...   fresh work folder with its own settings, cache and
#                                       runtime folders; exits 77 (skipped) when a
#                                       tool is missing
#   start_xvfb                          a private X server; exports DISPLAY
#   spawn <log> <command>...            starts a process that cleanup ends; sets $spawned
#   start_tray                          an X11 tray host (trayer) at the top right; sets
#                                       $tray once it holds the notification area
#   wait_for <seconds> <command>...     retries the command until it succeeds
#   find_window                         the player's shown window into $window; false
#                                       while there is none
#   expect_ended_cleanly <pid> [<s>]     waits (10 s) for a closed player to end,
#                                       and fails unless it ended with status 0
#   fail <text>                         ends the test as failed

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; }
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

private_bus() {
  [ -n "${ORFEOLA_TEST_PRIVATE_BUS:-}" ] && return
  command -v dbus-run-session >/dev/null || { echo "skipped: dbus-run-session is not installed"; exit 77; }
  export ORFEOLA_TEST_PRIVATE_BUS=1
  exec dbus-run-session -- "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
}

e2e_setup() {
  work=$1
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
  rm -rf "$work" && mkdir -p "$work/config" "$work/runtime" "$work/tmp" && chmod 700 "$work/runtime"
  # The cache (the songs' pictures go there) and the state folder (crash
  # reports) too: nothing is written outside.
  export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp \
    XDG_CACHE_HOME=$work/cache XDG_STATE_HOME=$work/state
  unset WAYLAND_DISPLAY
  # The user's session bus (and its tray host) stays out of the test.
  [ -n "${ORFEOLA_TEST_PRIVATE_BUS:-}" ] || unset DBUS_SESSION_BUS_ADDRESS
}

start_xvfb() {
  # Xvfb picks a free display and reports it. Without -noreset it starts over
  # each time its last client leaves, and a client that connects meanwhile
  # (the next program a test starts, a tool's query) is refused.
  exec 3< <(Xvfb -displayfd 1 -noreset -screen 0 1024x768x24 -nolisten tcp 2>"$work/xvfb.log")
  local display
  read -r -t 20 display <&3 || fail "Xvfb did not start"
  pids+=($!)
  export DISPLAY=:$display QT_QPA_PLATFORM=xcb
}

spawn() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 &
  spawned=$!
  pids+=($spawned)
}

# Whether a tray host holds screen 0's notification area: the selection that
# the player looks for before it adds its icon. trayer's window exists before
# it takes the selection, and under load the two can be seconds apart.
tray_owned() {
  python3 -c '
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
d = x.XOpenDisplay(None)
sys.exit(0 if d and x.XGetSelectionOwner(d, x.XInternAtom(d, b"_NET_SYSTEM_TRAY_S0", 0)) else 1)'
}

start_tray() {
  spawn "$work/trayer.log" trayer --edge top --align right --widthtype pixel --width 120 \
    --height 32 --SetDockType false
  tray=$spawned
  # One that starts slowly on a loaded machine gets the time it needs; one
  # that ends says why in its log.
  wait_for 30 tray_ready || fail "the tray did not take the notification area: $(tail -n 5 "$work/trayer.log")"
}
tray_ready() {
  kill -0 "$tray" 2>/dev/null || fail "the tray ended at start: $(tail -n 5 "$work/trayer.log")"
  tray_owned
}

find_window() {
  window=$(xdotool search --onlyvisible --name 'ZOLV Orfeola$' 2>/dev/null | head -n1)
  [ -n "$window" ]
}

wait_for() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

expect_ended_cleanly() {
  local pid=$1 seconds=${2:-10}
  wait_for "$seconds" bash -c "! kill -0 $pid 2>/dev/null" || fail "the player did not close"
  wait "$pid"
  local status=$?
  [ "$status" = 0 ] || fail "the player ended with status $status"
}
