#!/usr/bin/env python3
"""A seated table through the inspection line: the real client, offscreen, against the
scripted peer playing seating.peer. The seat labels, head pictures and the wall carry the
captions, pictures and coordinates the table lays out.

    seating_e2e.py TABLEGAME LOBBY SCRIPTED_PEER SCRIPT [ARTIFACT_DIR]"""

import json
import os
import subprocess
import sys
import time

from table_rig import TableRig, control as find

table_game, lobby, peer, script = sys.argv[1:5]
artifacts = sys.argv[5] if len(sys.argv) > 5 else None
rig = TableRig("tg-e2e-seating.")
fail = rig.fail


def control(snap, name, index=None):
    c = find(snap, name, index)
    if c is None:
        fail(f"no control {name}({index})")
    return c


def check(what, got, expected):
    if got != expected:
        fail(f"{what}: {got!r}, expected {expected!r}")


try:
    pe = rig.start([peer, "--port", "0", "--script", script], stdout=subprocess.PIPE,
                   stderr=open(rig.path("peer.err"), "w"), text=True)
    port = pe.stdout.readline().split()[1]
    shot = os.path.join(artifacts or rig.work, "seated_table_800.png")
    if artifacts:
        os.makedirs(artifacts, exist_ok=True)
    lob = rig.start_table(lobby, table_game, port, "alice", "K3y", TABLEGAME_SCREENSHOT=shot,
                          TABLEGAME_SCREENSHOT_AFTER_MS="6000")

    snap = None
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if lob.poll() is not None:
            fail("the client ended")
        snap = rig.snapshot(lobby, required=False)
        if snap and snap["state"]["Seats"][1]["Name"] == "dave" and control(snap, "ZhiNan")["visible"]:
            break
        time.sleep(0.5)
    else:
        fail("the table never got seated")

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
    # The offscreen screen is 800x800: the small layout, scale 0.78125. The snapshot writes
    # every number so that it reads back as the very value the table holds.
    check("scale", snap["state"]["ScaleX"], 0.78125)
    # Tiles 0..3 served the seat-wind draw in the centre; the third stack of side 0 is 2 widths
    # left of the first at (632.03125, 371.875).
    third = control(snap, "MJ_Image", 4)
    check("third wall stack", (third["left"], third["top"], third["width"]), (632.03125 - 56, 371.875, 28))
    check("side 0 end", control(snap, "MJ_Image", 32)["left"], 632.03125 - 16 * 28)
    check("side 2 start", (control(snap, "MJ_Image", 68)["left"], control(snap, "MJ_Image", 68)["top"]),
          (236 * 0.78125, 150.0))
    if artifacts:
        json.dump(snap, open(os.path.join(artifacts, "seated_table_snapshot.json"), "w", encoding="utf-8"),
                  ensure_ascii=False, indent=1)
    print("seated table checked")
finally:
    rig.close()
