#!/usr/bin/env python3
"""The props plug-in against the real game server: the real table client, offscreen, loads the
demo props component from plugin/tools/PropDll.so in its program's own tree (beside bin/); the
server plays a props table and sends each hand's bonuses. When the first hand ends the chests
appear, a chest opens, the prize count counts up to the bonuses the server paid, and then the
settlement panel shows each seat's hand with its bonus, every seat with its picture and the
user's balance agreeing with the database. The table is started from a folder that holds a
library of its own at plugin/tools/PropDll.so, which must never run: the working folder is
not where the table looks.

Beside it, copies of the table in trees of their own: without a component (the planted library
in the working folder still never runs), with the component cut short inside a loaded segment
(turned down before it is loaded, with one line saying so), both playing an ordinary hand (no
chests, the ordinary panel); and a tree installed as <prefix>/share/tablegame with the program
linked from <prefix>/bin, whose component runs and whose rules page the 规则 button shows.

    props_e2e.py TABLEGAME LOBBY TIANJIN_SERVER PROPS_COMPONENT PLANTED [ARTIFACT_DIR]

PROPS_COMPONENT is the built demo component, <build>/plugin/tools/PropDll.so beside
<build>/bin/TableGame; PLANTED a library whose constructor writes to $TG_PROPS_FIXTURE_MARKER."""

import os
import re
import shutil
import sqlite3
import struct
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from table_rig import TableRig, control  # noqa: E402

# Absolute: the lobby and the table run from other folders.
table_game, lobby, server, component, planted = (os.path.abspath(a) for a in sys.argv[1:6])
artifacts = sys.argv[6] if len(sys.argv) > 6 else None
START_COINS = 10000
SEED = 1  # with seed 1 seat 0 (the user, with three bots) has a bonus in every odd hand
OVER = re.compile(r"table (\d+): hand (\d+) over: (-?\d+) (-?\d+) (-?\d+) (-?\d+)")
BONUSES = re.compile(r"table (\d+): hand (\d+) props bonuses (-?\d+) (-?\d+) (-?\d+) (-?\d+)")
PRIZE_LINE = re.compile(r"^(\s*)(-?\d+(?:\.\d+)?)金币$")

suffix = os.path.join("plugin", "tools", "PropDll.so")
build_tree = os.path.dirname(os.path.dirname(table_game))
rules_page = os.path.join(build_tree, "common", "rules.html")
if component != os.path.join(build_tree, suffix) or not os.path.isfile(component):
    print(f"FAIL: no props component at {os.path.join(build_tree, suffix)}", file=sys.stderr)
    sys.exit(1)


def place(source, target, mode=0o755):
    """source at target: a hard link where the file system allows (the table is large), else a
    copy; folders on the way made as the build makes them."""
    os.makedirs(os.path.dirname(target), exist_ok=True)
    try:
        os.link(source, target)
    except OSError:
        shutil.copyfile(source, target)
        os.chmod(target, mode)


def table_tree(rig, tree, program_dir="bin"):
    """A copy of the table at tree/program_dir, with the marker of a build beside it (a table
    that keeps to its own folder tree); returns the program's path."""
    program = os.path.join(tree, program_dir, "TableGame")
    place(table_game, program)
    place(os.path.join(os.path.dirname(table_game), "tablegame-tree"),
          os.path.join(tree, program_dir, "tablegame-tree"), 0o644)
    return program


def plant(rig, folder):
    """A library of its own at folder/plugin/tools/PropDll.so, which leaves a line in the marker
    file whenever it is loaded; returns the marker's path."""
    target = os.path.join(folder, suffix)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copyfile(planted, target)
    os.chmod(target, 0o755)
    marker = rig.path("planted-ran")
    rig.env["TG_PROPS_FIXTURE_MARKER"] = marker
    return marker


def never_ran(rig, marker):
    if os.path.exists(marker):
        rig.fail("the library in the working folder ran in the table")


def documented_bonus(hand, seat):
    """docs/server.md, Props: the bonus of a seat in a hand."""
    if (SEED + hand + seat) % 2:
        return 0
    return 100 * (1 + (SEED + 3 * hand + 7 * seat) % 5)


def server_hand(rig, pattern, hand):
    found = [m for m in pattern.finditer(rig.log("server.err")) if int(m.group(2)) == hand]
    return [int(found[-1].group(i)) for i in range(3, 7)] if found else None


def start(rig, cwd, program=None):
    # Nobody clicks: the table answers every offer itself when its countdown runs out (4 s, and
    # never switching to automatic play, which would minimise it and show no panel). The server
    # waits 3 s longer than that; a seat it has to play itself it keeps playing for the hand.
    port = rig.start_server(server, "--props", "--props-seed", str(SEED), "--pace-ms", "60",
                            "--turn-seconds", "4", "--claim-seconds", "4", "--timeout-limit", "0")
    user = "alice"
    # The table's working folder is the lobby's; what it loads comes from its own tree.
    lob = rig.start([lobby, "--client", program or table_game, "--server", f"127.0.0.1:{port}", "--user", user,
                     "--key", rig.key(user), "--headless", "--inspect", "--props"],
                    stdout=open(rig.path("lobby.out"), "w"), stderr=open(rig.path("lobby.err"), "w"),
                    env=rig.env, cwd=cwd)
    return user, lob


def screenshot(rig, name):
    if not artifacts:
        return None
    os.makedirs(artifacts, exist_ok=True)
    path = os.path.join(artifacts, name)
    if os.path.exists(path):
        os.remove(path)
    subprocess.run([lobby, "--line", "jjbxj", "screenshot " + path], env=rig.env, check=False, timeout=10,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path


def wait_for_file(rig, path):
    if path is None:
        return
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and not os.path.exists(path):
        time.sleep(0.05)
    if not os.path.exists(path):
        rig.fail(f"no screenshot {path}")


def score_shown(snap):
    return any(f["name"] == "Score" and f["visible"] for f in snap["forms"])


def final_amounts(snap):
    """Each position's "最终分：" line of the settlement panel, as a number."""
    out = []
    for p in range(4):
        lines = [l for l in snap["lists"].get(f"Score.State({p + 4})", []) if l.startswith("最终分：")]
        if not lines:
            return None
        out.append(float(re.sub(r"[^\d.-]", "", lines[-1])))
    return out


def seats_of_positions(rig, snap):
    masks = [s["SeatMask"] for s in snap["state"]["Seats"]]
    if sorted(masks) != [1, 2, 4, 8]:
        rig.fail(f"seat masks {masks}")
    return [m.bit_length() - 1 for m in masks]


def nicknames(snap):
    """The nickname of each position, from its name label "[badge] nickname"."""
    return [control(snap, "Nid", p)["caption"].split("] ", 1)[-1] for p in range(4)]


def prize_lines(caption, names):
    """name -> amount of each "name  amount金币" line of the prize count (the amount right-aligned
    after the name, which may itself end in a digit)."""
    out = {}
    for line in caption.replace("\r", "").split("\n"):
        for name in sorted(names, key=len, reverse=True):
            m = PRIZE_LINE.match(line[len(name):]) if name and line.startswith(name) else None
            if m and not m.group(1).strip():
                out[name] = float(m.group(2))
                break
    return out


def with_component():
    rig = TableRig("tg-e2e-props.")
    try:
        elsewhere = rig.path("elsewhere")
        marker = plant(rig, elsewhere)
        user, lob = start(rig, elsewhere)
        rig.wait("the props component running",
                 lambda: (rig.snapshot(lobby, required=False) or {}).get("state", {}).get("Props", {}).get("State", 0) > 0,
                 seconds=60)
        snap = rig.snapshot(lobby)
        if snap["state"]["Props"]["State"] != 2:
            rig.fail(f"the component offers no chest round: {snap['state']['Props']}")

        # The first hand's end, watched closely: the chests, a click on one of ours, the prize
        # count, then the settlement panel.
        chests = clicked = None
        counting = []  # the prize count's captions while it counts
        shots = {}
        deadline = time.monotonic() + 240
        while True:
            if time.monotonic() > deadline:
                rig.fail("the first hand did not end with a settlement panel")
            if rig.any_ended():
                rig.fail("a process ended during the first hand")
            snap = rig.snapshot(lobby, required=False)
            if snap is None:
                continue
            props = snap["state"]["Props"]
            if props["ChestRoundOn"] and props["Pictures"] and chests is None:
                chests = snap
                shots["chests"] = screenshot(rig, "props_chests.png")
            if chests is not None and clicked is None and props["ChestRoundOn"] and not props["ChestPicked"]:
                mine = [p for p in props["Pictures"] if p["clickable"]]
                if mine:
                    clicked = mine[len(mine) // 2]["slot"]
                    wait_for_file(rig, shots.get("chests"))
                    rig.click(lobby, snap, "ImgProp", clicked)
            if props["PrizeAnimOn"]:
                counting.append(props["LabelCaption"])
                # The picture of the count once it is under way (an amount above 0).
                if "count" not in shots and re.search(r"[1-9]\d*金币", props["LabelCaption"]):
                    shots["count"] = screenshot(rig, "props_prize_count.png")
            if score_shown(snap) and final_amounts(snap) is not None and snap["lists"].get("Hero.Num"):
                break
            time.sleep(0.02 if chests is not None else 0.3)
        panel = snap
        if chests is None:
            rig.fail("no chest appeared at the end of the hand")
        if clicked is None:
            rig.fail("none of the user's chests could be clicked")
        for path in shots.values():
            wait_for_file(rig, path)
        if artifacts:
            wait_for_file(rig, screenshot(rig, "props_settlement.png"))

        over = server_hand(rig, OVER, 1)
        bonuses = server_hand(rig, BONUSES, 1)
        if over is None or bonuses is None:
            rig.fail("the server logged no end or no bonuses of hand 1")
        expected_bonuses = [documented_bonus(1, s) for s in range(4)]
        if bonuses != expected_bonuses:
            rig.fail(f"the server paid bonuses {bonuses}, documented {expected_bonuses}")
        seat_of = seats_of_positions(rig, panel)

        # The chests: the user has a bonus, so the round is the user's: five chests to choose
        # from, all clickable, and the other players' groups not shown.
        shown = chests["state"]["Props"]["Pictures"]
        own = [p for p in shown if p["clickable"]]
        if bonuses[seat_of[0]] <= 0:
            rig.fail("the user has no bonus in hand 1: the test cannot click a chest")
        if len(own) != 5 or len(shown) != 5 or sorted(p["slot"] for p in own) != [0, 1, 2, 3, 4]:
            rig.fail(f"chests shown: {shown}")

        # The prize count: it counted up (at least one caption below the final amounts) to
        # exactly the bonuses, as the history keeps them.
        names = nicknames(panel)
        history = panel["lists"].get("Talk.Text1", [])
        final = {}
        for line in history:
            final.update(prize_lines(line, names))
        paid = {names[p]: float(bonuses[seat_of[p]]) for p in range(4) if bonuses[seat_of[p]] > 0}
        if final != paid:
            rig.fail(f"the prize count ended at {final}, the server paid {paid}; history {history[-12:]}")
        rising = False
        last = {}
        for caption in counting:
            for name, amount in prize_lines(caption, names).items():
                if name not in final or amount > final[name] or amount < last.get(name, 0):
                    rig.fail(f"the prize count showed {name} {amount} (final {final.get(name)}): {counting}")
                rising = rising or amount < final[name]
                last[name] = amount
        if not rising:
            rig.fail(f"the prize count was never seen counting: {counting}")

        # The panel: each position's hand total with its bonus; the user's balance is what the
        # database holds.
        amounts = final_amounts(panel)
        for p in range(4):
            want = over[seat_of[p]] + bonuses[seat_of[p]]
            if amounts[p] != want:
                rig.fail(f"position {p}: panel shows {amounts[p]}, hand {over[seat_of[p]]} + bonus "
                         f"{bonuses[seat_of[p]]} = {want}")
        cash = control(panel, "Cash", 0)["caption"]
        db = sqlite3.connect(rig.path("state/accounts.sqlite"))
        coins = db.execute("SELECT coins FROM accounts WHERE name = ?", (user,)).fetchone()[0]
        hands = db.execute("SELECT COUNT(*) FROM hands").fetchone()[0]
        stored = db.execute("SELECT bonus FROM props_bonuses WHERE name = ?", (user,)).fetchall()
        db.close()
        if hands != 1 or stored != [(bonuses[0],)]:
            rig.fail(f"database: {hands} hands, bonuses {stored}")
        if int(re.sub(r"[^\d-]", "", cash)) != coins or coins != START_COINS + over[0] + bonuses[0]:
            rig.fail(f"the table shows {cash}; the database holds {coins}")
        # Every seat shows its picture: the component has nothing to draw one on.
        heads = [control(panel, "Tou", p) for p in range(4)]
        if not all(h["visible"] and h["enabled"] and h["picture"] for h in heads):
            rig.fail(f"seat pictures on a props table: {heads}")
        never_ran(rig, marker)
        print(f"with the component: {len(shown)} chests, chest {clicked} clicked, prize count "
              f"{len(counting)} looks up to {final}, panel {amounts}, balance {cash} = database {coins}")
    finally:
        rig.close()


def cut_inside_a_loaded_segment(image):
    """The component's bytes up to the middle of its largest loaded segment (64-bit ELF)."""
    phoff, = struct.unpack_from("<Q", image, 32)
    phentsize, phnum = struct.unpack_from("<HH", image, 54)
    loads = []
    for i in range(phnum):
        kind, _, offset, _, _, filesz = struct.unpack_from("<IIQQQQ", image, phoff + i * phentsize)
        if kind == 1:  # PT_LOAD
            loads.append((filesz, offset))
    filesz, offset = max(loads)
    return image[: offset + filesz // 2]


def without_component(kind):
    """kind "none": a table whose tree has no plugin/tools/PropDll.so, started from a folder that
    has one of its own; "cut": the component cut short in the table's tree, which the loader
    must turn down before mapping it (mapped, it ends the table with SIGBUS)."""
    rig = TableRig(f"tg-e2e-props-{kind}.")
    try:
        tree = rig.path("no-plugin" if kind == "none" else "cut-plugin")
        program = table_tree(rig, tree)
        folder = rig.path("elsewhere")
        os.makedirs(folder)
        marker = plant(rig, folder) if kind == "none" else None
        if kind == "cut":
            with open(component, "rb") as f:
                image = f.read()
            cut = os.path.join(tree, suffix)
            os.makedirs(os.path.dirname(cut))
            with open(cut, "wb") as f:
                f.write(cut_inside_a_loaded_segment(image))
            os.chmod(cut, 0o755)
        user, lob = start(rig, folder, program)
        deadline = time.monotonic() + 240
        while True:
            if time.monotonic() > deadline:
                rig.fail("the hand did not end with a settlement panel")
            if rig.any_ended():
                rig.fail("a process ended during the hand")
            snap = rig.snapshot(lobby, required=False)
            if snap is None:
                time.sleep(0.3)
                continue
            props = snap["state"]["Props"]
            if props["Pictures"] or props["ChestRoundOn"] or props["PrizeAnimOn"]:
                rig.fail(f"props show without a component: {props}")
            if score_shown(snap) and final_amounts(snap) is not None and snap["lists"].get("Hero.Num"):
                break
            time.sleep(0.3)
        if props["State"] != -1:
            rig.fail(f"props state {props['State']} without a component")
        over = server_hand(rig, OVER, 1)
        seat_of = seats_of_positions(rig, snap)
        amounts = final_amounts(snap)
        if amounts != [float(over[seat_of[p]]) for p in range(4)]:
            rig.fail(f"the ordinary panel shows {amounts}; the hand paid {over}")
        cash = control(snap, "Cash", 0)["caption"]
        if int(re.sub(r"[^\d-]", "", cash)) != START_COINS + over[seat_of[0]]:
            rig.fail(f"the table shows {cash} after a hand of {over[seat_of[0]]}")
        if kind == "cut":
            refusal = ("TableGame: props: the props component is refused (cannot load " + cut +
                       ": cut short inside a loaded segment); the table plays without props")
            said = rig.log("lobby.err").count(refusal)
            if said != 1:
                rig.fail(f"the table said {said} times: {refusal}")
        else:
            never_ran(rig, marker)
            if artifacts:
                wait_for_file(rig, screenshot(rig, "props_missing_settlement.png"))
        print(f"with {'no component' if kind == 'none' else 'a component cut short'}: ordinary panel "
              f"{amounts}, balance {cash}")
    finally:
        rig.close()


def installed():
    """The tree installed under a share folder: <prefix>/share/tablegame/{bin,plugin/tools}, the
    program started through its link <prefix>/bin/TableGame; its component runs."""
    rig = TableRig("tg-e2e-props-installed.")
    try:
        prefix = rig.path("prefix")
        tree = os.path.join(prefix, "share", "tablegame")
        table_tree(rig, tree)
        place(component, os.path.join(tree, suffix))
        if os.path.isfile(rules_page):
            place(rules_page, os.path.join(tree, "common", "rules.html"), 0o644)
        os.makedirs(os.path.join(prefix, "bin"))
        link = os.path.join(prefix, "bin", "TableGame")
        os.symlink(os.path.join("..", "share", "tablegame", "bin", "TableGame"), link)
        folder = rig.path("elsewhere")
        os.makedirs(folder)
        marker = plant(rig, folder)
        start(rig, folder, link)
        rig.wait("the installed props component running",
                 lambda: (rig.snapshot(lobby, required=False) or {}).get("state", {}).get("Props", {}).get("State", 0) > 0,
                 seconds=60)
        snap = rig.snapshot(lobby)
        if snap["state"]["Props"]["State"] != 2:
            rig.fail(f"the installed component offers no chest round: {snap['state']['Props']}")
        never_ran(rig, marker)
        # The rules page of the installed tree, shown over the table by the 规则 button.
        rules_shown = "no rules page in the build"
        if os.path.isfile(rules_page):
            rig.click(lobby, snap, "AnNiu", 7)
            rig.wait("the rules page shown",
                     lambda: control(rig.snapshot(lobby), "RulesPage")["visible"], seconds=20)
            page = control(rig.snapshot(lobby), "RulesPage")
            want = "file://" + urllib.parse.quote(os.path.join(tree, "common", "rules.html"))
            if page["caption"] != want:
                rig.fail(f"the rules page shown is {page['caption']}, not {want}")
            rules_shown = "its rules page shown"
        print(f"installed in {tree}: the component runs (props state 2), {rules_shown}")
    finally:
        rig.close()


# The tables share nothing (each rig has its own server, lobby bus and folder), so the ones
# without a usable component play in processes of their own beside the other.
if os.environ.get("TG_PROPS_E2E_PART") in ("none", "cut"):
    without_component(os.environ["TG_PROPS_E2E_PART"])
    sys.exit(0)
if os.environ.get("TG_PROPS_E2E_PART") == "installed":
    installed()
    sys.exit(0)
others = {part: subprocess.Popen([sys.executable, os.path.abspath(__file__)] + sys.argv[1:],
                                 env=dict(os.environ, TG_PROPS_E2E_PART=part))
          for part in ("none", "cut", "installed")}
try:
    with_component()
except BaseException:
    for other in others.values():
        other.kill()
        other.wait()
    raise
failed = [part for part, other in others.items() if other.wait() != 0]
if failed:
    names = {"none": "without the component", "cut": "with the component cut short",
             "installed": "installed under a share folder"}
    print("FAIL: the table " + " and the table ".join(names[p] for p in failed) + " (above)", file=sys.stderr)
    sys.exit(1)
