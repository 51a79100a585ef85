#!/usr/bin/env python3
"""A seated table through the inspection line: the real client, offscreen, against the
scripted peer playing seating.peer. The seat labels, head pictures and the wall carry the
captions, pictures and coordinates the table lays out.

    seating_e2e.py TABLEGAME LOBBY SCRIPTED_PEER SCRIPT [ARTIFACT_DIR]"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

table_game, lobby, peer, script = sys.argv[1:5]
artifacts = sys.argv[5] if len(sys.argv) > 5 else None
work = tempfile.mkdtemp(prefix="tg-e2e-seating.")
bus = os.path.join(work, "bus")
os.makedirs(bus, mode=0o700)
env = dict(os.environ, TABLEGAME_RUNTIME_DIR=bus, TABLEGAME_INSPECT="1")
env.pop("XDG_RUNTIME_DIR", None)
procs = []


def fail(why):
    print("FAIL:", why, file=sys.stderr)
    sys.exit(1)


def control(snap, name, index=None):
    for c in snap["forms"][0]["controls"]:
        if c["name"] == name and c["index"] == index:
            return c
    fail(f"no control {name}({index})")


def check(what, got, expected):
    if got != expected:
        fail(f"{what}: {got!r}, expected {expected!r}")


try:
    pe = subprocess.Popen([peer, "--port", "0", "--script", script], stdout=subprocess.PIPE,
                          stderr=open(os.path.join(work, "peer.err"), "w"), text=True)
    procs.append(pe)
    port = pe.stdout.readline().split()[1]
    shot = os.path.join(artifacts or work, "seated_table_800.png")
    if artifacts:
        os.makedirs(artifacts, exist_ok=True)
    lob = subprocess.Popen([lobby, "--client", table_game, "--server", f"127.0.0.1:{port}", "--user", "alice",
                            "--key", "K3y", "--headless", "--inspect"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           env=dict(env, TABLEGAME_SCREENSHOT=shot, TABLEGAME_SCREENSHOT_AFTER_MS="6000"))
    procs.append(lob)

    path = os.path.join(work, "snap.json")
    snap = None
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if lob.poll() is not None:
            fail("the client ended")
        subprocess.run([lobby, "--inspect-window", "jjbxj", path], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=10)
        time.sleep(0.5)
        if os.path.exists(path):
            snap = json.load(open(path, encoding="utf-8"))
            os.remove(path)
            if snap["state"]["Seats"][1]["Name"] == "dave" and control(snap, "ZhiNan")["visible"]:
                break
        time.sleep(0.5)
    else:
        fail("the table never got seated: " + json.dumps(snap["state"]["Seats"] if snap else None, ensure_ascii=False)[:600] + open(os.path.join(work, "peer.err")).read())

    # The user sits at seat mask 2: dave (1) on the left, carol (8) opposite, bob (4) right.
    seats = snap["state"]["Seats"]
    check("names", [s["Name"] for s in seats], ["alice", "dave", "carol", "bob"])
    check("masks", [s["SeatMask"] for s in seats], [2, 1, 8, 4])
    expected = [("[平民] 我", "1234金币", "新手", 191 + 1), ("[高手] 大卫", "500金币", "雀圣", 191 + 4),
                ("[高手] 卡罗", "700金币", "雀神", 391 + 19), ("[高手] 小波", "600金币", "雀王", 391 + 12)]
    for p, (nid, cash, level, head) in enumerate(expected):
        check(f"Nid({p})", control(snap, "Nid", p)["caption"], nid)
        check(f"Cash({p})", control(snap, "Cash", p)["caption"], cash)
        check(f"Level({p})", control(snap, "Level", p)["caption"], level)
        check(f"Tou({p})", control(snap, "Tou", p)["picture"], head)
    check("compass", control(snap, "ZhiNan")["picture"], 126 + 1)
    check("banker", control(snap, "Zhuang")["caption"], "南")
    check("window", snap["forms"][0]["windowState"], "normal")
    # The offscreen screen is 800x800: the small layout, scale 0.78125.
    check("scale", snap["state"]["ScaleX"], 0.78)
    # Tiles 0..3 served the seat-wind draw in the centre; the third stack of side 0 is 2 widths
    # left of the first at (632.03, 371.88).
    third = control(snap, "MJ_Image", 4)
    check("third wall stack", (third["left"], third["top"], third["width"]), (round(632.03125 - 56, 2), 371.88, 28))
    check("side 0 end", control(snap, "MJ_Image", 32)["left"], round(632.03125 - 16 * 28, 2))
    check("side 2 start", (control(snap, "MJ_Image", 68)["left"], control(snap, "MJ_Image", 68)["top"]),
          (round(236 * 0.78125, 2), 150.0))
    if artifacts:
        json.dump(snap, open(os.path.join(artifacts, "seated_table_snapshot.json"), "w", encoding="utf-8"),
                  ensure_ascii=False, indent=1)
    print("seated table checked")
finally:
    for p in reversed(procs):
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
    for p in reversed(procs):
        try:
            p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
    shutil.rmtree(work, ignore_errors=True)
