#!/usr/bin/env python3
"""Tables per server process with the PostgreSQL account store and the server directory: one
PostgreSQL of its own (tests/e2e/pg_local.py), SERVERS server processes on it (--store and
--directory), TABLES people spread over them by the lobby's choice (`lobby --pick-server`), each
at a table of its own with three bots, played at the server's normal pace (--pace-ms 300, 3 s
decisions) for SECONDS. Each person answers every offer at once and presses continue after every
hand. Reports per server: people seated, hands recorded in the database, connections the server
closed, CPU (share of one core) and the answer-to-next-packet latency beyond the send gap
(p50 / p99), like server_load.py does for one SQLite server.

    cluster_load.py TIANJIN_SERVER LOBBY TABLES SECONDS [--servers K] [--json]

Not a test: numbers for people to read (bench/README.md)."""

import json
import os
import selectors
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from load_frames import lift_nofile, login_packet, mint_keys, packet, write_secret  # noqa: E402
from pg_local import LocalPostgres  # noqa: E402

server_bin, lobby_bin, tables, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
servers_wanted = int(sys.argv[sys.argv.index("--servers") + 1]) if "--servers" in sys.argv else 1
as_json = "--json" in sys.argv
SEND_GAP = 0.060
ticks = os.sysconf("SC_CLK_TCK")
lift_nofile(tables + 64)


class Person:
    def __init__(self, address, sock):
        self.address, self.sock, self.buf = address, sock, b""
        self.mask, self.drawn, self.session, self.own_turn, self.records = 0, 0, b"\0\0", False, 0
        self.earliest = None
        self.closed = False

    def send(self, data, now):
        try:
            self.sock.sendall(data)
        except OSError:
            return
        self.earliest = now + SEND_GAP

    def feed(self, data, now, latencies):
        if self.earliest is not None:
            latencies.setdefault(self.address, []).append(max(0.0, now - self.earliest))
            self.earliest = None
        self.buf += data
        while len(self.buf) >= 272:
            f, self.buf = self.buf[:272], self.buf[272:]
            cmd, seat, v0, v1, v3 = f[3], f[6], f[9], f[11], f[15]
            self.session = f[260:262]
            if cmd == 1:
                self.mask, self.records = seat, 0
            elif cmd == 5 and seat == self.mask and v3:
                self.drawn, self.own_turn = v3, True
            elif cmd == 6 and seat == self.mask:
                if v0 & 0x80:
                    self.send(packet(7, (128, 0, 0, 0), self.mask, self.session), now)
                elif self.own_turn and self.drawn:
                    self.send(packet(2, (0, 0, 0, self.drawn | 0x4000), self.mask, self.session), now)
                else:
                    self.send(packet(7, (1, 0, 0, 0), self.mask, self.session), now)
                self.own_turn = False
            elif cmd == 26 and v1 in (1, 5):
                self.send(packet(26, (0, v1 + 1, 0, 0), seat, self.session), now)
            elif cmd == 2:
                self.own_turn = False
            elif cmd == 17:
                self.records += 1
                if self.records == 4:
                    self.records = 0
                    self.send(packet(16, (0, 0, 0, 1), self.mask, self.session), now)


def cpu_seconds(pid):
    stat = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(stat[11]) + int(stat[12])) / ticks


work = tempfile.mkdtemp(prefix="tg-bench-cluster.")
procs = []
try:
    with LocalPostgres() as pg:
        secret_file = write_secret(os.path.join(work, "secret"), os.urandom(24).hex() + "\n")
        addresses = []
        for i in range(servers_wanted):
            state = os.path.join(work, f"s{i}")
            os.makedirs(state, mode=0o700)
            p = subprocess.Popen([server_bin, "--port", "0", "--state-dir", state, "--secret-file", secret_file,
                                  "--pace-ms", "300", "--turn-seconds", "3", "--claim-seconds", "3",
                                  "--store", pg.url, "--store-password-file", pg.password_file,
                                  "--directory", pg.url, "--directory-password-file", pg.password_file,
                                  "--max-connections", str(max(1000, tables + 10))],
                                 stdout=subprocess.PIPE, stderr=open(os.path.join(work, f"s{i}.log"), "w"), text=True)
            procs.append(p)
            addresses.append(f"127.0.0.1:{int(p.stdout.readline().split()[1])}")
        time.sleep(1.5)
        users = [f"bench{i}" for i in range(tables)]
        keys = mint_keys(lobby_bin, users, secret_file)
        sel = selectors.DefaultSelector()
        people = []
        pick = [lobby_bin, "--pick-server", "--directory", pg.url, "--directory-password-file", pg.password_file]
        for user, key in zip(users, keys):
            # One server: no choice to make, and no lobby process per table.
            address = addresses[0] if servers_wanted == 1 else subprocess.run(
                pick, capture_output=True, text=True).stdout.strip()
            host, port = address.rsplit(":", 1)
            s = socket.create_connection((host, int(port)))
            s.sendall(login_packet(user, key))
            s.setblocking(False)
            person = Person(address, s)
            sel.register(s, selectors.EVENT_READ, person)
            people.append(person)
        latencies = {}
        cpu0 = {a: cpu_seconds(p.pid) for a, p in zip(addresses, procs)}
        hands0 = int(pg.sql("SELECT count(*) FROM hands")[0][0])
        start = time.monotonic()
        while time.monotonic() - start < seconds:
            for k, _ in sel.select(timeout=0.2):
                person = k.data
                try:
                    data = person.sock.recv(65536)
                except BlockingIOError:
                    continue
                except OSError:
                    data = b""
                if not data:
                    sel.unregister(person.sock)
                    person.closed = True
                    continue
                person.feed(data, time.monotonic(), latencies)
        elapsed = time.monotonic() - start
        result = {"tables": tables, "servers": servers_wanted, "seconds": round(elapsed, 1),
                  "hands": int(pg.sql("SELECT count(*) FROM hands")[0][0]) - hands0, "per_server": []}
        for a, p in zip(addresses, procs):
            lat = sorted(latencies.get(a, []))
            pct = (lambda q: round(1000 * lat[min(len(lat) - 1, int(q * len(lat)))], 1) if lat else None)
            result["per_server"].append({
                "address": a, "people": sum(1 for x in people if x.address == a),
                "closed": sum(1 for x in people if x.address == a and x.closed),
                "core_share": round((cpu_seconds(p.pid) - cpu0[a]) / elapsed, 3),
                "p50_ms": pct(0.5), "p99_ms": pct(0.99)})
        result["hands_per_second"] = round(result["hands"] / elapsed, 1)
        if as_json:
            print(json.dumps(result))
        else:
            print(f"{tables} tables on {servers_wanted} server(s) with the PostgreSQL store, {elapsed:.0f} s: "
                  f"{result['hands']} hands recorded ({result['hands_per_second']}/s)")
            for s in result["per_server"]:
                print(f"  {s['address']}: {s['people']} tables, {s['closed']} closed by the server, "
                      f"CPU {100 * s['core_share']:.0f}% of a core, answer latency p50 {s['p50_ms']} ms "
                      f"p99 {s['p99_ms']} ms")
        for p in procs:
            p.send_signal(signal.SIGTERM)
        for p in procs:
            p.wait(timeout=20)
finally:
    for p in procs:
        if p.poll() is None:
            p.kill()
    import shutil
    shutil.rmtree(work, ignore_errors=True)
