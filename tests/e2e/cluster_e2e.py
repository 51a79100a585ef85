#!/usr/bin/env python3
"""Several game servers on one PostgreSQL, tables spread by the server directory, one server
killed mid-run.

    cluster_e2e.py TIANJIN_SERVER LOBBY ARTIFACTS [--tables N] [--seconds S] [--kill-after S]
                   [--servers K]

Starts a PostgreSQL of its own (pg_local.py, password authentication with a password file), K
servers (default 3) each with --store and --directory on it, and N people (default 30), each
at a table of its own with three bots: each asks the lobby which server to go to (`lobby
--pick-server --directory ...`, the choice a launching lobby makes), logs in there and plays
(--fast servers: answers every offer at once). After --kill-after seconds the server with the
most people is killed with SIGKILL. Checks:

- the directory spreads the tables: every server gets some;
- within a few seconds of the kill the directory (and so the lobby's choice) no longer names
  the dead server; every choice after that is a live one, and the people sent then play there;
- the other servers play on: hands are recorded after the kill;
- the dead server's people, once their names' session leases have run out, are sent to live
  servers by the lobby's choice and play on there;
- in the database every hand is whole (its four seats' changes sum to zero) and every balance
  equals the starting coins plus the sum of its recorded hands (and props bonuses) less its
  penalties: the dead server's last hands are whole or absent;
- the servers stopped cleanly have left the directory.

The CI run uses the defaults (label e2e); `--tables 300 --seconds 120 --kill-after 40` is the
long run. Exit 0 when every check holds; the servers' logs are left in ARTIFACTS."""

import argparse
import os
import selectors
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from load_frames import lift_nofile, login_packet, mint_keys, packet, write_secret  # noqa: E402
from pg_local import LocalPostgres  # noqa: E402

ap = argparse.ArgumentParser()
ap.add_argument("server")
ap.add_argument("lobby")
ap.add_argument("artifacts")
ap.add_argument("--tables", type=int, default=30)
ap.add_argument("--seconds", type=float, default=30)
ap.add_argument("--kill-after", type=float, default=12)
ap.add_argument("--servers", type=int, default=3)
args = ap.parse_args()
os.makedirs(args.artifacts, exist_ok=True)
DEFAULT_COINS = 10000
LIVE_SECONDS = 3  # the directory's rule: a heartbeat older than this is a dead server
LEASE_SECONDS = 5  # the servers' session lease (the shortest they take)
failures = []

lift_nofile(args.tables * 2 + 64)


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


class Person:
    """One connection at a table with three bots: answers every offer at once."""

    def __init__(self, user, address, sock):
        self.user, self.address, self.sock = user, address, sock
        self.buf = b""
        self.mask, self.drawn, self.session = 0, 0, b"\0\0"
        self.own_turn = False
        self.records = 0
        self.deals = []  # when each hand was dealt to us
        self.closed_at = None

    def feed(self, data, now):
        self.buf += data
        while len(self.buf) >= 272:
            f, self.buf = self.buf[:272], self.buf[272:]
            cmd, seat, v0, v1, v3 = f[3], f[6], f[9], f[11], f[15]
            self.session = f[260:262]
            if cmd == 1:  # DealTiles: the seat byte is our own mask
                self.mask = seat
                self.deals.append(now)
                self.records = 0
            elif cmd == 5 and seat == self.mask and v3:  # our draw
                self.drawn, self.own_turn = v3, True
            elif cmd == 6 and seat == self.mask:  # an offer to us
                if v0 & 0x80:
                    self.send(packet(7, (128, 0, 0, 0), self.mask, self.session))
                elif self.own_turn and self.drawn:
                    self.send(packet(2, (0, 0, 0, self.drawn | 0x4000), self.mask, self.session))
                else:
                    self.send(packet(7, (1, 0, 0, 0), self.mask, self.session))
                self.own_turn = False
            elif cmd == 26 and v1 in (1, 5):  # pull / sit offer (only ever to us, even before the deal): no
                self.send(packet(26, (0, v1 + 1, 0, 0), seat, self.session))
            elif cmd == 2:
                self.own_turn = False
            elif cmd == 17:  # SettlementRecord: after the fourth, press continue
                self.records += 1
                if self.records == 4:
                    self.records = 0
                    self.send(packet(16, (0, 0, 0, 1), self.mask, self.session))

    def send(self, data):
        try:
            self.sock.sendall(data)
        except OSError:
            pass


work = tempfile.mkdtemp(prefix="tg-cluster.")
servers = []  # dicts: proc, address, log
people = []
sel = selectors.DefaultSelector()


def start_server(i, pg, secret_file):
    state = os.path.join(work, f"state{i}")
    os.makedirs(state, mode=0o700)
    log_path = os.path.join(args.artifacts, f"cluster-server{i}.log")
    proc = subprocess.Popen(
        [args.server, "--port", "0", "--state-dir", state, "--secret-file", secret_file, "--fast",
         "--store", pg.url, "--store-password-file", pg.password_file,
         "--directory", pg.url, "--directory-password-file", pg.password_file,
         "--max-connections", str(max(1000, args.tables + 50)), "--default-coins", str(DEFAULT_COINS),
         # A name held by a server that died is free again this long after its last renewal.
         "--session-lease-seconds", str(LEASE_SECONDS)],
        stdout=subprocess.PIPE, stderr=open(log_path, "w"), text=True)
    line = proc.stdout.readline()
    if not line.startswith("port "):
        raise RuntimeError(f"server {i} did not start; see {log_path}")
    return {"proc": proc, "address": f"127.0.0.1:{int(line.split()[1])}", "log": log_path}


def directory_rows(pg):
    """Live rows by the directory's own rule."""
    return {r[0] for r in pg.sql(
        f"SELECT address FROM game_servers WHERE heartbeat > clock_timestamp() - interval '{LIVE_SECONDS} seconds'")}


def pick_command(pg):
    return [args.lobby, "--pick-server", "--directory", pg.url, "--directory-password-file", pg.password_file]


def pick(pg):
    out = subprocess.run(pick_command(pg), capture_output=True, text=True, timeout=20)
    return out.stdout.strip() if out.returncode == 0 else None


def seat_people(pg, users, secret_file, secret):
    """Each user asks the lobby for a server (a few choices run at once, the people already
    seated playing on meanwhile) and logs in there. The chosen addresses, in order."""
    keys = mint_keys(args.lobby, users, secret_file)
    chosen = [None] * len(users)
    running = {}
    next_user = 0
    while next_user < len(users) or running:
        while next_user < len(users) and len(running) < 6:
            running[next_user] = subprocess.Popen(pick_command(pg), stdout=subprocess.PIPE,
                                                  stderr=subprocess.DEVNULL, text=True)
            next_user += 1
        for i, proc in list(running.items()):
            if proc.poll() is None:
                continue
            del running[i]
            address = proc.stdout.read().strip() if proc.returncode == 0 else None
            chosen[i] = address
            if not address:
                continue
            host, port = address.rsplit(":", 1)
            s = socket.create_connection((host, int(port)), timeout=5)
            s.sendall(login_packet(users[i], keys[i]))
            s.setblocking(False)
            p = Person(users[i], address, s)
            sel.register(s, selectors.EVENT_READ, p)
            people.append(p)
        pump(0.02)
    return chosen


def pump(seconds):
    until = time.monotonic() + seconds
    while True:
        left = until - time.monotonic()
        if left <= 0:
            return
        for k, _ in sel.select(timeout=min(left, 0.2)):
            p = k.data
            try:
                data = p.sock.recv(65536)
            except BlockingIOError:
                continue
            except OSError:
                data = b""
            if not data:
                sel.unregister(p.sock)
                p.closed_at = time.monotonic()
                continue
            p.feed(data, time.monotonic())


try:
    with LocalPostgres() as pg:
        secret_file = write_secret(os.path.join(work, "secret"), os.urandom(24).hex() + "\n")
        secret = open(secret_file, "rb").read().strip()
        for i in range(args.servers):
            servers.append(start_server(i, pg, secret_file))
        addresses = {s["address"] for s in servers}
        deadline = time.monotonic() + 10
        while directory_rows(pg) != addresses and time.monotonic() < deadline:
            time.sleep(0.2)
        check(directory_rows(pg) == addresses, f"all {args.servers} servers are in the directory")

        # --- the tables, spread by the directory
        t0 = time.monotonic()
        seat_people(pg, [f"cl{i}" for i in range(args.tables)], secret_file, secret)
        print(f"{len(people)} people seated in {time.monotonic() - t0:.1f} s", flush=True)
        by_server = {a: [p for p in people if p.address == a] for a in addresses}
        print("tables per server: " + ", ".join(f"{a} {len(v)}" for a, v in sorted(by_server.items())),
              flush=True)
        check(len(people) == args.tables, "every person got a server from the directory")
        check(all(len(v) >= max(1, args.tables // (3 * args.servers)) for v in by_server.values()),
              "the directory spreads the tables over every server")
        # Kill mid-run: at --kill-after, and never before the last seated people have played a while.
        pump(max(8.0, args.kill_after - (time.monotonic() - t0)))

        # --- one server killed mid-run
        victim = max(servers, key=lambda s: len(by_server[s["address"]]))
        dead = victim["address"]
        hands_before = {a: sum(len(p.deals) for p in by_server[a]) for a in addresses}
        check(all(n > 0 for n in hands_before.values()), f"every server played hands before the kill ({hands_before})")
        victim["proc"].send_signal(signal.SIGKILL)
        victim["proc"].wait()
        killed_at = time.monotonic()
        print(f"killed {dead} (SIGKILL) with {len(by_server[dead])} tables", flush=True)
        # The directory forgets it within a few seconds; meanwhile the others play on.
        gone_after = None
        while time.monotonic() - killed_at < LIVE_SECONDS + 5:
            if dead not in directory_rows(pg):
                gone_after = time.monotonic() - killed_at
                break
            pump(0.2)
        check(gone_after is not None and gone_after <= LIVE_SECONDS + 2,
              f"the directory drops the dead server within a few seconds ({gone_after} s)")
        live = addresses - {dead}
        check(directory_rows(pg) == live, "the directory still names every live server")
        # The lobby's choice from now on: live servers only, and people sent there play.
        late_users = [f"late{i}" for i in range(max(6, args.tables // 10))]
        before = len(people)
        chosen = seat_people(pg, late_users, secret_file, secret)
        check(all(c in live for c in chosen), f"after the drop the lobby chooses live servers only ({chosen})")
        late = people[before:]
        # The dead server's people come back through the lobby once their names' leases have run
        # out, and play on at a live server with the balance the database kept.
        pump(max(0.0, LEASE_SECONDS + 1.5 - (time.monotonic() - killed_at)))
        returning_users = [p.user for p in by_server[dead][:3]]
        before = len(people)
        chosen_again = seat_people(pg, returning_users, secret_file, secret)
        check(all(c in live for c in chosen_again), f"the dead server's people are sent to live servers ({chosen_again})")
        returned = people[before:]
        live_hands_at_kill = {a: sum(len(p.deals) for p in by_server[a]) for a in live}
        pump(max(3.0, args.seconds - (time.monotonic() - t0)))
        live_hands_end = {a: sum(len(p.deals) for p in by_server[a]) for a in live}
        check(all(live_hands_end[a] > live_hands_at_kill[a] for a in live),
              f"the other servers play on after the kill ({live_hands_at_kill} -> {live_hands_end})")
        check(late and all(p.deals for p in late), "people sent after the kill are dealt hands")
        check(returned and all(p.deals and p.closed_at is None for p in returned),
              "the dead server's people play on at a live server once their leases ran out")
        dead_closed = [p for p in by_server[dead] if p.closed_at is not None]
        check(len(dead_closed) == len(by_server[dead]), "the dead server's connections are gone")
        live_closed = [p.user for a in live for p in by_server[a] if p.closed_at is not None]
        check(not live_closed, f"no live server dropped its people ({live_closed[:5]})")

        # --- stop the others cleanly: they leave the directory
        for s in servers:
            if s["proc"].poll() is None:
                s["proc"].send_signal(signal.SIGTERM)
        for s in servers:
            s["proc"].wait(timeout=30)
        for p in people:
            p.sock.close()
        rows = {r[0] for r in pg.sql("SELECT address FROM game_servers")}
        check(rows <= {dead}, f"the servers stopped cleanly left the directory (rows: {sorted(rows)})")

        # --- the database: whole hands, balances that add up
        hands = int(pg.sql("SELECT count(*) FROM hands")[0][0])
        unbalanced = pg.sql("SELECT id FROM hands WHERE coins0 + coins1 + coins2 + coins3 <> 0 LIMIT 5")
        check(hands > 0 and not unbalanced, f"{hands} hands recorded, each whole (changes sum to 0)")
        wrong = pg.sql(f"""
            WITH changes AS (
              SELECT seat0 AS name, coins0 AS c FROM hands WHERE seat0 <> ''
              UNION ALL SELECT seat1, coins1 FROM hands WHERE seat1 <> ''
              UNION ALL SELECT seat2, coins2 FROM hands WHERE seat2 <> ''
              UNION ALL SELECT seat3, coins3 FROM hands WHERE seat3 <> ''
              UNION ALL SELECT name, bonus FROM props_bonuses
              UNION ALL SELECT name, -coins FROM penalties)
            SELECT a.name, a.coins, {DEFAULT_COINS} + coalesce(sum(c.c), 0)
            FROM accounts a LEFT JOIN changes c ON c.name = a.name
            GROUP BY a.name, a.coins
            HAVING a.coins <> {DEFAULT_COINS} + coalesce(sum(c.c), 0)""")
        accounts = int(pg.sql("SELECT count(*) FROM accounts")[0][0])
        check(accounts == len({p.user for p in people}) and not wrong,
              f"{accounts} balances equal the starting coins plus their recorded hands ({wrong[:5]})")
        # At the dead server each person's hands are all recorded but the one in play when it
        # died: none half-written, none lost that had been settled.
        recorded = dict(pg.sql("""
            SELECT name, count(*) FROM (SELECT seat0 AS name FROM hands UNION ALL SELECT seat1 FROM hands
              UNION ALL SELECT seat2 FROM hands UNION ALL SELECT seat3 FROM hands) s GROUP BY name"""))
        # (Those who came back have hands at a live server as well: theirs are held to the
        # balance check only.)
        off = [(p.user, len(p.deals), recorded.get(p.user, "0")) for p in by_server[dead]
               if p.user not in returning_users
               and int(recorded.get(p.user, "0")) not in (len(p.deals), len(p.deals) - 1)]
        check(not off, f"the dead server's people have every settled hand recorded, the last one whole or absent {off[:5]}")
        dead_hands = sum(len(p.deals) for p in by_server[dead])
        print(f"hands dealt to the people: {sum(len(p.deals) for p in people)} "
              f"({dead_hands} at the killed server); hands recorded: {hands}", flush=True)
finally:
    for s in servers:
        if s["proc"].poll() is None:
            s["proc"].kill()
            s["proc"].wait()
    import shutil
    shutil.rmtree(work, ignore_errors=True)

if failures:
    print(f"{len(failures)} check(s) failed", file=sys.stderr)
    sys.exit(1)
print("cluster run: all checks hold")
