#!/usr/bin/env python3
"""Whole-process measurement of the table client over real hands: the real game server with
three bots, the client offscreen and untouched (it switches itself to automatic play after
its first time-out). Reports the client's CPU seconds per hand, its peak memory and the
server's CPU, and keeps a screenshot of a hand in play; then the peak memory of a bare Qt
window set up as the client's (bench/bare_window.cpp), the floor under the client's figure.
Before the hands, the client alone waits at "正在连接服务器..." for 20 s: its CPU then is the
idle figure.

    game_bench.py BUILD_BIN_DIR HANDS [OUT_DIR]

Not a test: numbers for people to read (bench/README.md)."""

import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from table_rig import TableRig  # noqa: E402

bin_dir, hands = sys.argv[1], int(sys.argv[2])
out = sys.argv[3] if len(sys.argv) > 3 else "artifacts/bench"
os.makedirs(out, exist_ok=True)
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def fine_cpu_seconds(pid):
    """CPU time of the process's live threads, to the nanosecond (the scheduler's own count;
    /proc/PID/stat counts in ticks of 10 ms, too coarse for the idle figure)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            total += int(open(f"/proc/{pid}/task/{task}/schedstat").read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread that ended meanwhile
    return total / 1e9


def peak_kib(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


def idle_cpu(seconds=20, settle=5):
    """The client launched by the lobby against a server that takes the connection and never
    answers, so it waits at "正在连接服务器...": its CPU seconds over `seconds` once it has
    settled, and its resident memory then. None when it did not start or ended."""
    import socket
    idle_rig = TableRig("tg-bench-idle.")
    silent = socket.socket()
    try:
        silent.bind(("127.0.0.1", 0))
        silent.listen(4)  # never accepted: the connection waits in the backlog
        idle_rig.start_table(os.path.join(bin_dir, "lobby"), os.path.join(bin_dir, "TableGame"),
                             silent.getsockname()[1], "alice", idle_rig.key("alice", os.path.join(bin_dir, "lobby")),
                             TABLEGAME_SCREEN=os.environ.get("TABLEGAME_SCREEN", "1024x768"))
        deadline = time.monotonic() + 30
        pid = None
        while pid is None and time.monotonic() < deadline:
            pid = idle_rig.client_pid()
            time.sleep(0.2)
        if pid is None:
            return None
        time.sleep(settle)
        before = fine_cpu_seconds(pid)
        time.sleep(seconds)
        used = fine_cpu_seconds(pid) - before
        rss = 0
        for line in open(f"/proc/{pid}/status"):
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
        return used, rss
    except (OSError, ValueError, SystemExit):
        return None
    finally:
        idle_rig.close()
        silent.close()


idle = idle_cpu()
if idle:
    print(f"client idle: {idle[0]:.3f} s CPU in 20 s; resident {idle[1] / 1024:.1f} MiB")
else:
    print("client idle: not measured (the client did not start or ended)")
sys.stdout.flush()

rig = TableRig("tg-bench-game.")
try:
    # One deal sequence for every run, so that runs of two builds play the same hands.
    port = rig.start_server(os.path.join(bin_dir, "tianjin-server"), "--pace-ms", "60", "--turn-seconds", "3",
                            "--claim-seconds", "3", "--timeout-limit", "1", "--seed", "1")
    server_pid = rig.procs[0].pid
    started = time.monotonic()
    rig.start_table(os.path.join(bin_dir, "lobby"), os.path.join(bin_dir, "TableGame"), port, "alice",
                    rig.key("alice"), TABLEGAME_SCREEN=os.environ.get("TABLEGAME_SCREEN", "1024x768"),
                    TABLEGAME_SCREENSHOT=os.path.join(os.path.abspath(out), "hand_in_play.png"),
                    TABLEGAME_SCREENSHOT_AFTER_MS="9000")
    client_pid = None
    deadline = time.monotonic() + 30
    while client_pid is None and time.monotonic() < deadline:
        logs = open(rig.path("lobby.out")).read() + open(rig.path("lobby.err")).read()
        m = re.search(r"started .*\(pid (\d+)\)", logs)
        client_pid = int(m.group(1)) if m else None
        time.sleep(0.2)
    if client_pid is None:
        rig.fail("the lobby did not start the client")
    deadline = time.monotonic() + 150 * hands
    done = 0
    # The CPU at the end of the first hand: from there on the figure is free of the start-up,
    # the login, the first drawing of every picture at its size and the screenshot (taken in
    # the first hand), so it is what a further hand costs.
    first_hand_cpu = None
    peak_reset = False
    # The CPU at the end of each hand, for the spread between hands.
    hand_ends = []
    while done < hands and time.monotonic() < deadline and not rig.any_ended():
        time.sleep(0.25)
        done = len(re.findall(r"hand \d+ over", open(rig.path("server.err")).read()))
        if done > len(hand_ends):
            hand_ends += [fine_cpu_seconds(client_pid)] * (done - len(hand_ends))
        if done >= 1 and first_hand_cpu is None:
            first_hand_cpu = hand_ends[0]
            first_hand_peak = peak_kib(client_pid)
            # The peak from here on: the kernel's high-water mark starts again at what is
            # resident now (Linux "clear_refs" 5), free of the first hand's screenshot.
            try:
                with open(f"/proc/{client_pid}/clear_refs", "w") as f:
                    f.write("5")
                peak_reset = True
            except OSError:
                pass  # the whole run's peak only
    elapsed = time.monotonic() - started
    last_cpu = fine_cpu_seconds(client_pid)
    cpu, server_cpu = cpu_seconds(client_pid), cpu_seconds(server_pid)
    # The whole run's peak: the larger of the first hand's (kept at the reset) and the later one.
    later_peak = peak_kib(client_pid)
    peak = max(first_hand_peak, later_peak) if peak_reset else later_peak
    print(f"hands: {done} in {elapsed:.0f} s wall")
    print(f"client CPU: {cpu:.2f} s total, {cpu / max(done, 1):.2f} s per hand; peak memory {peak / 1024:.1f} MiB")
    if first_hand_cpu is not None and done > 1:
        print(f"client CPU after the first hand: {(last_cpu - first_hand_cpu) / (done - 1):.2f} s per hand "
              f"over {done - 1} hands")
        each = sorted(b - a for a, b in zip(hand_ends, hand_ends[1:]))
        if each:
            print(f"client CPU per hand after the first: median {statistics.median(each):.2f} s, "
                  f"from {each[0]:.2f} to {each[-1]:.2f} s")
        if peak_reset:
            print(f"client peak memory after the first hand: {later_peak / 1024:.1f} MiB")
    print(f"server CPU: {server_cpu:.2f} s total")
finally:
    rig.close()

# The floor under the memory figure: a bare Qt Widgets window set up as the client's, offscreen
# like the client here (bench/bare_window.cpp).
bare = os.path.join(bin_dir, "bare_window")
if os.path.exists(bare):
    try:
        kib = subprocess.run([bare, "2000"], env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), capture_output=True,
                             text=True, timeout=60).stdout.split()
        if kib and kib[-1].isdigit():
            print(f"a bare Qt window: peak memory {int(kib[-1]) / 1024:.1f} MiB")
    except subprocess.TimeoutExpired:
        pass
