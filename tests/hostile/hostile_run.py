#!/usr/bin/env python3
"""One real tianjin-server with honest tables playing, and hostile traffic at the same time:

  garbage   junk bytes and junk frames before a login, frames that stop half way (a login
            header whose body never comes), and a logged-in client that streams junk frames;
  noread    logged-in clients that never read (a tiny receive buffer) but keep sending
            keep-alives: the server must drop them once its queue for them reaches its cap;
  idle      a thousand connections that never log in (some send half a frame): the login
            deadline closes them, and a person logging in meanwhile still gets a seat;
  badkeys   wrong login keys in a loop from another loopback address (127.0.0.2): the server
            refuses that address for a while, the right key from it too, while logins from
            127.0.0.1 go on;
  cheat     a seated client that discards tiles it does not hold, claims without an offer or
            with tiles it does not hold, and answers offers nobody made: all refused, its table
            plays on and its hands add up;
  rejoinguess  rejoins with guessed reconnect and session keys (and the person's real login
            key) from 127.0.0.3, many at once, while the person plays on: none lands, they are
            answered no faster than the holds allow, and the person keeps the seat;
  rejoinhold   wrong login keys and wrong rejoins from a person's own address (127.0.0.4) while
            the person's line drops and comes back: every rejoin with the right keys lands at once.

Each hostile kind runs in a process of its own (this script with --role), so that the honest
side, which runs here, measures the server and not this script. The honest people play as
bench/server_load.py's do (win when offered, else throw the drawn tile, pass and decline
otherwise); latency is the time from an answer to the next packet, beyond the send gap.

    hostile_run.py TIANJIN_SERVER [--tables N] [--seconds S] [--idle N] [--json]

Prints the figures (hands, p50/p99/max latency, resident memory, drops, the hostile tallies) and
exits 1 when a check fails: an honest table finished no hand or lost its connection, p99 above
--p99-ms (20), resident memory above --max-rss-mib, a hostile client that was not dealt with,
an error in a table, or hands that do not add up."""

import argparse
import json
import os
import random
import re
import selectors
import shutil
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from load_frames import PACKET, lift_nofile, login_packet, mint_keys, packet, write_secret  # noqa: E402

SEND_GAP = 0.060


# ---------------------------------------------------------------------------------------------
# Keys and packets

_minted = {}


def login_key(secret, user, fmt=None):
    """A fresh login key for user, minted by the lobby beside the server (lobby --mint-key with
    the run's secret file; TG_LOBBY and TG_SECRET_FILE name them for every role) and kept for
    four of the ten minutes it lasts."""
    got = _minted.get(user)
    if got and time.monotonic() - got[1] < 240:
        return got[0]
    _minted[user] = (mint_keys(os.environ["TG_LOBBY"], [user], os.environ["TG_SECRET_FILE"], timeout=30)[0],
                     time.monotonic())
    return _minted[user][0]


KEEPALIVE = packet(24)


def connect(port, source=None, rcvbuf=None, timeout=5):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    if source:
        # The port is chosen at connect time from the four-tuple, not reserved at bind time:
        # ports reserved by bind() and held in TIME_WAIT would use up the ephemeral range for
        # every other connection of the run.
        s.setsockopt(socket.IPPROTO_IP, getattr(socket, "IP_BIND_ADDRESS_NO_PORT", 24), 1)
        s.bind((source, 0))
    s.settimeout(timeout)
    s.connect(("127.0.0.1", port))
    return s


def login_reply(s, timeout=5.0):
    """V3 of the LoginReply (1 accepted, 2 start failed, 3 refused), or None when closed."""
    s.settimeout(timeout)
    buf = b""
    try:
        while True:
            while len(buf) >= PACKET:
                f, buf = buf[:PACKET], buf[PACKET:]
                if f[3] == 18:
                    return f[15]
            data = s.recv(65536)
            if not data:
                return None
            buf += data
    except OSError:
        return None


def closed_by_server(s, timeout):
    """True once the server closes s (reads and drops whatever comes first)."""
    end = time.monotonic() + timeout
    try:
        while time.monotonic() < end:
            s.settimeout(max(0.01, end - time.monotonic()))
            try:
                if not s.recv(65536):
                    return True
            except socket.timeout:
                return False
    except OSError:
        return True
    return False


# ---------------------------------------------------------------------------------------------
# Hostile roles, one process each; each prints one JSON line with its tallies.

def role_garbage(a, secret):
    rng = random.Random(1)
    out = {"junk_frames": 0, "junk_closed_at_once": 0, "junk_bytes": 0, "half_frames": 0,
           "half_closed": 0, "half_close_s_max": 0.0, "flooders": 0, "flooders_closed": 0}
    halves = []
    end = time.monotonic() + a.seconds
    n = 0
    while time.monotonic() < end:
        n += 1
        # A whole frame of junk before any login: not our client, closed at once.
        try:
            s = connect(a.port)
            junk = bytearray(rng.randbytes(PACKET))
            junk[3] = rng.choice([0, 2, 7, 19, 24, 200])
            s.sendall(bytes(junk))
            out["junk_frames"] += 1
            if closed_by_server(s, 3):
                out["junk_closed_at_once"] += 1
            s.close()
        except OSError:
            pass
        # Junk shorter than a frame, then gone.
        try:
            s = connect(a.port)
            s.sendall(rng.randbytes(rng.randint(1, PACKET - 1)))
            out["junk_bytes"] += 1
            s.close()
        except OSError:
            pass
        # A login's header whose body never comes: held open until the server closes it.
        if len(halves) < 40:
            try:
                s = connect(a.port)
                s.sendall(login_packet(f"hh{n}", "x" * 32)[:rng.randint(4, 200)])
                halves.append((s, time.monotonic()))
                out["half_frames"] += 1
            except OSError:
                pass
        # A seated client that streams junk frames (and a half frame at the end): closed as a
        # flood, its seat played by the table.
        if n % 10 == 1:
            try:
                s = connect(a.port)
                user = f"hg{n}"
                s.sendall(login_packet(user, login_key(secret, user)))
                if login_reply(s) == 1:
                    out["flooders"] += 1
                    s.setblocking(False)
                    t0 = time.monotonic()
                    closed = False
                    while time.monotonic() - t0 < 10 and not closed:
                        frame = bytearray(rng.randbytes(PACKET))
                        frame[2] = 0
                        frame[3] = rng.choice([2, 7, 19, 24, 26, 99, 255])
                        if frame[3] == 19:
                            frame[236:240] = b"\0\0\0\0"
                        try:
                            s.send(bytes(frame))
                        except BlockingIOError:
                            pass
                        except OSError:
                            closed = True
                        try:
                            if s.recv(65536) == b"":
                                closed = True
                        except BlockingIOError:
                            pass
                        except OSError:
                            closed = True
                        time.sleep(0.002)
                    if closed:
                        out["flooders_closed"] += 1
                    else:
                        s.send(bytes(PACKET // 2))
                s.close()
            except OSError:
                pass
        # Collect the half frames the server has closed.
        for h in list(halves):
            s, t0 = h
            if closed_by_server(s, 0.01):
                out["half_closed"] += 1
                out["half_close_s_max"] = max(out["half_close_s_max"], time.monotonic() - t0)
                s.close()
                halves.remove(h)
        time.sleep(0.2)
    # The ones still open get the login deadline and a little more.
    deadline = time.monotonic() + a.login_deadline + 3
    while halves and time.monotonic() < deadline:
        for h in list(halves):
            s, t0 = h
            if closed_by_server(s, 0.05):
                out["half_closed"] += 1
                out["half_close_s_max"] = max(out["half_close_s_max"], time.monotonic() - t0)
                s.close()
                halves.remove(h)
    for s, _ in halves:
        s.close()
    return out


def role_noread(a, secret):
    """Seated clients that never read (a tiny receive buffer); each keeps sending chat lines,
    which the table sends back to it too, and keep-alives until its send fails."""
    out = {"clients": 0, "dropped": 0, "drop_s": []}
    clients = []
    for i in range(a.count):
        user = f"hn{i}"
        try:
            s = connect(a.port, rcvbuf=2048)
            s.sendall(login_packet(user, login_key(secret, user)))
            clients.append([s, time.monotonic(), None])
            out["clients"] += 1
        except OSError:
            pass
    end = time.monotonic() + a.seconds
    while time.monotonic() < end and any(c[2] is None for c in clients):
        for c in clients:
            if c[2] is not None:
                continue
            try:
                c[0].settimeout(0.5)
                chat = bytearray(packet(19))
                chat[16:24] = b"la la la"
                c[0].send(bytes(chat))
                c[0].send(KEEPALIVE)
            except OSError:
                c[2] = time.monotonic() - c[1]
        time.sleep(0.6)
    for c in clients:
        if c[2] is not None:
            out["dropped"] += 1
            out["drop_s"].append(round(c[2], 1))
        c[0].close()
    return out


def role_idle(a, secret):
    """a.count connections that never log in; half send part of a frame."""
    lift_nofile(a.count + 256)
    out = {"opened": 0, "closed_within_1s": 0, "closed_by_deadline": 0, "still_open": 0, "close_s_max": 0.0}
    sel = selectors.DefaultSelector()
    t0 = time.monotonic()
    for i in range(a.count):
        try:
            s = connect(a.port, timeout=2)
            if i % 2:
                s.sendall(login_packet(f"hi{i}", "k" * 32)[:50])
            s.setblocking(False)
            sel.register(s, selectors.EVENT_READ, time.monotonic())
            out["opened"] += 1
        except OSError:
            pass
    print(json.dumps({"idle_open": out["opened"]}), file=sys.stderr, flush=True)
    open_now = out["opened"]
    end = t0 + a.login_deadline + 10
    while open_now and time.monotonic() < end:
        for k, _ in sel.select(timeout=0.5):
            try:
                data = k.fileobj.recv(4096)
            except OSError:
                data = b""
            if data:
                continue
            held = time.monotonic() - k.data
            if held < 1.0:
                out["closed_within_1s"] += 1
            else:
                out["closed_by_deadline"] += 1
                out["close_s_max"] = max(out["close_s_max"], held)
            sel.unregister(k.fileobj)
            k.fileobj.close()
            open_now -= 1
    out["still_open"] = open_now
    return out


def role_badkeys(a, secret):
    """Wrong keys in a loop from 127.0.0.2; every few seconds the right key from there too."""
    out = {"attempts": 0, "refused": 0, "closed_without_reply": 0, "right_key_tries": 0,
           "right_key_refused": 0, "per_second": 0.0}
    end = time.monotonic() + a.seconds
    t0 = time.monotonic()
    last_right = t0
    n = 0
    while time.monotonic() < end:
        n += 1
        user = f"hb{n % 5}"
        right = time.monotonic() - last_right > 3
        try:
            s = connect(a.port, source="127.0.0.2")
            s.sendall(login_packet(user, login_key(secret, user) if right else "%032x" % random.getrandbits(128)))
            r = login_reply(s)
            # Closed with a reset: a thousand closes a second must not leave as many ports in
            # TIME_WAIT here.
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            s.close()
        except OSError:
            r = None
        if right:
            last_right = time.monotonic()
            out["right_key_tries"] += 1
            if r != 1:
                out["right_key_refused"] += 1
            continue
        out["attempts"] += 1
        if r == 3:
            out["refused"] += 1
        elif r is None:
            out["closed_without_reply"] += 1
    out["per_second"] = round(out["attempts"] / max(0.001, time.monotonic() - t0), 1)
    return out


class Seated:
    """A person at a table who plays its turns as the honest side does (win when offered, else
    throw the drawn tile, pass and decline otherwise), and keeps what a rejoin needs: the
    session key every packet carries and the reconnect key of the hand."""

    def __init__(self, port, user, secret, source=None):
        self.port, self.user, self.secret, self.source = port, user, secret, source
        self.mask, self.drawn, self.own_turn = 0, 0, False
        self.session, self.reconnect = b"\0\0", 0
        self.seated, self.closed, self.hands = False, False, 0
        self.dealt_at = None  # while a hand is on: when it was dealt
        self.buf = b""
        self.sock = connect(port, source=source)
        self.sock.sendall(login_packet(user, login_key(secret, user)))
        self.sock.setblocking(False)

    def send(self, data):
        try:
            self.sock.send(data)
        except OSError:
            pass

    def pump(self, seconds=0.01):
        """Reads and answers what has come, for up to `seconds`; False once the server closed."""
        end = time.monotonic() + seconds
        while not self.closed:
            try:
                data = self.sock.recv(65536)
                if not data:
                    self.closed = True
                    break
                self.buf += data
            except BlockingIOError:
                if time.monotonic() >= end:
                    break
                time.sleep(0.01)
                continue
            except OSError:
                self.closed = True
                break
            while len(self.buf) >= PACKET:
                f, self.buf = self.buf[:PACKET], self.buf[PACKET:]
                self.handle(f)
        return not self.closed

    def handle(self, f):
        cmd, seat, v0, v1, v3 = f[3], f[6], f[9], f[11], f[15]
        self.session = f[260:262]
        mask, session = self.mask, self.session
        if cmd in (18, 29) and v3 == 1:
            self.seated = True
        elif cmd == 1:
            self.mask = seat
            self.dealt_at = self.dealt_at or time.monotonic()
        elif cmd == 5 and seat == mask and v3:
            self.drawn, self.own_turn = v3, True
        elif cmd == 6 and seat == mask:
            if v0 & 0x80:
                self.send(packet(7, (128, 0, 0, 0), mask, session))
            elif self.own_turn and self.drawn:
                self.send(packet(2, (0, 0, 0, self.drawn | 0x4000), mask, session))
            else:
                self.send(packet(7, (1, 0, 0, 0), mask, session))
            self.own_turn = False
        elif cmd == 26 and v1 in (1, 5):
            self.mask = seat
            self.send(packet(26, (0, v1 + 1, 0, 0), self.mask, session))
        elif cmd == 16 and v3 == 2:
            self.reconnect = int.from_bytes(f[268:272], "little")
        elif cmd == 16 and v3 == 0 and f[26] in (0, 1) and seat == 0:
            self.hands += 1
            self.dealt_at = None
            self.send(packet(16, (0, 0, 0, 1), mask, session))

    def drop(self):
        self.sock.close()
        self.closed = True

    def rejoin(self, timeout):
        """Comes back with the seat's keys; the seconds the answer took, or None when refused."""
        asked = time.monotonic()
        self.buf, self.closed = b"", False
        self.sock = connect(self.port, source=self.source)
        self.sock.sendall(rejoin_packet(self.user, login_key(self.secret, self.user), self.session, self.reconnect))
        self.sock.setblocking(False)
        self.seated = False
        while time.monotonic() - asked < timeout and self.pump(0.05):
            if self.seated:
                return time.monotonic() - asked
        return None


def rejoin_packet(user, key, session, reconnect):
    p = bytearray(login_packet(user, key))
    p[3] = 28  # the rejoin command
    p[260:262] = session
    p[268:272] = reconnect.to_bytes(4, "little")
    return bytes(p)


def rejoin_answer(s, timeout):
    """V3 of the rejoin reply (1 accepted, 0 refused), or None when closed without one."""
    s.settimeout(timeout)
    buf = b""
    try:
        while True:
            data = s.recv(65536)
            if not data:
                return None
            buf += data
            while len(buf) >= PACKET:
                f, buf = buf[:PACKET], buf[PACKET:]
                if f[3] == 29:
                    return f[15]
    except OSError:
        return None


def role_rejoinguess(a, secret):
    """Guesses the reconnect and session keys of a seated person, as one who has stolen the
    person's login key would: many rejoins at once from 127.0.0.3, each with random keys, over
    and over. None may land, their answers must come no faster than the holds allow, and the
    person, who plays on meanwhile, must keep the seat."""
    rng = random.Random(5)
    victim = Seated(a.port, "rg0", secret)
    deadline = time.monotonic() + 20
    while not victim.reconnect and time.monotonic() < deadline and victim.pump(0.1):
        pass
    out = {"victim_keys": bool(victim.reconnect), "guesses": 0, "answered": 0, "landed": 0,
           "closed_unread": 0, "victim_closed": False, "victim_hands": 0, "answered_per_s": 0.0}
    if not victim.reconnect:
        return out
    key = login_key(secret, "rg0")
    sel = selectors.DefaultSelector()
    at_once = 24  # more than the server lets wait for one address
    t0 = time.monotonic()
    end = t0 + a.seconds
    later = []  # when to send the next guesses of connections that were closed unread

    def guess():
        s = connect(a.port, source="127.0.0.3")
        s.sendall(rejoin_packet("rg0", key, rng.getrandbits(16).to_bytes(2, "little"), rng.getrandbits(32)))
        s.setblocking(False)
        sel.register(s, selectors.EVENT_READ, bytearray())
        out["guesses"] += 1

    for _ in range(at_once):
        guess()
    while time.monotonic() < end:
        victim.pump(0.0)
        now = time.monotonic()
        while later and later[0] <= now:
            later.pop(0)
            guess()
        for k, _ in sel.select(timeout=0.05):
            s, buf = k.fileobj, k.data
            try:
                data = s.recv(65536)
            except OSError:
                data = b""
            buf += data
            if len(buf) >= PACKET:
                if buf[3] != 29:
                    continue
                out["answered"] += 1
                out["landed"] += buf[15] == 1
                again = time.monotonic()
            elif not data:
                out["closed_unread"] += 1
                again = time.monotonic() + 0.5  # no flood: what is measured is the holds
            else:
                continue
            sel.unregister(s)
            s.close()
            later.append(again)
            later.sort()
    for k in list(sel.get_map().values()):
        k.fileobj.close()
    out["answered_per_s"] = round(out["answered"] / max(0.001, time.monotonic() - t0), 2)
    victim.pump(0.5)
    out["victim_closed"], out["victim_hands"] = victim.closed, victim.hands
    return out


def role_rejoinhold(a, secret):
    """The hold-back turned against a person: from the person's own address (127.0.0.4), wrong
    login keys every second and a wrong rejoin for the person every ten, while the person's line
    drops now and then and comes back with the right keys. Every rejoin must land at once."""
    rng = random.Random(7)
    victim = Seated(a.port, "rh0", secret, source="127.0.0.4")
    out = {"rejoins": 0, "rejoins_landed": 0, "rejoin_s_max": 0.0, "wrong_logins": 0, "wrong_rejoins": 0}
    t0 = time.monotonic()
    end = t0 + a.seconds
    next_login = next_rejoin = t0
    next_drop = t0 + 15
    pending = []
    while time.monotonic() < end:
        victim.pump(0.05)
        now = time.monotonic()
        if now >= next_login:
            next_login = now + 1
            try:
                s = connect(a.port, source="127.0.0.4")
                s.sendall(login_packet("rh0", "%032x" % rng.getrandbits(128)))
                s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                s.close()
                out["wrong_logins"] += 1
            except OSError:
                pass
        if now >= next_rejoin:
            next_rejoin = now + 10
            try:
                s = connect(a.port, source="127.0.0.4")
                s.sendall(rejoin_packet("rh0", login_key(secret, "rh0"), rng.getrandbits(16).to_bytes(2, "little"),
                                        rng.getrandbits(32)))
                pending.append(s)  # left to be answered whenever the server sees fit
                out["wrong_rejoins"] += 1
            except OSError:
                pass
        # Early in a hand, so that the hand is still on when the line comes back.
        early = victim.dealt_at is not None and now - victim.dealt_at < 10
        if now >= next_drop and victim.reconnect and early and end - now > 20:
            next_drop = now + 20
            victim.drop()
            time.sleep(2)
            took = victim.rejoin(timeout=15)
            out["rejoins"] += 1
            if took is not None:
                out["rejoins_landed"] += 1
                out["rejoin_s_max"] = max(out["rejoin_s_max"], round(took, 2))
    for s in pending:
        s.close()
    return out


def role_cheat(a, secret):
    """A seated person who plays its turns (so that the hand goes on) and, between them, sends
    moves it has no right to: tiles it does not hold, claims without an offer, answers to
    offers never made. Keeps under the flood limit (200 unused packets in 5 s)."""
    rng = random.Random(3)
    user = "hc0"
    out = {"seated": False, "cheats": 0, "closed": False, "bogus_tiles": sorted({0x00, 0x19, 0x2A, 0x4F, 0x80, 0xFFF})}
    s = connect(a.port)
    s.sendall(login_packet(user, login_key(secret, user)))
    s.setblocking(False)
    buf = b""
    mask, drawn, own_turn, session = 0, 0, False, b"\0\0"
    end = time.monotonic() + a.seconds
    next_cheat = time.monotonic()
    while time.monotonic() < end:
        try:
            data = s.recv(65536)
            if not data:
                out["closed"] = True
                break
            buf += data
        except BlockingIOError:
            time.sleep(0.01)
        except OSError:
            out["closed"] = True
            break
        while len(buf) >= PACKET:
            f, buf = buf[:PACKET], buf[PACKET:]
            cmd, seat, v0, v1, v3 = f[3], f[6], f[9], f[11], f[15]
            session = f[260:262]
            if cmd == 18 and v3 == 1:
                out["seated"] = True
            elif cmd == 1:
                mask = seat
            elif cmd == 5 and seat == mask and v3:
                drawn, own_turn = v3, True
            elif cmd == 6 and seat == mask:
                if v0 & 0x80:
                    s.send(packet(7, (128, 0, 0, 0), mask, session))
                elif own_turn and drawn:
                    s.send(packet(2, (0, 0, 0, drawn | 0x4000), mask, session))
                else:
                    s.send(packet(7, (1, 0, 0, 0), mask, session))
                own_turn = False
            elif cmd == 26 and v1 in (1, 5):
                mask = seat
                s.send(packet(26, (0, v1 + 1, 0, 0), mask, session))
            elif cmd == 16 and f[15] == 3 or cmd == 16 and f[15] == 0:
                pass
        if mask and time.monotonic() >= next_cheat:
            bogus = rng.choice(out["bogus_tiles"])
            choices = [
                packet(2, (0, 1, 0, bogus | 0x4000), mask, session),             # a tile nobody holds
                packet(7, (8, bogus | 0x2000, bogus | 0x2000, bogus | 0x2000), mask, session),
                packet(7, (16, bogus | 0x2000, bogus | 0x2000, bogus | 0x2000), mask, session),
                packet(7, (32, bogus | 0x2000, bogus | 0x2000, bogus | 0x2000), mask, session),
                packet(7, (64, 0, 0, bogus | 0x2000), mask, session),
                packet(7, (128, 0, 0, 0), mask, session),                        # a win nobody offered
                packet(26, (0, 2, 0, 1), mask, session),                         # a pull never offered
                packet(7, (rng.randint(-32768, 32767), 0, 0, 0), mask, session),
                packet(2, (rng.randint(-32768, 32767), rng.randint(-32768, 32767), 0,
                           rng.randint(-32768, 32767)), mask, session),
            ]
            if not own_turn:
                # Out of turn: the seat's own tiles, and a seat byte that is not its own.
                choices.append(packet(2, (0, 1, 0, (drawn or 0x21) | 0x4000), mask, session))
                choices.append(packet(7, (8, 0x2021, 0x2021, 0x2021), 0xF ^ mask, session))
            try:
                s.send(rng.choice(choices))
                out["cheats"] += 1
            except OSError:
                pass
            next_cheat = time.monotonic() + 0.1  # 50 in 5 s, a quarter of the flood limit
    s.close()
    return out


ROLES = {"garbage": role_garbage, "noread": role_noread, "idle": role_idle, "badkeys": role_badkeys,
         "cheat": role_cheat, "rejoinguess": role_rejoinguess, "rejoinhold": role_rejoinhold}


# ---------------------------------------------------------------------------------------------
# The honest side

class Person:
    def __init__(self, name, sock):
        self.name, self.sock, self.buf = name, sock, b""
        self.mask, self.drawn, self.session = 0, 0, b"\0\0"
        self.own_turn = False
        self.answered_at = None
        self.earliest = None
        self.seated = False
        self.dropped = False

    def answer(self, data, prompted_at):
        self.sock.send(data)
        self.answered_at = time.monotonic()
        self.earliest = max(self.answered_at, prompted_at + SEND_GAP)


def rss_kib(pid):
    try:
        for line in open(f"/proc/{pid}/status"):
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def server_env():
    """The server's environment. A sanitizer build holds freed memory back in a quarantine
    (256 MiB by default) that a run of hundreds of thousands of connections fills, and would pass
    the memory bound on the sanitizer's account: keep it small. A plain build ignores this."""
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), "quarantine_size_mb=4"]))
    return env


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("server", nargs="?")
    ap.add_argument("--role")
    ap.add_argument("--port", type=int)
    ap.add_argument("--secret-file")
    ap.add_argument("--count", type=int, default=0)
    ap.add_argument("--login-deadline", type=float, default=15)
    ap.add_argument("--tables", type=int, default=12)
    ap.add_argument("--seconds", type=float, default=110)
    ap.add_argument("--idle", type=int, default=1000)
    ap.add_argument("--noread", type=int, default=2)
    ap.add_argument("--max-connections", type=int, default=1000)
    ap.add_argument("--p99-ms", type=float, default=20)
    ap.add_argument("--max-rss-mib", type=float, default=128)
    ap.add_argument("--loaded-ok", action="store_true",
                    help="when the machine's load average passed its core count during the run, "
                         "report a p99 above the limit without failing on it (shared test machines)")
    ap.add_argument("--roles", default=",".join(ROLES), help="hostile kinds to run (comma-separated; '' for none)")
    ap.add_argument("--json", action="store_true")
    a = ap.parse_args()

    if a.role:
        secret = open(a.secret_file, "rb").read().strip()
        print(json.dumps(ROLES[a.role](a, secret)), flush=True)
        return 0

    lift_nofile(a.tables + 512)
    work = tempfile.mkdtemp(prefix="tg-hostile.")
    srv = None
    workers = {}
    failures = []
    try:
        secret_file = write_secret(os.path.join(work, "secret"))
        secret = open(secret_file, "rb").read().strip()
        os.environ["TG_SECRET_FILE"] = secret_file
        os.environ["TG_LOBBY"] = os.path.join(os.path.dirname(os.path.abspath(a.server)), "lobby")
        state = os.path.join(work, "state")
        os.makedirs(state, mode=0o700)
        log_path = os.path.join(work, "server.err")
        err = open(log_path, "w")
        srv = subprocess.Popen([a.server, "--port", "0", "--state-dir", state, "--secret-file", secret_file,
                                "--pace-ms", "300", "--turn-seconds", "3", "--claim-seconds", "3",
                                "--log-actions", "--max-connections", str(a.max_connections)],
                               stdout=subprocess.PIPE, stderr=err, text=True, env=server_env())
        port = int(srv.stdout.readline().split()[1])

        sel = selectors.DefaultSelector()
        people = {}

        def seat(name):
            s = connect(port)
            s.sendall(login_packet(name, login_key(secret, name)))
            s.setblocking(False)
            sel.register(s, selectors.EVENT_READ)
            people[s] = Person(name, s)
            return people[s]

        for i in range(a.tables):
            seat(f"honest{i}")
        base_rss = 0
        t_start = time.monotonic()

        wanted = set(r for r in a.roles.split(",") if r)

        def spawn(role, seconds, count=0):
            if role not in wanted:
                return
            cmd = [sys.executable, os.path.abspath(__file__), "--role", role, "--port", str(port),
                   "--secret-file", secret_file, "--seconds", str(seconds), "--count", str(count),
                   "--login-deadline", str(a.login_deadline)]
            workers[role] = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

        latencies = []
        slow = []  # (latency, seconds into the run), for the slowest answers' times
        rss = []
        loads = []
        late = []
        plan = [(3, lambda: spawn("cheat", a.seconds - 10)),
                (4, lambda: spawn("garbage", a.seconds - 25)),
                (5, lambda: spawn("badkeys", a.seconds - 20)),
                (6, lambda: spawn("noread", a.seconds - 10, a.noread)),
                (7, lambda: spawn("rejoinguess", a.seconds - 20)),
                (7, lambda: spawn("rejoinhold", a.seconds - 15)),
                (8, lambda: spawn("idle", 0, a.idle))]
        # People who arrive while the idle connections are held, and after the bad keys began.
        late_at = [12, 20, a.seconds * 0.6]
        deadline = t_start + a.seconds
        last_keepalive = last_sample = time.monotonic()
        while time.monotonic() < deadline:
            now = time.monotonic()
            while plan and now - t_start >= plan[0][0]:
                plan.pop(0)[1]()
            while late_at and now - t_start >= late_at[0]:
                late_at.pop(0)
                late.append(seat(f"late{len(late)}"))
                late[-1].asked = now
            for k, _ in sel.select(timeout=0.05):
                person = people[k.fileobj]
                try:
                    data = k.fileobj.recv(65536)
                except BlockingIOError:
                    continue
                except OSError:
                    data = b""
                if not data:
                    sel.unregister(k.fileobj)
                    person.dropped = True
                    continue
                now = time.monotonic()
                if person.answered_at is not None:
                    latencies.append(max(0.0, now - person.earliest))
                    slow.append((latencies[-1], round(now - t_start, 1)))
                    person.answered_at = None
                person.buf += data
                while len(person.buf) >= PACKET:
                    f, person.buf = person.buf[:PACKET], person.buf[PACKET:]
                    cmd, st, v0, v1, v3 = f[3], f[6], f[9], f[11], f[15]
                    person.session = f[260:262]
                    try:
                        if cmd == 18:
                            person.seated = v3 == 1
                            if hasattr(person, "asked"):
                                person.seat_s = now - person.asked
                        elif cmd == 1:
                            person.mask = st
                        elif cmd == 5 and st == person.mask and v3:
                            person.drawn, person.own_turn = v3, True
                        elif cmd == 6 and st == person.mask:
                            if v0 & 0x80:
                                person.answer(packet(7, (128, 0, 0, 0), person.mask, person.session), now)
                            elif person.own_turn and person.drawn:
                                person.answer(packet(2, (0, 0, 0, person.drawn | 0x4000), person.mask,
                                                     person.session), now)
                            else:
                                person.answer(packet(7, (1, 0, 0, 0), person.mask, person.session), now)
                            person.own_turn = False
                        elif cmd == 26 and v1 in (1, 5):  # pull / sit offers go to the offered seat only
                            person.mask = st
                            person.answer(packet(26, (0, v1 + 1, 0, 0), person.mask, person.session), now)
                        elif cmd == 16 and v3 == 0 and f[26] in (0, 1) and st == 0:
                            # The hand is over: press continue as a live client does.
                            person.sock.send(packet(16, (0, 0, 0, 1), person.mask, person.session))
                        elif cmd == 2:
                            person.own_turn = False
                    except OSError:
                        pass
            now = time.monotonic()
            if now - last_keepalive > 5:
                for p in people.values():
                    if not p.dropped:
                        try:
                            p.sock.send(KEEPALIVE)
                        except OSError:
                            pass
                last_keepalive = now
            if now - last_sample > 0.5:
                rss.append(rss_kib(srv.pid))
                loads.append(os.getloadavg()[0])
                if not base_rss and now - t_start > 2.5:
                    base_rss = rss[-1]
                last_sample = now

        results = {}
        for role, w in workers.items():
            try:
                out, errtext = w.communicate(timeout=a.login_deadline + 60)
                results[role] = json.loads(out.strip().splitlines()[-1]) if out.strip() else {"error": errtext[-500:]}
            except (subprocess.TimeoutExpired, ValueError) as e:
                w.kill()
                results[role] = {"error": str(e)}
        # After the hostile traffic: the memory once the server had a moment to let go.
        time.sleep(2)
        rss_after = rss_kib(srv.pid)
        alive = srv.poll() is None
        srv.send_signal(signal.SIGTERM)
        srv.wait(timeout=20)
        log = open(log_path, encoding="utf-8", errors="replace").read()

        # ----- the figures
        latencies.sort()

        def pct(q):
            return 1000 * latencies[min(len(latencies) - 1, int(q * len(latencies)))] if latencies else float("nan")

        honest = [p for p in people.values()]
        seat_of = {}
        for m in re.finditer(r"table (\d+): seat (\d+) taken by (\S+)", log):
            seat_of[m.group(3)] = (m.group(1), m.group(2))
        hands_by_table = {}
        for m in re.finditer(r"table (\d+): hand (\d+) over:((?: -?\d+){4})", log):
            hands_by_table.setdefault(m.group(1), []).append([int(x) for x in m.group(3).split()])
        honest_hands = [len(hands_by_table.get(seat_of.get(p.name, ("?",))[0], [])) for p in honest
                        if p.name.startswith("honest")]
        db = sqlite3.connect(os.path.join(state, "accounts.sqlite"))
        unbalanced = db.execute("SELECT COUNT(*) FROM hands WHERE coins0 + coins1 + coins2 + coins3 != 0").fetchone()[0]
        stored = db.execute("SELECT COUNT(*) FROM hands").fetchone()[0]
        db.close()
        logged_unbalanced = sum(1 for hs in hands_by_table.values() for h in hs if sum(h) != 0)
        table_errors = re.findall(r".*error in .*", log)
        cheat_table = seat_of.get("hc0", (None, None))
        bogus = set(results.get("cheat", {}).get("bogus_tiles", []))
        cheat_moves_used = []
        if cheat_table[0]:
            pat = re.compile(rf"table {cheat_table[0]}: seat {cheat_table[1]} sends (\d+) (-?\d+) (-?\d+) (-?\d+) (-?\d+)")
            for m in pat.finditer(log):
                c, v = int(m.group(1)), [int(m.group(i)) for i in range(2, 6)]
                # The tile a move names: the discard's, a concealed kong's (V1), an added kong's
                # (V3). A pung or a kong on a discard melds the discard itself, whatever tiles
                # the claim names; whether the seat holds the pair is the table's own check.
                tile = {2: v[3], 7: {32: v[1], 64: v[3]}.get(v[0], -1)}.get(c, -1)
                if tile != -1 and (tile & 0xFFF) in bogus:
                    cheat_moves_used.append(m.group(0))
        cheat_hands = len(hands_by_table.get(cheat_table[0], [])) if cheat_table[0] else 0
        key_checks = len(re.findall(r"login refused \((?:verification error|forged|[^)]*)\)", log))
        blocks = len(re.findall(r"wrong login keys", log))
        not_reading = len(re.findall(r"closed: (?:not reading|send queue)", log))
        peak_rss = max(rss) if rss else 0

        figures = {
            "tables": a.tables, "seconds": a.seconds, "alive": alive,
            "honest_hands_min": min(honest_hands) if honest_hands else 0,
            "honest_hands_total": sum(honest_hands),
            "honest_dropped": sum(1 for p in honest if p.dropped),
            "late_seated": sum(1 for p in late if p.seated), "late_tried": len(late),
            "late_seat_s_max": round(max((getattr(p, "seat_s", 99) for p in late), default=0), 2),
            "answers": len(latencies), "p50_ms": round(pct(0.5), 2), "p99_ms": round(pct(0.99), 2),
            "max_ms": round(pct(1.0), 2),
            "rss_base_mib": round(base_rss / 1024, 1), "rss_peak_mib": round(peak_rss / 1024, 1),
            "rss_after_mib": round(rss_after / 1024, 1),
            "hands_stored": stored, "hands_unbalanced": unbalanced + logged_unbalanced,
            "table_errors": len(table_errors), "cheat_hands": cheat_hands,
            "cheat_moves_taken": len(cheat_moves_used), "bad_key_checks_logged": key_checks,
            "bad_key_blocks_logged": blocks, "closed_not_reading": not_reading,
            "slowest": [[round(1000 * l, 1), t] for l, t in sorted(slow, reverse=True)[:8]],
            "hostile": results,
        }

        # ----- the checks
        def check(ok, what, role=None):
            if role and role not in wanted:
                return
            if not ok:
                failures.append(what)

        check(alive, "the server died")
        check(all(h >= 1 for h in honest_hands), f"an honest table finished no hand: {honest_hands}")
        check(figures["honest_dropped"] == 0, f"{figures['honest_dropped']} honest connections were closed")
        check(figures["late_seated"] == len(late), f"only {figures['late_seated']} of {len(late)} late logins seated")
        cores = os.cpu_count() or 1
        load = max(loads) if loads else 0.0
        figures["load_max"], figures["cores"] = round(load, 1), cores
        p99_ok = bool(latencies) and pct(0.99) <= a.p99_ms
        figures["p99_judged"] = p99_ok or not (a.loaded_ok and load > cores)
        if not figures["p99_judged"]:
            print(f"NOTE: p99 {pct(0.99):.1f} ms above {a.p99_ms} ms not judged: the machine's load "
                  f"average reached {load:.1f} on {cores} cores during the run", file=sys.stderr)
        else:
            check(p99_ok, f"p99 {pct(0.99):.1f} ms above {a.p99_ms} ms (load average up to {load:.1f} on {cores} cores)")
        check(peak_rss / 1024 <= a.max_rss_mib, f"peak RSS {peak_rss / 1024:.1f} MiB above {a.max_rss_mib}")
        check(unbalanced + logged_unbalanced == 0, "hands that do not add up to zero")
        check(not table_errors, "tables broke: " + "; ".join(table_errors[:3]))
        check(not cheat_moves_used, "moves with tiles nobody holds were taken: " + "; ".join(cheat_moves_used[:3]))
        ch = results.get("cheat", {})
        check(ch.get("seated") and not ch.get("closed"), f"the cheating client: {ch}", "cheat")
        check(cheat_hands >= 1, "the cheating client's table finished no hand", "cheat")
        g = results.get("garbage", {})
        check(g.get("junk_frames", 0) > 0 and g.get("junk_closed_at_once") == g.get("junk_frames"),
              f"junk frames not closed at once: {g}", "garbage")
        check(g.get("half_closed") == g.get("half_frames") and g.get("half_close_s_max", 99) <= a.login_deadline + 5,
              f"half frames not closed by the login deadline: {g}", "garbage")
        check(g.get("flooders", 0) > 0 and g.get("flooders_closed") == g.get("flooders"),
              f"junk streams not closed: {g}", "garbage")
        nr = results.get("noread", {})
        check(nr.get("clients", 0) > 0 and nr.get("dropped") == nr.get("clients"),
              f"clients that never read were not all dropped: {nr}", "noread")
        idle = results.get("idle", {})
        check(idle.get("opened", 0) > 0 and idle.get("still_open", 1) == 0
              and idle.get("close_s_max", 99) <= a.login_deadline + 5,
              f"idle connections not closed by the login deadline: {idle}", "idle")
        bk = results.get("badkeys", {})
        check(bk.get("attempts", 0) > 0 and bk.get("refused", 0) + bk.get("closed_without_reply", 0) == bk.get("attempts"),
              f"a wrong key was taken: {bk}", "badkeys")
        check(bk.get("right_key_refused", 0) >= 1, f"wrong keys in a loop did not hold the address back: {bk}", "badkeys")
        check(key_checks <= max(20, bk.get("attempts", 0) // 10),
              f"{key_checks} wrong keys checked and logged of {bk.get('attempts')}: not slowed down", "badkeys")
        rg = results.get("rejoinguess", {})
        check(rg.get("victim_keys") and rg.get("guesses", 0) > 0 and rg.get("landed", 1) == 0,
              f"a guessed rejoin landed (or none was tried): {rg}", "rejoinguess")
        # Unslowed, one address answers thousands of guesses a second; the holds leave a few a
        # minute once the free ones are spent.
        check(rg.get("answered_per_s", 99) <= 1.0, f"rejoin guesses answered too fast: {rg}", "rejoinguess")
        check(rg.get("closed_unread", 0) > 0, f"rejoins past those waiting were not closed unread: {rg}", "rejoinguess")
        check(not rg.get("victim_closed", True), f"the guessed person lost the seat: {rg}", "rejoinguess")
        rh = results.get("rejoinhold", {})
        check(rh.get("rejoins", 0) >= 1 and rh.get("rejoins_landed") == rh.get("rejoins")
              and rh.get("rejoin_s_max", 99) <= 5,
              f"wrong keys from the person's own address kept a right rejoin out: {rh}", "rejoinhold")
        for role, r in results.items():
            check("error" not in r, f"{role} worker: {r.get('error')}")

        if a.json:
            print(json.dumps(figures))
        else:
            print(f"{a.tables} honest tables for {a.seconds:.0f} s: {figures['honest_hands_total']} hands "
                  f"(at least {figures['honest_hands_min']} each), {figures['honest_dropped']} dropped; "
                  f"late logins seated {figures['late_seated']}/{len(late)} (slowest {figures['late_seat_s_max']} s)")
            print(f"answer to next packet: {len(latencies)} answers, p50 {figures['p50_ms']} ms, "
                  f"p99 {figures['p99_ms']} ms, max {figures['max_ms']} ms "
                  f"(machine load average up to {figures['load_max']} on {figures['cores']} cores)")
            print(f"server RSS: {figures['rss_base_mib']} MiB seated, peak {figures['rss_peak_mib']} MiB, "
                  f"{figures['rss_after_mib']} MiB after")
            print(f"hands stored {stored}, unbalanced {figures['hands_unbalanced']}, table errors "
                  f"{len(table_errors)}; cheating table {cheat_hands} hands, bogus moves taken "
                  f"{len(cheat_moves_used)}")
            print(f"wrong keys checked and logged {key_checks}, address blocks {blocks}; "
                  f"closed for not reading {not_reading}")
            print("slowest answers (ms, s into the run): " + ", ".join(f"{l} @{t}" for l, t in figures["slowest"]))
            for role, r in results.items():
                print(f"  {role}: {json.dumps(r)}")
        for f in failures:
            print("FAIL: " + f, file=sys.stderr)
        if failures:
            keep = os.path.join(tempfile.gettempdir(), "tg-hostile-last.log")
            shutil.copy(log_path, keep)
            print(f"server log kept in {keep}", file=sys.stderr)
        return 1 if failures else 0
    finally:
        for w in workers.values():
            if w.poll() is None:
                w.kill()
        if srv and srv.poll() is None:
            srv.kill()
            srv.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
