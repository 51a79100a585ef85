#!/usr/bin/env python3
"""One hand against the real game server and three bots, played with the keyboard only: every
input the table gets is a key line of the test hook (`key N`), sent to the real window as a
person's key presses. The script looks at the table through inspection snapshots and answers
as a person at the keyboard would: Tab first, which takes the keyboard from the chat line (where
the window puts it) to the table, then the banker pull with L (pull) or N (decline), an offer with
H (win), else K (kong; the digit 1 when several kongs are shown), else P (pung), else Space
(pass); on its turn Left raises the drawn tile, which must then stand raised, and Enter throws
it. The hand must reach its settlement, and the server's log of the user's moves (--log-actions)
must hold every discard and claim the script made, in order, with none made for the user. On
the way the snapshots must show the keys in the buttons' tooltips and the user's tiles by name.

    play_by_keys.py TABLEGAME LOBBY TIANJIN_SERVER

Every wait is bounded; every process started here is ended on the way out."""

import json
import os
import re
import subprocess
import sys
import time

from table_rig import TableRig

table_game, lobby, server = sys.argv[1:4]
rig = TableRig("tg-e2e-keys.")
work, env, procs = rig.work, rig.env, rig.procs
USER = "alice"
WIN, KONG, PUNG, PASS = 3, 2, 1, 4
KEYS = {WIN: ord("H"), KONG: ord("K"), PUNG: ord("P"), PASS: 32}
LEFT, ENTER, TAB = 37, 13, 9
DISCARD_CMD, MELD_CMD, PULL_CMD = 2, 7, 26
TIPS = {0: "吃 (C)", 1: "碰 (P)", 2: "杠 (K)", 3: "胡 (H)", 4: "过 (空格)"}
TILE_NAME = re.compile(r"^[一二三四五六七八九][万筒条]$|^(东风|南风|西风|北风|红中|发财|白板)$")

fail = rig.fail


def read(name):
    path = rig.path(name)
    return open(path, encoding="utf-8", errors="replace").read() if os.path.exists(path) else ""


def alive():
    for p in procs:
        if p.poll() is not None:
            fail(f"{os.path.basename(p.args[0])} ended ({p.returncode})")
    if "messagebox:" in read("lobby.err"):
        fail("the client showed a message box")


def line(text):
    r = subprocess.run([lobby, "--line", "jjbxj", text], env=env, check=False, timeout=10,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return r.returncode == 0


def key(code):
    if not line(f"key {code}"):
        fail(f"the window took no key {code}")


def snapshot():
    path = os.path.join(work, "snap.json")
    if os.path.exists(path):
        os.remove(path)
    if not line("inspect " + path):
        return None
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                return json.load(f)
        time.sleep(0.05)
    return None


class Table:
    def __init__(self, snap):
        self.snap = snap
        self.state = snap["state"]
        main = snap["forms"][0]
        self.description = main.get("accessibleDescription", "")
        self.controls = {(c["name"], c["index"]): c for c in main["controls"]}
        self.by_key = {(c["name"] if c["index"] is None else f'{c["name"]}({c["index"]})'): c
                       for c in main["controls"]}

    def get(self, name, index=None):
        return self.controls.get((name, index))

    def shown(self, c):
        while c is not None:
            if not c["visible"]:
                return False
            c = self.by_key.get(c["parent"]) if c["parent"] else None
        return True

    def usable(self, name, index=None):
        c = self.get(name, index)
        return c is not None and self.shown(c) and c["enabled"] and c["width"] > 0


def hand_over():
    return re.search(r"table \d+: hand 1 over:", read("server.err")) is not None


def play_one_hand():
    made = []
    seen = {"tips": False, "names": False, "offer said": False}
    deadline = time.monotonic() + 240
    while not hand_over():
        if time.monotonic() > deadline:
            fail("the hand did not end in time")
        alive()
        snap = snapshot()
        if snap is None:
            time.sleep(0.3)
            continue
        t = Table(snap)
        st = t.state
        if not st["HandInProgress"]:
            time.sleep(0.3)
            continue
        seat = st["Seats"][0]
        hand = seat["Slots"][seat["HandStart"]:seat["HandStart"] + seat["HandCount"]]

        if not seen["tips"]:
            for k, tip in TIPS.items():
                got = (t.get("Operation", k) or {}).get("toolTip")
                if got != tip:
                    fail(f"Operation({k}) has the tooltip {got!r}, not {tip!r}")
            seen["tips"] = True
        if hand and not seen["names"]:
            names = [(t.get("MJ_Image", s["Image"]) or {}).get("accessibleName", "") for s in hand]
            if all(TILE_NAME.match(n) for n in names):
                seen["names"] = True
                print("the hand said: " + " ".join(names))

        # The keyboard starts in the chat line; Tab takes it to the table, as a person would.
        if st["ChatHasFocus"]:
            tabs = seen.setdefault("tabs", 0)
            if tabs >= 3:
                fail("Tab never took the keyboard from the chat line to the table")
            seen["tabs"] = tabs + 1
            key(TAB)
            time.sleep(0.2)
            continue

        # The banker pull: pull when offered, else decline.
        if t.usable("operZ", 0) or t.usable("operZ", 2):
            key(ord("L") if t.usable("operZ", 0) else ord("N"))
            made.append((PULL_CMD, None))
            time.sleep(0.5)
            continue

        offer = [k for k in range(5) if t.get("Operation", k) and t.shown(t.get("Operation", k))
                 and st["OptionState"][k] == 2 and st["ActionLock"] == 0]
        if offer:
            if any(TIPS[k] in t.description for k in offer):
                seen["offer said"] = True
            for k in (WIN, KONG, PUNG, PASS):
                if k in offer:
                    key(KEYS[k])
                    break
            else:
                time.sleep(0.3)
                continue
            if k == KONG:
                time.sleep(0.4)
                after = snapshot()
                if after and any(Table(after).usable("Gang", i) for i in range(5)):
                    key(ord("1"))
            made.append((MELD_CMD, k))
            wait_until = time.monotonic() + 4
            while time.monotonic() < wait_until:
                s2 = snapshot()
                if s2 is None or 2 not in s2["state"]["OptionState"] or s2["state"]["ActionLock"]:
                    break
                time.sleep(0.2)
            continue

        if st["MustDiscard"] and len(hand) % 3 == 2 and not st["ActionLock"]:
            drawn = hand[-1]
            key(LEFT)
            raised = snapshot()
            if raised is None:
                continue
            tr = Table(raised)
            up = tr.get("MJ_Image", drawn["Image"])
            before = t.get("MJ_Image", drawn["Image"])
            if up is None or before is None:
                continue
            if up["top"] >= seat["HandY"] and tr.state["MustDiscard"]:
                ts = tr.state
                fail(f"Left raised no tile: MJ_Image({drawn['Image']}) at top {up['top']}, HandY {seat['HandY']}, "
                     f"MustDiscard {ts['MustDiscard']}, ActionLock {ts['ActionLock']}, ButtonLocked {ts['ButtonLocked']}, "
                     f"ChatHasFocus {ts['ChatHasFocus']}, OptionState {ts['OptionState']}")
            key(ENTER)
            wait_until = time.monotonic() + 4
            while time.monotonic() < wait_until:
                s2 = snapshot()
                if s2 is not None:
                    h2 = s2["state"]["Seats"][0]
                    if h2["HandCount"] < seat["HandCount"] or not s2["state"]["MustDiscard"]:
                        made.append((DISCARD_CMD, drawn["Code"]))
                        break
                time.sleep(0.15)
            continue
        time.sleep(0.25)
    if not seen["names"]:
        fail("the user's tiles were never all named")
    if not seen["offer said"]:
        print("note: no offer came while a snapshot was taken; the description of an offer is not checked here",
              file=sys.stderr)
    return made


try:
    port = rig.start_server(server, "--pace-ms", "60", "--turn-seconds", "8", "--claim-seconds", "8",
                            "--timeout-limit", "0", "--log-actions",
                            *(["--seed", os.environ["PLAY_SEED"]] if os.environ.get("PLAY_SEED") else []))
    rig.start_table(lobby, table_game, port, USER, rig.key(USER), TABLEGAME_SCREEN="1024x768")
    made = play_one_hand()
    # The settlement: the table settles the hand on its history board.
    deadline = time.monotonic() + 60
    while True:
        alive()
        snap = snapshot()
        if snap and len(snap["lists"].get("Hero.Num", [])) >= 1:
            break
        if time.monotonic() > deadline:
            fail("the table never settled the hand")
        time.sleep(0.3)

    m = re.search(r"login of %s at table \d+ seat (\d)" % USER, read("server.err"))
    if not m:
        fail("the server never seated the user")
    user_seat = int(m.group(1))
    sends = [tuple(int(v) for v in g.groups()) for g in
             re.finditer(r"seat %d sends (\d+) (-?\d+) (-?\d+) (-?\d+) (-?\d+)" % user_seat, read("server.err"))]
    if re.search(r"seat %d did not answer in time" % user_seat, read("server.err")):
        fail("the server played for the user: a key the script pressed never made its move")
    discards_made = [d for c, d in made if c == DISCARD_CMD]
    discards_sent = [v[4] & 0xFFF for v in sends if v[0] == DISCARD_CMD]
    if discards_made != discards_sent:
        fail(f"the script threw {discards_made}, the server took {discards_sent}")
    claims_made = [d for c, d in made if c == MELD_CMD]
    claims_sent = [v for v in sends if v[0] == MELD_CMD]
    if len(claims_sent) < len(claims_made):
        fail(f"the script answered {len(claims_made)} offers, the server took {len(claims_sent)}")
    if not discards_made:
        fail("the user never threw a tile")
    print(f"one hand by keys: {len(discards_made)} discards, {len(claims_made)} offers answered, "
          f"{sum(1 for c, _ in made if c == PULL_CMD)} pull answers; the server agrees; the settlement shown")
finally:
    rig.close()
