#!/usr/bin/env python3
"""Whole-process measurement of the table client over real hands: the real game server with
three bots, the client offscreen and untouched (it switches itself to automatic play after
its first time-out). Reports the client's CPU seconds per hand, its peak memory, the
server's CPU, and keeps screenshots taken along the way.

    game_bench.py BUILD_BIN_DIR HANDS [OUT_DIR]

Not a test: numbers for people to read (bench/README.md)."""

import hashlib
import hmac
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

bin_dir, hands = sys.argv[1], int(sys.argv[2])
out = sys.argv[3] if len(sys.argv) > 3 else "artifacts/bench"
os.makedirs(out, exist_ok=True)
work = tempfile.mkdtemp(prefix="tg-bench-game.")
bus = os.path.join(work, "bus")
os.makedirs(bus, mode=0o700)
env = dict(os.environ, TABLEGAME_RUNTIME_DIR=bus)
env.pop("XDG_RUNTIME_DIR", None)
ticks = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks


def peak_kib(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


procs = []
try:
    secret_file = os.path.join(work, "secret")
    open(secret_file, "w").write(os.urandom(24).hex())
    secret = open(secret_file, "rb").read().strip()
    os.makedirs(os.path.join(work, "state"))
    err = open(os.path.join(work, "server.err"), "w")
    srv = subprocess.Popen([os.path.join(bin_dir, "tianjin-server"), "--port", "0", "--state-dir",
                            os.path.join(work, "state"), "--secret-file", secret_file, "--pace-ms", "60",
                            "--turn-seconds", "3", "--claim-seconds", "3", "--timeout-limit", "1"],
                           stdout=subprocess.PIPE, stderr=err, text=True)
    procs.append(srv)
    port = srv.stdout.readline().split()[1]
    key = hmac.new(secret, b"alice", hashlib.sha256).hexdigest()[:32]
    started = time.monotonic()
    lob = subprocess.Popen([os.path.join(bin_dir, "lobby"), "--client", os.path.join(bin_dir, "TableGame"),
                            "--server", f"127.0.0.1:{port}", "--user", "alice", "--key", key, "--headless"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=dict(
                               env, TABLEGAME_SCREEN=os.environ.get("TABLEGAME_SCREEN", "1024x768"),
                               TABLEGAME_SCREENSHOT=os.path.join(out, "hand_in_play.png"),
                               TABLEGAME_SCREENSHOT_AFTER_MS="9000"), text=True)
    procs.append(lob)
    client_pid = None
    while client_pid is None:
        line = lob.stdout.readline()
        m = re.search(r"\(pid (\d+)\)", line)
        if m:
            client_pid = int(m.group(1))
        elif not line:
            sys.exit("the lobby did not start the client")
    over = re.compile(r"hand (\d+) over")
    deadline = time.monotonic() + 150 * hands
    done = 0
    while done < hands and time.monotonic() < deadline:
        time.sleep(1)
        done = len(over.findall(open(os.path.join(work, "server.err")).read()))
    elapsed = time.monotonic() - started
    cpu, peak, server_cpu = cpu_seconds(client_pid), peak_kib(client_pid), cpu_seconds(srv.pid)
    print(f"hands: {done} in {elapsed:.0f} s wall")
    print(f"client CPU: {cpu:.2f} s total, {cpu / max(done, 1):.2f} s per hand; peak memory {peak / 1024:.1f} MiB")
    print(f"server CPU: {server_cpu:.2f} s total")
finally:
    for p in reversed(procs):
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
    for p in reversed(procs):
        try:
            p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
    shutil.rmtree(work, ignore_errors=True)
