#!/usr/bin/env python3
"""What the song player is heard to do, through the real output into a private
PulseAudio null sink, recorded with parec:

  gapless   two LAME tracks cut from one continuous tone join with no 5 ms of silence
  mixed     WAV -> MP3 -> MP3 -> WAV (a tone of its own each): no silence over 50 ms
            at a change, never two songs at once, in list order
  pause     a pause is silent within 30 ms of the command
  position  the position the player reports is the one heard (within 30 ms)

  heard_e2e.py <gapless_probe> <work folder>

Exits 77 (skipped) when pulseaudio, parec, pacat, sox or lame is missing.
"""
import math
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
from array import array

RATE = 44100
LOUD = 300  # a sample louder than this is sound


def main():
    probe, work = sys.argv[1], sys.argv[2]
    for tool in ("pulseaudio", "parec", "pacat", "sox", "lame"):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is not installed")
            return 77
    shutil.rmtree(work, ignore_errors=True)
    for sub in ("runtime", "tmp", "home", "config"):
        os.makedirs(os.path.join(work, sub))
    os.chmod(os.path.join(work, "runtime"), 0o700)
    env = dict(os.environ)
    socket = os.path.join(work, "runtime", "pulse.sock")
    env.update(XDG_RUNTIME_DIR=os.path.join(work, "runtime"), TMPDIR=os.path.join(work, "tmp"),
               HOME=os.path.join(work, "home"), XDG_CONFIG_HOME=os.path.join(work, "config"),
               PULSE_SERVER="unix:" + socket, QT_QPA_PLATFORM="offscreen")
    for name in ("SDL_AUDIODRIVER", "ORFEOLA_AUDIO_SINK", "DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)

    server = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
         "--disable-shm=yes", "-L", f"module-null-sink sink_name=probe rate={RATE}",
         "-L", f"module-native-protocol-unix socket={socket}"],
        env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "pulse.log"), "w"))
    try:
        deadline = time.monotonic() + 10
        while not os.path.exists(socket):
            if time.monotonic() > deadline or server.poll() is not None:
                print("FAILED: the private PulseAudio did not start")
                return 1
            time.sleep(0.05)
        time.sleep(0.2)
        failures = []
        for name, check in CHECKS:
            print(f"--- {name}")
            problems = check(probe, work, env)
            for problem in problems:
                print(f"FAILED ({name}): {problem}")
            failures += problems
        return 1 if failures else 0
    finally:
        server.send_signal(signal.SIGTERM)
        server.wait(timeout=10)


def sox(env, *args):
    subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", "-b", "16", *args], env=env,
                   check=True)


def lame(env, wav, mp3):
    subprocess.run(["lame", "--quiet", "-V2", wav, mp3], env=env, check=True)


class Recording:
    """parec on the null sink's monitor; each block is kept with the moment it arrived."""

    def __init__(self, env):
        self.blocks = []
        # The sink sends its monitor nothing while no stream plays into it: a
        # stream of silence keeps it going, so that every moment is recorded.
        self.keeper = subprocess.Popen(
            ["pacat", "--playback", "-d", "probe", "--format=s16le", f"--rate={RATE}",
             "--channels=2", "--raw", "--latency-msec=20", "/dev/zero"], env=env)
        self.parec = subprocess.Popen(
            ["parec", "-d", "probe.monitor", "--format=s16le", f"--rate={RATE}", "--channels=2",
             "--latency-msec=5", "--raw"], env=env, stdout=subprocess.PIPE)
        self.thread = threading.Thread(target=self._read)
        self.thread.start()
        # parec takes a while to connect: the recording starts with its first block.
        deadline = time.monotonic() + 10
        while not self.blocks and time.monotonic() < deadline:
            time.sleep(0.02)
        time.sleep(0.2)

    def _read(self):
        while True:
            data = self.parec.stdout.read1(4096)
            if not data:
                return
            self.blocks.append((time.monotonic(), data))

    def stop(self):
        time.sleep(0.3)
        self.parec.terminate()
        self.thread.join()
        self.keeper.terminate()
        self.keeper.wait()
        raw = b"".join(data for _, data in self.blocks)
        raw = raw[: len(raw) // 4 * 4]
        samples = array("h")
        samples.frombytes(raw)
        self.left = samples[0::2]
        # The clock time of sample 0: the block that arrived soonest after its
        # last sample was played says it best.
        end, offset = 0, None
        for arrived, data in self.blocks:
            end += len(data) // 4
            start = arrived - end / RATE
            offset = start if offset is None else min(offset, start)
        self.t0 = offset
        return self

    def time_of(self, index):
        return self.t0 + index / RATE

    def index_of(self, t):
        return int((t - self.t0) * RATE)

    def sound(self):
        loud = [i for i in range(0, len(self.left), 4) if abs(self.left[i]) > LOUD]
        return (loud[0], loud[-1]) if loud else (None, None)

    def silences(self, first, last, window):
        """Runs of at least `window` samples without sound between first and last, as (start, length)."""
        runs, start = [], None
        for i in range(first, last + 1):
            if abs(self.left[i]) > LOUD:
                if start is not None and i - start >= window:
                    runs.append((start, i - start))
                start = None
            elif start is None:
                start = i
        return runs


def run_probe(probe, env, args, timeout=40):
    done = subprocess.run([probe, *args], env=env, capture_output=True, text=True, timeout=timeout)
    events = []
    for line in done.stdout.splitlines():
        parts = line.split(" ", 2)
        if len(parts) >= 2 and parts[1].isdigit():
            events.append((parts[0], int(parts[1]) / 1e6, parts[2] if len(parts) > 2 else ""))
    problems = [] if done.returncode == 0 else [
        f"the probe ended with {done.returncode}: {done.stdout[-300:]} {done.stderr[-300:]}"]
    return events, problems


def record(probe, env, args):
    """Runs the probe while the sink is recorded: (recording, events, problems, first, last),
    first and last the first and last sample of sound (None when none was heard)."""
    recording = Recording(env)
    events, problems = run_probe(probe, env, args)
    recording.stop()
    first, last = recording.sound()
    if first is None:
        problems.append("nothing was heard")
    return recording, events, problems, first, last


def check_gapless(probe, work, env):
    tone = os.path.join(work, "tone.wav")
    sox(env, tone, "synth", "4", "sine", "440", "gain", "-6")
    songs = []
    for part, start in (("a", "0"), ("b", "2")):
        wav, mp3 = os.path.join(work, part + ".wav"), os.path.join(work, part + ".mp3")
        subprocess.run(["sox", tone, wav, "trim", start, "2"], env=env, check=True)
        lame(env, wav, mp3)
        songs.append(mp3)
    recording, events, problems, first, last = record(probe, env, songs)
    if first is None:
        return problems
    heard_ms = (last - first) * 1000 / RATE
    print(f"heard {heard_ms:.1f} ms of tone; changes: {[e for e in events if e[0] == 'changed']}")
    gaps = recording.silences(first, last, RATE * 5 // 1000)
    if gaps:
        problems.append(f"{len(gaps)} silences of 5 ms or more, the longest "
                        f"{max(g[1] for g in gaps) * 1000 / RATE:.1f} ms")
    if abs(heard_ms - 4000) > 30:
        problems.append(f"heard {heard_ms:.1f} ms of a 4000 ms tone")
    if [e[2] for e in events if e[0] == "changed"] != ["b"]:
        problems.append("the second track was not reported once as heard")
    return problems


def goertzel(x, start, n, freq):
    w = 2 * math.pi * freq / RATE
    coeff = 2 * math.cos(w)
    s1 = s2 = 0.0
    for i in range(start, start + n):
        s0 = x[i] + coeff * s1 - s2
        s2, s1 = s1, s0
    return s1 * s1 + s2 * s2 - coeff * s1 * s2


def check_mixed(probe, work, env):
    freqs = [330, 550, 770, 990]
    songs = []
    for k, (name, freq) in enumerate(zip(("w1.wav", "m2.mp3", "m3.mp3", "w4.wav"), freqs)):
        path = os.path.join(work, name)
        if name.endswith(".wav"):
            sox(env, path, "synth", "1.5", "sine", str(freq), "gain", "-8")
        else:
            wav = path[:-4] + ".src.wav"
            sox(env, wav, "synth", "1.5", "sine", str(freq), "gain", "-8")
            lame(env, wav, path)
        songs.append(path)
    recording, events, problems, first, last = record(probe, env, songs)
    if first is None:
        return problems
    # The silence at each change, in list order.
    changes = recording.silences(first, last, RATE // 1000)
    print("silence at the changes: " +
          ", ".join(f"{round(g[1] * 1000 / RATE, 1)} ms" for g in changes))
    for k, (start, length) in enumerate(changes):
        if length > RATE * 50 // 1000:
            problems.append(f"{length * 1000 / RATE:.1f} ms of silence at change {k + 1}")
    # Per 10 ms: the power of each song's tone. A window holds two songs at
    # once when two tones are both near their full power there.
    n = RATE // 100
    powers = [[goertzel(recording.left, i, n, f) for f in freqs]
              for i in range(first, last - n, n)]
    full = []
    for k in range(len(freqs)):
        own = sorted(p[k] for p in powers if max(range(len(freqs)), key=lambda j: p[j]) == k)
        full.append(own[len(own) // 2] if own else 0)
    order = []
    for p in powers:
        strong = [k for k in range(len(freqs)) if full[k] and p[k] > 0.6 * full[k]]
        if len(strong) > 1:
            problems.append("two songs heard at once")
            break
        if strong and (not order or order[-1] != strong[0]):
            order.append(strong[0])
    if order != list(range(len(freqs))):
        problems.append(f"songs heard in the order {order}")
    return problems


def check_pause(probe, work, env):
    wav, mp3 = os.path.join(work, "long.wav"), os.path.join(work, "long.mp3")
    sox(env, wav, "synth", "3", "sine", "440", "gain", "-6")
    lame(env, wav, mp3)
    recording, events, problems, first, last = record(
        probe, env, ["--pause-at", "1000", "--pause-for", "700", mp3])
    paused = [e[1] for e in events if e[0] == "pause"]
    if not paused:
        return problems + ["the probe never paused"]
    if first is None:
        return problems
    gaps = [g for g in recording.silences(first, last, RATE // 5)]
    if not gaps:
        return problems + ["no pause was heard"]
    silent_at = recording.time_of(gaps[0][0])
    delay_ms = (silent_at - paused[0]) * 1000
    print(f"pause command to silence: {delay_ms:.1f} ms")
    if delay_ms > 30:
        problems.append(f"silent {delay_ms:.1f} ms after the pause command")
    return problems


def check_position(probe, work, env):
    wav, mp3 = os.path.join(work, "late.wav"), os.path.join(work, "late.mp3")
    sox(env, wav, "synth", "2", "sine", "440", "gain", "-6", "pad", "1", "0")
    lame(env, wav, mp3)
    problems = []
    for song in (mp3, wav):  # the decoder's device, then the song's own MCI device
        print(os.path.basename(song))
        problems += check_position_of(probe, env, song)
    return problems


def check_position_of(probe, env, song):
    recording, events, problems, first, _ = record(probe, env, ["--positions", song])
    if first is None:
        return problems
    onset = recording.time_of(first)
    # Each position read says when the tone (at 1000 ms of the song) is heard.
    predicted = sorted(t + (1000 - int(ms)) / 1000 for name, t, ms in events
                       if name == "position" and 200 <= int(ms) <= 2800)
    if not predicted:
        return problems + ["no position was read while the song played"]
    error_ms = (predicted[len(predicted) // 2] - onset) * 1000
    print(f"position shown minus position heard: {error_ms:.1f} ms over {len(predicted)} reads")
    if abs(error_ms) > 30:
        problems.append(f"the position shown is {error_ms:.1f} ms off the one heard")
    return problems


CHECKS = [("gapless", check_gapless), ("mixed", check_mixed), ("pause", check_pause),
          ("position", check_position)]

if __name__ == "__main__":
    sys.exit(main())
