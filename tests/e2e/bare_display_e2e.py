#!/usr/bin/env python3
"""The table's window on an X display with no window manager (scripts/play's virtual display),
against the real game server and the real lobby: nobody there turns a window into an icon, so
a table that minimises itself has to leave the screen by itself.

    xvfb-run -a -s "-screen 0 1024x768x24" bare_display_e2e.py TABLEGAME LOBBY TIANJIN_SERVER [ARTIFACT_DIR]

Seated, the table is on the screen; after 退出 and 确定 it is off it and the lobby is there; sent
again by the lobby it comes back once seated; told by the lobby to leave at once (强制离开), it
goes again."""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from table_rig import TableRig  # noqa: E402

table_game, lobby, server = sys.argv[1:4]
artifacts = sys.argv[4] if len(sys.argv) > 4 else None
rig = TableRig("tg-e2e-bare.")
LOBBY_TITLE = "可喜棋苑"


def viewable(title):
    """Whether the top-level window of that title is on the screen (mapped, and its parents)."""
    out = subprocess.run(["xwininfo", "-name", title], capture_output=True, text=True, timeout=10).stdout
    state = re.search(r"Map State: (\w+)", out)
    return bool(state) and state.group(1) == "IsViewable"


def snap():
    return rig.snapshot(lobby, required=False)


def seated():
    s = snap()
    ok = s and s["state"]["LoggedIn"] and all(seat["Name"] for seat in s["state"]["Seats"])
    return s if ok and next(f for f in s["forms"] if f["name"] == "MainForm")["windowState"] == "normal" else None


def screen(name):
    if artifacts:
        os.makedirs(artifacts, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(artifacts, name)], check=False, timeout=30)


def post(message):
    subprocess.run([lobby, "--post", "jjbxj", str(message), "0", "0"], env=rig.env, check=True, timeout=10,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if not os.environ.get("DISPLAY"):
    print("no X display: run under xvfb-run", file=sys.stderr)
    sys.exit(1)
try:
    port = rig.start_server(server, "--pace-ms", "60", "--turn-seconds", "60", "--claim-seconds", "60")
    env = dict(rig.env, QT_QPA_PLATFORM="xcb")
    rig.start([lobby, "--client", table_game, "--server", f"127.0.0.1:{port}", "--user", "alice",
               "--key", rig.key("alice"), "--auto", "--inspect"],
              stdout=open(rig.path("lobby.out"), "w"), stderr=open(rig.path("lobby.err"), "w"), env=env)
    s = rig.wait("the table seated", seated, 60)
    rig.wait("the seated table on the screen", lambda: viewable("jjbxj"), 10, 0.2)
    screen("bare_display_seated.png")

    # 退出, then 确定: the seat is left, and the lobby is what stays on the screen.
    rig.click(lobby, s, "AnNiu", 8)
    s = rig.wait("the leave dialog", lambda: (lambda x: x if x and any(f["name"] == "frmExit" and f["visible"] for f in x["forms"]) else None)(snap()), 10)
    rig.click(lobby, s, "pbCloseMe", form="frmExit")
    rig.wait("the lobby restored", lambda: rig.log("lobby.err").count("received 274 61728") == 1, 15)
    rig.wait("the left table off the screen", lambda: not viewable("jjbxj"), 10, 0.2)
    if not viewable(LOBBY_TITLE):
        rig.fail("the lobby is not on the screen")
    screen("bare_display_left.png")

    # 进入游戏: the same table joins again and comes back once seated.
    post(22)
    rig.wait("the table seated again", seated, 60)
    rig.wait("the table back on the screen", lambda: viewable("jjbxj"), 10, 0.2)

    # 强制离开: the table leaves at once and goes off the screen again.
    post(1024)
    rig.wait("the table off the screen after the lobby's leave", lambda: not viewable("jjbxj"), 15, 0.2)
    if any(p.poll() is not None for p in rig.procs):
        rig.fail("a process ended")
    print("on a display without a window manager the table leaves the screen to the lobby after 退出 and "
          "确定 and after the lobby's leave, and comes back when it joins again")
finally:
    rig.close()
