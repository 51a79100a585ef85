#!/usr/bin/env python3
"""One game server process holding many tables: N people log in over loopback, each gets a
table of their own with three bots. Each person plays its own turns at once (wins when offered,
else throws the tile it just drew), declines the banker pull and passes on every other offer.
The latency is the time from its answer to the next packet the server sends it, beyond the
server's send gap (a client gets at most one packet per SEND_GAP_MS, 60 by default, so the
answer's reply cannot leave before the packet that prompted it plus the gap). Reports the
server's CPU and peak memory over the run, the hands finished and the latency's p50 / p99 / max.

The reply's arrival is the kernel's receive time stamp of the data (SO_TIMESTAMPNS), not the
moment this script gets round to reading it: with thousands of sockets in one Python process on
a busy machine, the script's own lag would otherwise count as the server's. The latency as the
script saw it is reported beside it ("seen_*").

    server_load.py TIANJIN_SERVER TABLES SECONDS [--json] [--send-gap-ms MS] [--server-nice N]

--server-nice N runs the server at that nice value (negative needs root): on a machine shared
with other busy processes it shows what the server does when it gets a core as it asks, apart
from the time it waits in the run queue (which the report gives as "run_queue_seconds").

Not a test: numbers for people to read (bench/README.md)."""

import os
import re
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from load_frames import lift_nofile, login_packet, mint_keys, packet, write_secret  # noqa: E402

server, tables, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
as_json = "--json" in sys.argv[4:]
# This process holds one socket per table too.
lift_nofile(tables + 64)
send_gap = 0.060
server_nice = None
if "--server-nice" in sys.argv:
    server_nice = int(sys.argv[sys.argv.index("--server-nice") + 1])
if "--send-gap-ms" in sys.argv:
    send_gap = float(sys.argv[sys.argv.index("--send-gap-ms") + 1]) / 1000
work = tempfile.mkdtemp(prefix="tg-bench-load.")
ticks = os.sysconf("SC_CLK_TCK")


class Person:
    """One connection: cuts the stream into 272-byte frames, answers offers, times answers."""

    def __init__(self, sock):
        self.sock, self.buf = sock, b""
        self.mask, self.drawn, self.session = 0, 0, b"\0\0"
        self.own_turn = False
        self.answered_at = None
        self.earliest = None  # when the server may send the reply at the soonest
        self.answered_in_read = False

    def frames(self, data):
        self.buf += data
        while len(self.buf) >= 272:
            frame, self.buf = self.buf[:272], self.buf[272:]
            yield frame

    def answer(self, data, prompted_at, kind):
        self.kind = kind
        self.answered_in_read = True
        self.sock.send(data)
        # Wall clock: the kernel's receive stamps are on it.
        self.answered_at = time.time()
        self.earliest = max(self.answered_at, prompted_at + send_gap)


SO_TIMESTAMPNS = getattr(socket, "SO_TIMESTAMPNS", 35)
SCM_TIMESTAMPNS = SO_TIMESTAMPNS


def receive(sock):
    """The bytes waiting on `sock` and the kernel's time stamp of their arrival (wall clock)."""
    data, ancillary, _, _ = sock.recvmsg(65536, socket.CMSG_SPACE(16))
    stamp = None
    for level, kind, raw in ancillary:
        if level == socket.SOL_SOCKET and kind == SCM_TIMESTAMPNS and len(raw) >= 16:
            sec, nsec = int.from_bytes(raw[0:8], "little"), int.from_bytes(raw[8:16], "little")
            stamp = sec + nsec / 1e9
    return data, stamp


srv = None
socks = []
latencies = []
seen_latencies = []
preempted = 0  # answers to offers the server had played itself already
by_kind = {}
try:
    secret_file = write_secret(os.path.join(work, "secret"))
    os.makedirs(os.path.join(work, "state"))
    err = open(os.path.join(work, "server.err"), "w")
    args = [server, "--port", "0", "--state-dir", os.path.join(work, "state"), "--secret-file",
            secret_file, "--pace-ms", "300", "--turn-seconds", "3", "--claim-seconds", "3"]
    if tables > 1000:
        # One connection per table: lift the server's cap (1000 by default) to fit them all.
        args += ["--max-connections", str(tables)]
    srv = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=err, text=True)
    port = int(srv.stdout.readline().split()[1])
    if server_nice is not None:
        os.setpriority(os.PRIO_PROCESS, srv.pid, server_nice)
    sel = selectors.DefaultSelector()
    people = {}
    users = [f"load{i}" for i in range(tables)]
    # Keys from the lobby beside the server.
    keys = mint_keys(os.path.join(os.path.dirname(os.path.abspath(server)), "lobby"), users, secret_file)
    for user, key in zip(users, keys):
        s = socket.create_connection(("127.0.0.1", port))
        s.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
        s.sendall(login_packet(user, key))
        s.setblocking(False)
        sel.register(s, selectors.EVENT_READ)
        socks.append(s)
        people[s] = Person(s)
    start_cpu = time.monotonic()
    received = 0
    dropped = 0
    deadline = time.monotonic() + seconds
    last_keepalive = time.monotonic()
    keepalive = bytearray(272)
    keepalive[3] = 24
    while time.monotonic() < deadline:
        for k, _ in sel.select(timeout=0.5):
            stamp = None
            try:
                data, stamp = receive(k.fileobj)
                received += len(data)
            except BlockingIOError:
                continue
            except OSError:
                data = b""
            if not data:  # the server closed this connection
                sel.unregister(k.fileobj)
                dropped += 1
                continue
            now = time.time()
            person = people[k.fileobj]
            if person.answered_at is not None and data:
                latencies.append(max(0.0, (stamp if stamp is not None else now) - person.earliest))
                seen_latencies.append(max(0.0, now - person.earliest))
                by_kind.setdefault(person.kind, []).append(latencies[-1])
                person.answered_at = None
            person.answered_in_read = False
            for f in person.frames(data):
                cmd, seat, v0, v1, v3 = f[3], f[6], f[9], f[11], f[15]
                person.session = f[260:262]
                if person.answered_in_read and person.answered_at is not None and cmd == 2 and seat == person.mask:
                    # Our own discard came in the same read as the offer we just answered: the
                    # server had played the seat itself (it does for a seat that let an earlier
                    # offer time out) before our answer could reach it. There is no reply to
                    # that answer to wait for.
                    person.answered_at = None
                    preempted += 1
                try:
                    if cmd == 1:  # DealTiles: the seat byte is the receiver's own mask
                        person.mask = seat
                    elif cmd == 5 and seat == person.mask and v3:  # own draw
                        person.drawn, person.own_turn = v3, True
                    elif cmd == 6 and seat == person.mask:  # an offer to us
                        if v0 & 0x80:
                            person.answer(packet(7, (128, 0, 0, 0), person.mask, person.session), now, "win")
                        elif person.own_turn and person.drawn:
                            person.answer(packet(2, (0, 0, 0, person.drawn | 0x4000), person.mask,
                                                 person.session), now, "discard")
                        else:
                            person.answer(packet(7, (1, 0, 0, 0), person.mask, person.session), now, "pass")
                        person.own_turn = False
                    elif cmd == 26 and v1 in (1, 5):  # pull / sit offer: no
                        # Only the seat asked gets the offer, with its own mask; the first one
                        # comes before the deal that would tell us our mask otherwise.
                        person.mask = seat
                        person.answer(packet(26, (0, v1 + 1, 0, 0), person.mask, person.session), now, "decline")
                    elif cmd == 2:
                        person.own_turn = False
                except OSError:
                    pass
        if time.monotonic() - last_keepalive > 5:
            for s in socks:
                try:
                    s.send(bytes(keepalive))
                except OSError:
                    pass
            last_keepalive = time.monotonic()
    stat = open(f"/proc/{srv.pid}/stat").read().rsplit(")", 1)[1].split()
    cpu = (int(stat[11]) + int(stat[12])) / ticks
    # Time spent runnable but waiting for a CPU (the second field, in ns).
    run_queue = int(open(f"/proc/{srv.pid}/schedstat").read().split()[1]) / 1e9
    peak = [int(line.split()[1]) for line in open(f"/proc/{srv.pid}/status") if line.startswith("VmHWM:")][0]
    log = open(os.path.join(work, "server.err")).read()
    hands = len(re.findall(r"hand \d+ over", log))
    seated = len(re.findall(r"login of load\d+ at table", log))
    if dropped:
        reasons = [line for line in log.splitlines() if re.search(r"clos|drop|refus|limit", line)]
        print(f"{dropped} connections closed by the server; its log says, among others:", file=sys.stderr)
        for line in reasons[:5]:
            print("  " + line, file=sys.stderr)
    latencies.sort()
    for kind, values in sorted(by_kind.items()):
        values.sort()
        print(f"{kind}: {len(values)} answers, p50 {1000 * values[len(values) // 2]:.2f} ms, "
              f"p99 {1000 * values[int(0.99 * len(values))]:.2f} ms, max {1000 * values[-1]:.2f} ms", file=sys.stderr)
    seen_latencies.sort()

    def pct(q, values=latencies):
        return 1000 * values[min(len(values) - 1, int(q * len(values)))] if values else float("nan")

    result = {"tables": tables, "seated": seated, "seconds": seconds, "hands": hands,
              "cpu_seconds": cpu, "core_share": cpu / seconds, "peak_mib": peak / 1024,
              "mb_sent": received / 1e6, "run_queue_seconds": run_queue, "server_nice": server_nice,
              "load_average": open("/proc/loadavg").read().split()[:3], "dropped": dropped, "answers": len(latencies), "preempted": preempted, "p50_ms": pct(0.5),
              "p99_ms": pct(0.99), "max_ms": pct(1.0), "seen_p50_ms": pct(0.5, seen_latencies),
              "seen_p99_ms": pct(0.99, seen_latencies), "seen_max_ms": pct(1.0, seen_latencies)}
    if as_json:
        import json
        print(json.dumps(result))
    else:
        print(f"{seated} people seated at their own tables; {hands} hands finished in {seconds:.0f} s; "
              f"{dropped} connections closed by the server")
        print(f"server CPU {cpu:.1f} s ({100 * cpu / seconds:.0f}% of one core), peak memory "
              f"{peak / 1024:.1f} MiB, {received / 1e6:.1f} MB sent to the clients")
        print(f"server waited {run_queue:.1f} s in the run queue for a CPU; load average "
              f"{' '.join(open('/proc/loadavg').read().split()[:3])}")
        print(f"{preempted} answers came after the server had played the seat itself (not counted)")
        print(f"answer to next packet: {len(latencies)} answers, p50 {pct(0.5):.2f} ms, "
              f"p99 {pct(0.99):.2f} ms, max {pct(1.0):.2f} ms (by the kernel's receive stamps)")
        print(f"  as this script read them: p50 {pct(0.5, seen_latencies):.2f} ms, "
              f"p99 {pct(0.99, seen_latencies):.2f} ms, max {pct(1.0, seen_latencies):.2f} ms")
finally:
    for s in socks:
        s.close()
    if srv and srv.poll() is None:
        srv.send_signal(signal.SIGTERM)
        srv.wait(timeout=10)
    shutil.rmtree(work, ignore_errors=True)
