#!/usr/bin/env python3
"""Whole hands against the real game server: the real table client, offscreen and untouched,
drops into automatic play after its first time-out and plays on hand after hand. After the
last hand its history board must agree with the server's own record of every hand, and the
balance it shows with the server's database.

    game_e2e.py TABLEGAME LOBBY TIANJIN_SERVER HANDS [ARTIFACT_DIR]

Every wait is bounded; every process started here is ended on the way out."""

import hashlib
import hmac
import json
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

table_game, lobby, server, hands = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
artifacts = sys.argv[5] if len(sys.argv) > 5 else None
work = tempfile.mkdtemp(prefix="tg-e2e-game.")
bus = os.path.join(work, "bus")
os.makedirs(bus, mode=0o700)
env = dict(os.environ, TABLEGAME_RUNTIME_DIR=bus, TABLEGAME_INSPECT="1")
env.pop("XDG_RUNTIME_DIR", None)
procs = []


def fail(why):
    print("FAIL:", why, file=sys.stderr)
    for name in ("server.err", "lobby.out", "lobby.err"):
        path = os.path.join(work, name)
        if os.path.exists(path):
            print("-----", name, file=sys.stderr)
            print(open(path, encoding="utf-8", errors="replace").read()[-6000:], file=sys.stderr)
    sys.exit(1)


def cleanup():
    for p in reversed(procs):
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
    for p in reversed(procs):
        try:
            p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
    shutil.rmtree(work, ignore_errors=True)


def wait_for(what, predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for p in procs:
            if p.poll() is not None:
                fail(f"{p.args[0]} ended ({p.returncode}) while waiting for {what}")
        value = predicate()
        if value:
            return value
        time.sleep(0.2)
    fail(f"timed out waiting for {what}")


def snapshot(required=True):
    path = os.path.join(work, "snap.json")
    if os.path.exists(path):
        os.remove(path)
    subprocess.run([lobby, "--inspect-window", "jjbxj", path], env=env, check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                return json.load(f)
        time.sleep(0.1)
    if required:
        fail("no inspection snapshot")
    return None


try:
    secret_file = os.path.join(work, "secret")
    with open(secret_file, "wb") as f:
        f.write(os.urandom(24).hex().encode())
    secret = open(secret_file, "rb").read().strip()
    state = os.path.join(work, "state")
    os.makedirs(state)
    server_err = open(os.path.join(work, "server.err"), "w")
    srv = subprocess.Popen([server, "--port", "0", "--state-dir", state, "--secret-file", secret_file,
                            "--pace-ms", "60", "--turn-seconds", "3", "--claim-seconds", "3",
                            "--timeout-limit", "1"],
                           stdout=subprocess.PIPE, stderr=server_err, text=True)
    procs.append(srv)
    port = srv.stdout.readline().split()[1]

    user = "alice"
    key = hmac.new(secret, user.encode(), hashlib.sha256).hexdigest()[:32]
    lob = subprocess.Popen([lobby, "--client", table_game, "--server", f"127.0.0.1:{port}", "--user", user,
                            "--key", key, "--headless", "--inspect"],
                           stdout=open(os.path.join(work, "lobby.out"), "w"),
                           stderr=open(os.path.join(work, "lobby.err"), "w"), env=env)
    procs.append(lob)

    over = re.compile(r"hand (\d+) over: (-?\d+) (-?\d+) (-?\d+) (-?\d+)")

    def finished_hands():
        text = open(os.path.join(work, "server.err"), encoding="utf-8", errors="replace").read()
        return {int(m.group(1)): [int(m.group(i)) for i in range(2, 6)] for m in over.finditer(text)}

    valid = {0x10 + r for r in range(1, 8)} | {s * 16 + r for s in (2, 4, 8) for r in range(1, 10)}
    checked = [0]

    def hand_is_whole():
        # While a hand runs the user's row always holds 13 or 14 tiles counting its melds, each
        # a real tile, and every meld is three slots; the other seats hold 13 or 14 too until
        # their hands are laid open.
        snap = snapshot(required=False)
        if snap is None:  # the table is not up yet, or busy with an animation
            return
        state = snap["state"]
        if not state["HandInProgress"] or state["DealState"] < 1:
            return  # between hands, or still dealing
        for p, seat in enumerate(state["Seats"]):
            melds = (seat["MeldEnd"] - (3 if p == 0 else 4)) // 3
            held = seat["HandCount"] + 3 * melds
            if p == 0:
                codes = [slot["Code"] for slot in seat["Slots"][seat["HandStart"]:seat["HandStart"] + seat["HandCount"]]]
                if held not in (13, 14) or any(c not in valid for c in codes):
                    fail(f"the user's row is broken: {held} tiles, codes {codes}")
            elif held not in (13, 14) and seat["HandCount"] > 0 and not state.get("Revealing"):
                fail(f"position {p} holds {held} tiles: " + json.dumps({k: v for k, v in seat.items() if k != "Slots"})
                     + " " + json.dumps([(x["Kind"], x["Code"], x["Image"]) for x in seat["Slots"]])
                     + " " + json.dumps({k: v for k, v in state.items() if k != "Seats"}))
        checked[0] += 1

    # A hand takes about a minute at this pace: the client's animations set the speed.
    deadline = time.monotonic() + 150 * hands
    while len(finished_hands()) < hands:
        if time.monotonic() > deadline:
            fail(f"timed out waiting for {hands} hands")
        if any(p.poll() is not None for p in procs):
            fail("a process ended during the hands")
        hand_is_whole()
        time.sleep(2)
    if checked[0] == 0:
        fail("no snapshot was taken during a hand")
    server_hands = finished_hands()

    # The client settles each hand on its own record board; wait until it has the last one.
    snap = wait_for("the history board", lambda: (lambda s: s if len(s["lists"]["Hero.Num"]) >= hands else None)(snapshot()), 60)
    if artifacts:
        os.makedirs(artifacts, exist_ok=True)
        with open(os.path.join(artifacts, "game_e2e_snapshot.json"), "w", encoding="utf-8") as f:
            json.dump(snap, f, ensure_ascii=False, indent=1)

    seats = snap["state"]["Seats"]
    masks = [s["SeatMask"] for s in seats]
    if sorted(masks) != [1, 2, 4, 8]:
        fail(f"seat masks {masks}")
    seat_of_position = [m.bit_length() - 1 for m in masks]
    for k in range(1, hands + 1):
        number = snap["lists"]["Hero.Num"][k - 1]
        if number.strip() != str(k) or len(number) != 12:
            fail(f"history row {k} numbered {number!r}")
        for p in range(4):
            row = snap["lists"][f"Hero.Grade({p})"][k - 1]
            expected = server_hands[k][seat_of_position[p]]
            if not row.endswith(("金币", "金条")) or int(row[:-2]) != expected:
                fail(f"hand {k} position {p}: board shows {row!r}, server paid {expected}")
    if not snap["state"]["AutoPlayMode"]:
        fail("the client never took over by itself")

    # Stop the table client, so no further hand ends, then hold the database to the log.
    lob.send_signal(signal.SIGTERM)
    lob.wait(timeout=15)
    procs.remove(lob)
    time.sleep(0.5)
    all_hands = finished_hands()
    own_seat = seat_of_position[0]
    start_coins = 10000
    db = sqlite3.connect(os.path.join(state, "accounts.sqlite"))
    coins = db.execute("SELECT coins FROM accounts WHERE name = ?", (user,)).fetchone()[0]
    stored = db.execute("SELECT COUNT(*) FROM hands").fetchone()[0]
    if coins != start_coins + sum(c[own_seat] for c in all_hands.values()) or stored != len(all_hands):
        fail(f"database holds {coins} coins and {stored} hands; the log has {len(all_hands)} hands")
    shown_hands = len(snap["lists"]["Hero.Num"])
    expected_shown = start_coins + sum(all_hands[k][own_seat] for k in range(1, shown_hands + 1))
    cash = [c for c in snap["forms"][0]["controls"] if c["name"] == "Cash" and c["index"] == 0][0]["caption"]
    if int(re.sub(r"[^\d-]", "", cash)) != expected_shown:
        fail(f"the table shows {cash} after {shown_hands} hands; the server paid to {expected_shown}")
    print(f"{hands} hands followed; boards agree with the server; balance {cash}")
finally:
    cleanup()
