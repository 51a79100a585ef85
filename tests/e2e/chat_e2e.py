#!/usr/bin/env python3
"""Two people at one table of the real server, each with the real lobby and table client
offscreen on a bus of their own, talking: a line addressed from A to B, a plain line and a second
Enter within 800 ms, and a built-in phrase double-clicked in A that raises A's bubble on B's
table and names A's voice clip there.

    chat_e2e.py TABLEGAME LOBBY TIANJIN_SERVER [ARTIFACT_DIR]"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from table_rig import TableRig  # noqa: E402

table_game, lobby, server = sys.argv[1:4]
artifacts = sys.argv[4] if len(sys.argv) > 4 else None
rig = TableRig("tg-e2e-chat.")
KEYS = {c: 65 + i for i, c in enumerate("abcdefghijklmnopqrstuvwxyz")}
TWIP = 1 / 15


def keys(text):
    """The key lines that type `text`."""
    return [f"key {KEYS[ch]}" for ch in text]


class Table:
    """One of the two tables: its bus, its snapshots and the test hook's input lines."""

    def __init__(self, tag):
        self.tag = tag
        self.env = rig.env if tag is None else rig.bus_env(tag)

    def snap(self):
        return rig.snapshot(lobby, required=False) if self.tag is None else rig.snapshot_on(self.tag, lobby, False)

    def line(self, *texts):
        """The lines go to the table at once, in order, over one connection."""
        subprocess.run([lobby, "--line", "jjbxj", *texts], env=self.env, check=False, timeout=10,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def type(self, text, *then):
        """The keys of `text`, then the lines `then`, typed faster than a process starts."""
        self.line(*keys(text), *then)

    def click(self, snap, name, index=None, form="MainForm", kind="click", dy=None):
        rig.click(lobby, snap, name, index, form=form, kind=kind, dy=dy, tag=self.tag)

    def screenshot(self, name):
        if artifacts:
            os.makedirs(artifacts, exist_ok=True)
            self.line("screenshot " + os.path.join(artifacts, name))


def history(snap):
    return snap["lists"].get("Talk.Text1", [])


def form(snap, name):
    return next(f for f in snap["forms"] if f["name"] == name)


def caption(snap, name, index=None):
    return next(c for c in form(snap, "MainForm")["controls"] if c["name"] == name and c["index"] == index)["caption"]


def position_of(snap, account):
    return next(p for p, s in enumerate(snap["state"]["Seats"]) if s["Name"] == account)


try:
    port = rig.start_server(server, "--bots", "2", "--no-bot-chat", "--pace-ms", "60", "--turn-seconds", "60",
                            "--claim-seconds", "60")
    rig.start_table(lobby, table_game, port, "alice", rig.key("alice"))
    rig.wait_for_login("alice")
    rig.start_table_on("2", lobby, table_game, port, "bob", rig.key("bob"))
    rig.wait_for_login("bob")
    a, b = Table(None), Table("2")

    def seated(t):
        s = t.snap()
        ok = s and s["state"]["LoggedIn"] and all(seat["Name"] for seat in s["state"]["Seats"])
        return s if ok and form(s, "MainForm")["windowState"] == "normal" else None

    sa = rig.wait("table A seated", lambda: seated(a), 60)
    sb = rig.wait("table B seated", lambda: seated(b), 60)
    # The name plate reads "[title] nickname".
    a_nick, b_nick = (caption(s, "Nid", 0).split("] ", 1)[-1] for s in (sa, sb))
    b_at_a, a_at_b = position_of(sa, "bob"), position_of(sb, "alice")

    # 1. A addresses B by a click on B's head, types and presses Enter.
    a.click(sa, "Tou", b_at_a)
    rig.wait("the address in A's chat box", lambda: (lambda s: s if s and caption(s, "Chat") == f"你对{b_nick}说 ：" else None)(a.snap()), 10)
    a.type("hello")
    a.line("key 13")
    want_b = f"{a_nick}对你说道： hello"
    rig.wait(f"B's history to show {want_b!r}", lambda: (lambda s: s and want_b in history(s))(b.snap()))
    # A's own copy is the server's echo, which may reach A after B's.
    want_a = f"你对{b_nick}说道： hello"
    rig.wait(f"A's history to show {want_a!r}", lambda: (lambda s: s and want_a in history(s))(a.snap()), 10)
    sb = b.snap()
    if want_b not in sb["lists"]["Sysmsg(0)"] + sb["lists"]["Sysmsg(1)"]:
        rig.fail(f"B's message strip: {sb['lists']['Sysmsg(0)']} {sb['lists']['Sysmsg(1)']}")

    # 2. A plain line, then Enter again at once: one line goes, the second is refused.
    time.sleep(1)
    # Both lines over one connection, so that no process start falls between the two Enters.
    a.type("hi", "key 13", *keys("again"), "key 13")
    want = f"{a_nick}说道： hi"
    rig.wait("B's history to show the plain line", lambda: (lambda s: s and want in history(s))(b.snap()))
    time.sleep(1.5)
    sa, sb = a.snap(), b.snap()
    if "（发送消息太快！）" not in history(sa):
        rig.fail(f"A's history has no refusal: {history(sa)}")
    if any("again" in line for line in history(sb)) or history(sb).count(want) != 1:
        rig.fail(f"B's history: {history(sb)}")

    # 3. A double-clicks the first built-in phrase: A's bubble on B's table, A's voice named.
    a.click(sa, "imgword2")
    sa = rig.wait("A's phrase window", lambda: (lambda s: s if s and form(s, "huifu")["visible"] else None)(a.snap()), 10)
    a.click(sa, "List2", None, form="huifu", kind="dblclick", dy=8)  # the first row
    bubble = f"frmSpeakBox{a_at_b}"
    sb = rig.wait("A's bubble on B's table", lambda: (lambda s: s if s and form(s, bubble)["visible"] else None)(b.snap()), 10)
    box, main = form(sb, bubble), form(sb, "MainForm")
    phrase = next(c for c in box["controls"] if c["name"] == "labPhrase")["caption"]
    if phrase != "想跑了是吧,全国都解放了!":
        rig.fail(f"the bubble says {phrase!r}")
    sx, sy = sb["state"]["ScaleX"], sb["state"]["ScaleY"]
    place = {1: (1050, 3000), 2: (6150, 1050), 3: (11400, 3000)}[a_at_b]
    want_left, want_top = main["left"] + place[0] * sx * TWIP, main["top"] + place[1] * sy * TWIP
    if abs(box["left"] - want_left) > 1 or abs(box["top"] - want_top) > 1:
        rig.fail(f"the bubble is at {box['left']},{box['top']}, not {want_left:.0f},{want_top:.0f}")
    if not sb["state"]["LastVoiceClip"].endswith("a1.wav"):
        rig.fail(f"B named the voice clip {sb['state']['LastVoiceClip']!r}")
    b.screenshot("chat_bubble_on_b.png")
    a.screenshot("chat_a.png")
    time.sleep(1)
    print(f"A ({a_nick}) and B ({b_nick}) talked: the addressed line, one of two quick Enters, and a phrase "
          f"in A's bubble on B's table at {box['left']:.0f},{box['top']:.0f} with {sb['state']['LastVoiceClip']}")
finally:
    rig.close()
