#!/usr/bin/env python3
"""The table's sound on a real audio server: a PulseAudio daemon of the test's own with one
null sink, the real game server, and the table launched by the lobby with PULSE_SERVER set.

1. Waiting alone at a table (the server runs with --bots 2), the table plays its background
   loop: a playback stream is open and the sink's monitor hears it.
2. A second person (whose table has no audio server) fills the table and a hand runs: the
   table's sounds reach the sink.

Skipped only when PulseAudio is not installed. Every process started here is ended, the
audio daemon too, whatever happens.

    sound_e2e.py TABLEGAME LOBBY TIANJIN_SERVER BUILD_DIR"""

import array
import glob
import os
import shutil
import subprocess
import sys
import time

from table_rig import TableRig

table_game, lobby, server, build = sys.argv[1:5]
if shutil.which("pulseaudio") is None:
    print("skipped: pulseaudio is not installed (scripts/setup installs it)")
    sys.exit(0)
for tool in ("pactl", "parec"):
    if shutil.which(tool) is None:
        print(f"FAIL: {tool} is missing (Debian pulseaudio-utils; scripts/setup installs it)", file=sys.stderr)
        sys.exit(1)
for folder in ("music", "tianjin"):
    if not glob.glob(os.path.join(build, "common", folder, "*.wav")):
        print(f"FAIL: no sounds in {build}/common/{folder}: build the 'sounds' target first", file=sys.stderr)
        sys.exit(1)

SINK = "tgnull"
RATE = 22050
LOUD = 1000    # a sample magnitude only real sound reaches (full scale 32767)

rig = TableRig("tg-e2e-sound.")
pulse_dir = rig.path("pulse")
os.makedirs(pulse_dir, mode=0o700)
pulse_env = dict(os.environ, PULSE_SERVER=f"unix:{pulse_dir}/native")
# QtMultimedia reaches PulseAudio through libpulse itself; PULSE_SERVER is all it needs.
rig.env["PULSE_SERVER"] = pulse_env["PULSE_SERVER"]


def pactl(*args):
    done = subprocess.run(["pactl", *args], env=pulse_env, capture_output=True, text=True, timeout=10)
    return done.stdout if done.returncode == 0 else None


def streams():
    out = pactl("list", "short", "sink-inputs")
    return None if out is None else [line for line in out.splitlines() if line.strip()]


def peak(seconds):
    """The largest sample magnitude that reached the sink in the next SECONDS."""
    raw = rig.path("monitor.raw")
    rec = rig.start(["parec", "-d", f"{SINK}.monitor", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=1",
                     "--latency-msec=20"],
                    stdout=open(raw, "wb"), stderr=subprocess.DEVNULL, env=pulse_env)
    time.sleep(seconds)
    rig.stop(rec)
    samples = array.array("h")
    data = open(raw, "rb").read()
    samples.frombytes(data[:len(data) - len(data) % 2])
    # The null sink renders in blocks: a short recording may hold less than its length, even
    # nothing; the callers listen again until their deadline.
    return max((abs(s) for s in samples), default=0)


def loud_within(what, seconds):
    rig.wait(what, lambda: peak(1.5) > LOUD, seconds, step=0)


try:
    rig.start(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--log-level=error",
               "-L", f"module-native-protocol-unix auth-anonymous=1 socket={pulse_dir}/native",
               "-L", f"module-null-sink sink_name={SINK}"],
              env=dict(os.environ, PULSE_RUNTIME_PATH=pulse_dir, XDG_RUNTIME_DIR=pulse_dir, HOME=pulse_dir),
              stdout=subprocess.DEVNULL, stderr=open(rig.path("pulse.err"), "w"))
    rig.wait("the audio server", lambda: pactl("info") is not None, 15, step=0.2)

    port = rig.start_server(server, "--bots", "2", "--pace-ms", "60", "--turn-seconds", "3", "--claim-seconds", "3",
                            "--timeout-limit", "1")
    rig.start_table(lobby, table_game, port, "alice", rig.key("alice"))
    rig.wait_for_login("alice")

    # 1. The background loop plays while the table waits for its fourth person.
    rig.wait("a playback stream", lambda: streams(), 30, step=0.2)
    loud_within("the background loop at the sink", 10)
    if "no audio output" in rig.log("lobby.err") + rig.log("lobby.out"):
        rig.fail("the table found no audio output", logs=("lobby.err", "pulse.err"))

    # The music switch of the settings window: the loop stops at once, and comes back.
    snap = rig.snapshot(lobby)
    rig.click(lobby, snap, "AnNiu", 3)
    snap = rig.wait("the sound settings window",
                    lambda: (lambda s: s if s and next(f for f in s["forms"] if f["name"] == "VosSet")["visible"] else None)(
                        rig.snapshot(lobby, required=False)), 10, step=0.2)
    rig.click(lobby, snap, "Command2", 0, form="VosSet")
    rig.wait("the music switched off", lambda: not rig.snapshot(lobby)["state"]["MusicOn"], 10, step=0.2)
    rig.wait("silence at the sink", lambda: not streams() or peak(2.5) <= 100, 10, step=0)
    rig.click(lobby, snap, "Command2", 0, form="VosSet")
    loud_within("the loop back at the sink", 10)

    # 2. Bob fills the table, unheard (his table has no audio server); the hand's sounds reach the sink.
    rig.start_table_on("2", lobby, table_game, port, "bob", rig.key("bob"),
                       PULSE_SERVER=f"unix:{rig.path('no-such-socket')}")
    rig.wait_for_login("bob")
    rig.wait("a hand in progress",
             lambda: (lambda s: s and s["state"]["HandInProgress"])(rig.snapshot(lobby, required=False)), 60)
    seen_stream = False
    deadline = time.monotonic() + 30
    heard = 0
    while time.monotonic() < deadline and not (seen_stream and heard > LOUD):
        seen_stream = seen_stream or bool(streams())
        heard = max(heard, peak(2.0))
    if not seen_stream or heard <= LOUD:
        rig.fail(f"during the hand: stream seen {seen_stream}, loudest sample {heard}", logs=("lobby.err", "server.err"))
    print(f"sound: loop heard, switched off and on; hand sounds heard (peak {heard})")
finally:
    rig.close()
