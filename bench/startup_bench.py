#!/usr/bin/env python3
"""Start to first window, beside the peer desktop mahjong client xmj (Debian `mah-jong`): under
one Xvfb of our own, the time from spawning a program to the first MapNotify of a top-level
window (python3-xlib, SubstructureNotifyMask on the root). The two programs alternate run by run
(which one goes first alternates too) and the medians are compared. The table client gets the
line a lobby gives it, for a server that listens but never answers, so it shows its window and
waits at "正在连接服务器..." as it does while a real server is slow to take the connection.

    startup_bench.py BUILD_BIN_DIR [RUNS]      prints one JSON object on stdout

Exits 1 (with the reason on stderr) when xmj, Xvfb or python3-xlib is missing. Not a test."""

import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

bin_dir = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
ours = os.path.abspath(os.path.join(bin_dir, "TableGame"))
peer = shutil.which("xmj") or ("/usr/games/xmj" if os.path.exists("/usr/games/xmj") else None)
try:
    from Xlib import X, display
except ImportError:
    sys.exit("python3-xlib is not installed")
if not os.access(ours, os.X_OK):
    sys.exit(f"{ours} is not built")
if not peer:
    sys.exit("xmj is not installed (Debian mah-jong)")
if not shutil.which("Xvfb"):
    sys.exit("Xvfb is not installed")

work = tempfile.mkdtemp(prefix="tg-bench-startup.")
xvfb = None
bus = None
try:
    for n in range(90, 120):
        if not os.path.exists(f"/tmp/.X{n}-lock"):
            break
    name = f":{n}"
    xvfb = subprocess.Popen(["Xvfb", name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    d = None
    deadline = time.monotonic() + 10
    while d is None:
        try:
            d = display.Display(name)
        except Exception:
            if time.monotonic() > deadline:
                sys.exit("Xvfb did not start")
            time.sleep(0.1)
    root = d.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    d.sync()
    env = dict(os.environ, DISPLAY=name, QT_QPA_PLATFORM="xcb", TABLEGAME_RUNTIME_DIR=work, HOME=work)
    # A desktop has a session bus; without one, a program that asks for it (Qt does, for
    # accessibility and input methods) has libdbus try to start one through dbus-launch, which a
    # desktop never sees. Both programs get a session bus of the bench's own.
    if shutil.which("dbus-daemon"):
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    # The server that never answers: the connection waits in its backlog.
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(64)
    # user, login key, server host and port, location, direct connection; the other fields empty.
    table_line = "$".join(["alice", "0" * 32, "127.0.0.1", str(silent.getsockname()[1]), "天津", "0"]
                          + [""] * 9) + "$"

    def time_to_map(cmd):
        while d.pending_events():
            d.next_event()
        start = time.monotonic()
        p = subprocess.Popen(cmd, env=env, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        took = None
        try:
            deadline = start + 20
            while took is None and time.monotonic() < deadline:
                if d.pending_events():
                    e = d.next_event()
                    if e.type == X.MapNotify and not e.override:
                        took = time.monotonic() - start
                else:
                    time.sleep(0.0005)
        finally:
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        time.sleep(0.2)
        return took

    samples = {"ours": [], "peer": []}
    for i in range(runs):
        order = [("ours", [ours, table_line]), ("peer", [peer])]
        if i % 2:
            order.reverse()
        for key, cmd in order:
            t = time_to_map(cmd)
            if t is not None:
                samples[key].append(t)
    if not samples["ours"] or not samples["peer"]:
        sys.exit(f"no window mapped (ours {len(samples['ours'])}, xmj {len(samples['peer'])} of {runs})")
    print(json.dumps({"runs": runs, "ours_median_s": statistics.median(samples["ours"]),
                      "peer_median_s": statistics.median(samples["peer"]),
                      "ours_s": samples["ours"], "peer_s": samples["peer"]}))
finally:
    if bus:
        bus.terminate()
        bus.wait()
    if xvfb:
        xvfb.terminate()
        xvfb.wait()
    shutil.rmtree(work, ignore_errors=True)
