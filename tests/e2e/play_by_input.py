#!/usr/bin/env python3
"""One hand against the real game server and three bots, played only through the test hook's
input lines: the mouse moves, presses and clicks a person would make on the real table window.
The script looks at the table through inspection snapshots, answers offers (win, else kong,
else pung, else pass), raises a tile by hovering and throws it by pressing on it, and answers
the banker pull. The server logs every move a person's packet made (--log-actions); every
discard and claim the script made must be there, by the user's seat and in order.

    play_by_input.py TABLEGAME LOBBY TIANJIN_SERVER [ARTIFACT_DIR]

Screenshots (full scale, 1024x768) are kept in ARTIFACT_DIR: a raised tile, an offer's lit
buttons, a meld on the table if one happens, the reveal; one more at the small scale.
Every wait is bounded; every process started here is ended on the way out."""

import json
import os
import re
import subprocess
import sys
import time

from table_rig import TableRig

table_game, lobby, server = sys.argv[1:4]
artifacts = sys.argv[4] if len(sys.argv) > 4 else None
rig = TableRig("tg-e2e-input.")
work, env, procs = rig.work, rig.env, rig.procs
USER = "alice"
WIN, KONG, PUNG, PASS = 3, 2, 1, 4
DISCARD_CMD, MELD_CMD, PULL_CMD = 2, 7, 26


def read(name):
    path = rig.path(name)
    return open(path, encoding="utf-8", errors="replace").read() if os.path.exists(path) else ""


fail = rig.fail


def alive():
    for p in procs:
        if p.poll() is not None:
            fail(f"{os.path.basename(p.args[0])} ended ({p.returncode})")
    if "messagebox:" in read("lobby.err"):
        fail("the client showed a message box")


def line(text):
    """Sends one raw line to the table window; False when no window took it."""
    r = subprocess.run([lobby, "--line", "jjbxj", text], env=env, check=False, timeout=10,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return r.returncode == 0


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


def screenshot(name, required=True):
    if not artifacts:
        return
    os.makedirs(artifacts, exist_ok=True)
    path = os.path.join(artifacts, name)
    if os.path.exists(path):
        os.remove(path)
    line("screenshot " + path)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and not os.path.exists(path):
        time.sleep(0.05)
    if required and not os.path.exists(path):
        fail(f"no screenshot {name}")


class Table:
    """A snapshot's main form: controls by name and index, at window pixels."""

    def __init__(self, snap):
        self.snap = snap
        self.state = snap["state"]
        main = snap["forms"][0]
        self.controls = {(c["name"], c["index"]): c for c in main["controls"]}
        self.by_key = {(c["name"] if c["index"] is None else f'{c["name"]}({c["index"]})'): c
                       for c in main["controls"]}

    def get(self, name, index=None):
        return self.controls.get((name, index))

    def shown(self, c):
        # Visible itself and inside visible containers.
        while c is not None:
            if not c["visible"]:
                return False
            c = self.by_key.get(c["parent"]) if c["parent"] else None
        return True

    def usable(self, name, index=None):
        c = self.get(name, index)
        return c is not None and self.shown(c) and c["enabled"] and c["width"] > 0

    def centre(self, c):
        x, y = c["left"] + c["width"] / 2, c["top"] + c["height"] / 2
        p = c
        while p["parent"]:
            p = self.by_key[p["parent"]]
            x, y = x + p["left"], y + p["top"]
        return int(round(x)), int(round(y))


def click(t, c):
    x, y = t.centre(c)
    line(f"input MainForm move {x} {y}")
    line(f"input MainForm click {x} {y}")


def start_server(extra):
    port = rig.start_server(server, "--pace-ms", "60", "--turn-seconds", "8", "--claim-seconds", "8",
                            "--timeout-limit", "0", "--log-actions", *extra)
    return port, rig.key(USER)


def start_client(port, key, screen):
    rig.start_table(lobby, table_game, port, USER, key, TABLEGAME_SCREEN=screen)


def seat_of_user():
    m = re.search(r"login of %s at table \d+ seat (\d)" % USER, read("server.err"))
    return int(m.group(1)) if m else None


def hand_over():
    return re.search(r"table \d+: hand 1 over:", read("server.err")) is not None


def play_one_hand():
    made = []      # (command, detail) of every move the script saw the table take
    shots = set()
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
        melds = seat["MeldEnd"]

        # The banker pull: its two choices stand on the table while it is asked.
        pulls = [i for i in range(4) if t.usable("operZ", i)]
        if pulls:
            click(t, t.get("operZ", pulls[0]))
            made.append((PULL_CMD, None))
            time.sleep(0.5)
            continue

        # A lit button: shown, and its choice open (OptionState 2) while no answer is under way.
        offer = [k for k in range(5) if t.get("Operation", k) and t.shown(t.get("Operation", k))
                 and st["OptionState"][k] == 2 and st["ActionLock"] == 0]
        if offer:
            if "offer" not in shots:
                shots.add("offer")
                screenshot("play_offer_1024.png")
            for k in (WIN, KONG, PUNG, PASS):
                if k in offer:
                    click(t, t.get("Operation", k))
                    break
            else:
                time.sleep(0.3)
                continue
            if k == KONG:
                time.sleep(0.4)
                after = snapshot()
                if after:
                    ta = Table(after)
                    gangs = [i for i in range(10) if ta.usable("Gang", i)]
                    if gangs:
                        click(ta, ta.get("Gang", gangs[0]))
            made.append((MELD_CMD, k))
            # Wait until the table has taken it (the buttons go), at most a few seconds.
            wait_until = time.monotonic() + 4
            while time.monotonic() < wait_until:
                s2 = snapshot()
                if s2 is None or 2 not in s2["state"]["OptionState"] or s2["state"]["ActionLock"]:
                    break
                time.sleep(0.2)
            if k in (PUNG, KONG) and "meld" not in shots:
                time.sleep(1.0)
                shots.add("meld")
                screenshot("play_meld_1024.png")
            continue

        if st["MustDiscard"] and len(hand) % 3 == 2 and not st["ActionLock"]:
            slot = hand[-1]  # the drawn tile stands last
            tile = t.get("MJ_Image", slot["Image"])
            if tile is None or not t.shown(tile):
                time.sleep(0.2)
                continue
            x, y = t.centre(tile)
            line(f"input MainForm move {x} {y}")
            raised = snapshot()
            if raised:
                tr = Table(raised)
                up = tr.get("MJ_Image", slot["Image"])
                if up["top"] < tile["top"]:
                    if "raised" not in shots:
                        shots.add("raised")
                        screenshot("play_raised_tile_1024.png")
                else:
                    print(f"note: MJ_Image({slot['Image']}) at top {tile['top']} not raised by the hover "
                          f"(now {up['top']}; HandY {seat['HandY']}, ButtonLocked {st['ButtonLocked']})", file=sys.stderr)
                x, y = tr.centre(up)
            line(f"input MainForm down {x} {y}")
            line(f"input MainForm up {x} {y}")
            # Taken when the hand is a tile shorter.
            wait_until = time.monotonic() + 4
            while time.monotonic() < wait_until:
                s2 = snapshot()
                if s2 is not None:
                    h2 = s2["state"]["Seats"][0]
                    if h2["HandCount"] < seat["HandCount"] or not s2["state"]["MustDiscard"]:
                        made.append((DISCARD_CMD, slot["Code"]))
                        break
                time.sleep(0.15)
            continue
        time.sleep(0.25)
    return made


try:
    # PLAY_SEED picks the deal (a hand with offers in it, for the screenshots).
    port, key = start_server(["--seed", os.environ["PLAY_SEED"]] if os.environ.get("PLAY_SEED") else [])
    start_client(port, key, "1024x768")
    made = play_one_hand()
    # The reveal: the hands lie open a while after the hand is over.
    time.sleep(1.5)
    alive()
    screenshot("play_reveal_1024.png")

    user_seat = seat_of_user()
    if user_seat is None:
        fail("the server never seated the user")
    sends = [tuple(int(v) for v in m.groups()) for m in
             re.finditer(r"seat %d sends (\d+) (-?\d+) (-?\d+) (-?\d+) (-?\d+)" % user_seat, read("server.err"))]
    others = re.findall(r"seat (?!%d)\d sends" % user_seat, read("server.err"))
    if others:
        fail(f"moves logged for seats without a person: {others[:3]}")
    if re.search(r"seat %d did not answer in time" % user_seat, read("server.err")):
        fail("the server played for the user: a decision the script made never arrived")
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
    print(f"one hand by input: {len(discards_made)} discards, {len(claims_made)} offers answered, "
          f"{sum(1 for c, _ in made if c == PULL_CMD)} pull answers; the server agrees")

    # The small scale: the default offscreen screen, 800x800.
    for p in list(reversed(procs[1:])):
        rig.stop(p)
    start_client(port, key, "800x800")
    deadline = time.monotonic() + 60
    while True:
        alive()
        snap = snapshot()
        if snap and snap["state"]["HandInProgress"] and snap["state"]["DealState"] >= 1:
            break
        if time.monotonic() > deadline:
            fail("no hand at the small scale")
        time.sleep(0.5)
    time.sleep(2)
    screenshot("play_small_scale_800.png")
finally:
    rig.close()
