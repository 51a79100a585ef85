#!/usr/bin/env python3
"""Whole hands against the real game server: the real table client, offscreen and untouched,
drops into automatic play after its first time-out and plays on hand after hand. While a hand
runs the user's row always holds a whole hand, and the unseen-tile hint (switched on in the
settings window first) agrees with a count of the tile faces the table shows; after the last
hand the history board agrees with the server's own record of every hand, and the balance it
shows with the database.

    game_e2e.py TABLEGAME LOBBY TIANJIN_SERVER HANDS [ARTIFACT_DIR]"""

import json
import os
import re
import sqlite3
import sys
import time

from table_rig import TableRig, control

table_game, lobby, server, hands = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
artifacts = sys.argv[5] if len(sys.argv) > 5 else None
rig = TableRig("tg-e2e-game.")
VALID = {0x10 + r for r in range(1, 8)} | {s * 16 + r for s in (2, 4, 8) for r in range(1, 10)}
OVER = re.compile(r"hand (\d+) over: (-?\d+) (-?\d+) (-?\d+) (-?\d+)")
START_COINS = 10000


def finished_hands():
    text = open(rig.path("server.err"), encoding="utf-8", errors="replace").read()
    return {int(m.group(1)): [int(m.group(i)) for i in range(2, 6)] for m in OVER.finditer(text)}


def hand_is_whole():
    """While a hand runs the user's row holds 13 or 14 tiles counting its melds, each a real
    tile; the other seats hold 13 or 14 too until their hands are laid open."""
    snap = rig.snapshot(lobby, required=False)
    if snap is None:  # not up yet
        return False
    state = snap["state"]
    if not state["HandInProgress"] or state["DealState"] < 1:
        return False  # between hands, or still dealing
    for p, seat in enumerate(state["Seats"]):
        held = seat["HandCount"] + (seat["MeldEnd"] - (3 if p == 0 else 4))
        codes = [s["Code"] for s in seat["Slots"][seat["HandStart"]:seat["HandStart"] + seat["HandCount"]]]
        if p == 0 and (held not in (13, 14) or any(c not in VALID for c in codes)):
            rig.fail(f"the user's row is broken: {held} tiles, codes {codes}")
        if p > 0 and held not in (13, 14) and not state["Revealing"]:
            rig.fail(f"position {p} holds {held} tiles: {json.dumps(seat)[:400]}")
    # The wall still standing is exactly the stretch from the front to the back: those tiles
    # show their side's back, and no other tile does.
    front, back, indicator = state["WallFront"], state["WallBack"], state["IndicatorWallPos"]
    if (back - front) % 136 > 100:
        return True  # the front has met the back: the wall is used up and the hand is ending
    standing = set()
    i = front
    while True:
        standing.add(i)
        if i == back:
            break
        i = (i + 1) % 136
    # Replacements are taken upper tile first: at an upper tile the lower one below it still
    # stands; at a lower tile the upper one above it is gone.
    if back % 2 == 0:
        standing.add((back + 1) % 136)
    else:
        standing.discard((back - 1) % 136)
    standing.discard(indicator)
    backs = {201 + 8, 201 + 44, 201 + 80, 201 + 116}
    # A concealed kong lies face down like the wall; its tiles belong to a seat's row.
    held = {slot["Image"] for seat in state["Seats"] for slot in seat["Slots"] if slot["Kind"] != 0}
    showing = {c["index"] for c in snap["forms"][0]["controls"]
               if c["name"] == "MJ_Image" and c["visible"] and c["picture"] in backs and c["index"] not in held}
    if showing != standing:
        rig.fail(f"the wall shows {sorted(showing ^ standing)[:12]} wrongly (front {front}, back {back})")
    return True


def kind_of(code):
    """A tile code's kind in the rules' order: 万, 筒, 条 1..9, then the seven honours."""
    suit, rank = code >> 4, code & 15
    return {4: 0, 8: 9, 2: 18}[suit] + rank - 1 if suit != 1 else 27 + rank - 1


def face_kind(picture):
    """The kind a tile picture shows face up, None for a back. Pictures 201 + 36 × position +
    9 × suit index + rank − 1 lie face up in front of a position; 201 + 144 + … are the user's
    standing tiles; 7 and 8 of each block of 36 are backs."""
    index = (picture or 0) - 201
    if not 0 <= index < 180:
        return None
    within = index % 36 if index < 144 else index - 144
    suit_index, rank = divmod(within, 9)
    if suit_index == 0 and rank >= 7:
        return None
    return kind_of((1 << suit_index) * 16 + rank + 1)


def unseen_differs(snap):
    """Where the panel's unseen counts and the table disagree, as a text; empty when they agree
    or the table is between looks. The table's count: the tiles of every seat's melds and of the
    user's row by the codes its seats' records hold, and every other tile with a face (the
    discards, the indicator), shown or for a moment hidden as the newest discard blinks. A
    concealed kong shows one face and its kind, so three more of that kind are seen without a
    face."""
    state = snap["state"]
    hints = state["Hints"]
    if not hints["PanelShown"] or state["Revealing"] or state["WinnerPos"] >= 0 or state["DealState"] < 1:
        return ""
    counted, held = [0] * 34, set()
    for p, seat in enumerate(state["Seats"]):
        rows = list(range(1, seat["MeldEnd"])) + (list(range(seat["HandStart"], seat["HandStart"] + seat["HandCount"])) if p == 0 else [])
        for k in rows:
            slot = seat["Slots"][k]
            if slot["Kind"] != 0 and slot["Code"] in VALID:
                counted[kind_of(slot["Code"])] += 1
                held.add(slot["Image"])
    for c in snap["forms"][0]["controls"]:
        if c["name"] != "MJ_Image" or c["index"] in held or face_kind(c["picture"]) is None:
            continue
        counted[face_kind(c["picture"])] += 1
    seen = [4 - n for n in hints["Unseen"]]
    wrong = [k for k in range(34) if seen[k] - counted[k] not in (0, 3)]
    return f"kinds {wrong}: seen {[seen[k] for k in wrong]}, on the table {[counted[k] for k in wrong]}" if wrong else ""


def unseen_agrees():
    """The panel agrees with the faces once the table is between steps: a disagreement may be a
    look taken mid-flight of a discard, so it counts only when it lasts."""
    for look in range(4):
        snap = rig.snapshot(lobby, required=False)
        if snap is None:
            return 0
        differs = unseen_differs(snap)
        if not differs:
            return 1 if snap["state"]["Hints"]["PanelShown"] else 0
        time.sleep(0.3)
    if artifacts:
        os.makedirs(artifacts, exist_ok=True)
        with open(os.path.join(artifacts, "game_e2e_unseen_snapshot.json"), "w", encoding="utf-8") as f:
            json.dump(snap, f, ensure_ascii=False, indent=1)
    rig.fail(f"the unseen-tile panel disagrees with the table: {differs}")


def switch_hints_on():
    """Both hints on, through the settings window, and the window closed with OK."""
    snap = rig.wait("the table window", lambda: rig.snapshot(lobby, required=False), 30)
    rig.click(lobby, snap, "AnNiu", 3)
    snap = rig.wait("the settings window",
                    lambda: (lambda s: s if s and next(f for f in s["forms"] if f["name"] == "VosSet")["visible"] else None)(
                        rig.snapshot(lobby, required=False)), 10, step=0.2)
    rig.click(lobby, snap, "Command2", 4, form="VosSet")
    rig.click(lobby, snap, "Command2", 5, form="VosSet")
    rig.click(lobby, snap, "Command1", 0, form="VosSet")
    rig.wait("the hints switched on", lambda: (lambda h: h["WaitsOn"] and h["UnseenOn"])(
        rig.snapshot(lobby)["state"]["Hints"]), 10, step=0.2)


try:
    port = rig.start_server(server, "--pace-ms", "60", "--turn-seconds", "3", "--claim-seconds", "3",
                            "--timeout-limit", "1")
    user = "alice"
    lob = rig.start_table(lobby, table_game, port, user, rig.key(user))
    rig.wait_for_login(user)
    switch_hints_on()

    # A hand takes about a minute at this pace: the client's animations set the speed.
    deadline, checked, unseen_checked = time.monotonic() + 150 * hands, 0, 0
    while len(finished_hands()) < hands:
        if time.monotonic() > deadline:
            rig.fail(f"timed out waiting for {hands} hands")
        if rig.any_ended():
            rig.fail("a process ended during the hands")
        checked += hand_is_whole()
        unseen_checked += unseen_agrees()
        time.sleep(2)
    if checked == 0:
        rig.fail("no snapshot was taken during a hand")
    if unseen_checked == 0:
        rig.fail("the unseen-tile panel was never looked at during a hand")

    # The client settles each hand on its history board; wait until it has the last one.
    deadline = time.monotonic() + 60
    while True:
        snap = rig.snapshot(lobby, required=False)
        if snap and len(snap["lists"]["Hero.Num"]) >= hands:
            break
        if rig.any_ended():
            rig.fail("a process ended after the hands")
        if time.monotonic() > deadline:
            rig.fail("the history board never caught up")
        time.sleep(0.5)
    if artifacts:
        os.makedirs(artifacts, exist_ok=True)
        with open(os.path.join(artifacts, "game_e2e_snapshot.json"), "w", encoding="utf-8") as f:
            json.dump(snap, f, ensure_ascii=False, indent=1)

    masks = [s["SeatMask"] for s in snap["state"]["Seats"]]
    if sorted(masks) != [1, 2, 4, 8]:
        rig.fail(f"seat masks {masks}")
    seat_of_position = [m.bit_length() - 1 for m in masks]
    server_hands = finished_hands()
    for k in range(1, hands + 1):
        number = snap["lists"]["Hero.Num"][k - 1]
        if number.strip() != str(k) or len(number) != 12:
            rig.fail(f"history row {k} numbered {number!r}")
        for p in range(4):
            row = snap["lists"][f"Hero.Grade({p})"][k - 1]
            expected = server_hands[k][seat_of_position[p]]
            if not row.endswith(("金币", "金条")) or int(row[:-2]) != expected:
                rig.fail(f"hand {k} position {p}: board shows {row!r}, server paid {expected}")
    if not snap["state"]["AutoPlayMode"]:
        rig.fail("the client never took over by itself")

    # What the client spent over the hands, read before it stops.
    usage = ""
    found = re.search(r"started .*\(pid (\d+)\)", open(rig.path("lobby.out")).read() + open(rig.path("lobby.err")).read())
    if found and os.path.exists(f"/proc/{found.group(1)}/stat"):
        pid = found.group(1)
        fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
        cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        peak = [int(x.split()[1]) for x in open(f"/proc/{pid}/status") if x.startswith("VmHWM:")][0]
        usage = f"; client CPU {cpu:.1f} s ({cpu / hands:.2f} s a hand), peak memory {peak / 1024:.0f} MiB"

    # Stop the table client, so no further hand ends, then hold the database to the log.
    rig.stop(lob)
    time.sleep(0.5)
    all_hands = finished_hands()
    own_seat = seat_of_position[0]
    db = sqlite3.connect(rig.path("state/accounts.sqlite"))
    coins = db.execute("SELECT coins FROM accounts WHERE name = ?", (user,)).fetchone()[0]
    stored = db.execute("SELECT COUNT(*) FROM hands").fetchone()[0]
    if coins != START_COINS + sum(c[own_seat] for c in all_hands.values()) or stored != len(all_hands):
        rig.fail(f"database holds {coins} coins and {stored} hands; the log has {len(all_hands)} hands")
    shown_hands = len(snap["lists"]["Hero.Num"])
    expected_shown = START_COINS + sum(all_hands[k][own_seat] for k in range(1, shown_hands + 1))
    cash = control(snap, "Cash", 0)["caption"]
    if int(re.sub(r"[^\d-]", "", cash)) != expected_shown:
        rig.fail(f"the table shows {cash} after {shown_hands} hands; the server paid to {expected_shown}")
    print(f"{hands} hands followed ({checked} looks during play, {unseen_checked} at the unseen tiles); "
          f"boards agree with the server; "
          f"balance {cash}{usage}")
finally:
    rig.close()
