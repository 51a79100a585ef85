#!/usr/bin/env python3
"""Leaving and joining again without a restart, against the real server and lobby: two people
sit at one table of a server with two bots (bob first, at seat 0; alice at seat 1), both leave
with the lobby's 强制离开, and the lobby's 进入游戏 brings bob and then alice to a new table,
alice at seat 1 again. Alice's table, the same process as before, plays a whole hand there: the
seats around her where the server put them, her moves sent for her own seat, and her history
board agreeing with what the server paid that seat.

    join_again_e2e.py TABLEGAME LOBBY TIANJIN_SERVER [ARTIFACT_DIR]"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from table_rig import TableRig, control  # noqa: E402

table_game, lobby, server = sys.argv[1:4]
artifacts = sys.argv[4] if len(sys.argv) > 4 else None
rig = TableRig("tg-e2e-join-again.")


class Table:
    """One person's lobby and table: its bus, its snapshots, what the lobby posts to it."""

    def __init__(self, user, tag):
        self.user, self.tag = user, tag
        self.env = rig.env if tag is None else rig.bus_env(tag)

    def start(self, port):
        if self.tag is None:
            rig.start_table(lobby, table_game, port, self.user, rig.key(self.user))
        else:
            rig.start_table_on(self.tag, lobby, table_game, port, self.user, rig.key(self.user))

    def snap(self):
        return rig.snapshot(lobby, required=False, tag=self.tag)

    def post(self, message):
        """What the lobby's buttons send: 1024 for 强制离开, 22 for 进入游戏 once the table runs."""
        subprocess.run([lobby, "--post", "jjbxj", str(message)], env=self.env, check=False, timeout=10,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def line(self, text):
        subprocess.run([lobby, "--line", "jjbxj", text], env=self.env, check=False, timeout=10,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def logins(self):
        """Every (table, seat) the server gave this person, in order."""
        found = re.findall(rf"login of {re.escape(self.user)} at table (\d+) seat (-?\d+)", rig.log("server.err"))
        return [(int(t), int(s)) for t, s in found]

    def login(self, n, seconds=30):
        """The person's n-th login (1 the first), once the server has logged it."""
        return rig.wait(f"login {n} of {self.user}", lambda: (self.logins() + [None] * n)[n - 1], seconds)

    def seated(self):
        """A snapshot of the table logged in, every seat named and the window up."""
        s = self.snap()
        if rig.any_ended():
            rig.fail(f"a process ended while {self.user}'s table was being seated",
                     logs=("server.err", "lobby.err", "lobby-2.err"))
        ok = s and s["state"]["LoggedIn"] and all(seat["Name"] for seat in s["state"]["Seats"])
        return s if ok and s["forms"][0]["windowState"] == "normal" else None


def positions(snap):
    return [(s["Name"], s["SeatMask"]) for s in snap["state"]["Seats"]]


try:
    # Four seconds to decide: the table's own countdown runs out before the server's (with its
    # grace), so the table, in automatic play after its first time-out, makes the seat's moves.
    port = rig.start_server(server, "--bots", "2", "--no-bot-chat", "--pace-ms", "60", "--turn-seconds", "4",
                            "--claim-seconds", "4", "--timeout-limit", "1", "--leave-penalty", "0",
                            "--log-actions")
    bob, alice = Table("bob", "2"), Table("alice", None)
    bob.start(port)
    first_table, _ = bob.login(1)
    alice.start(port)
    if alice.login(1) != (first_table, 1):
        rig.fail(f"alice's first login went to {alice.login(1)}, not seat 1 of table {first_table}")
    rig.wait("alice's first table seated", alice.seated, 60)

    # Both leave (during the first hand, which starts as soon as they sit): the table closes.
    bob.post(1024)
    alice.post(1024)
    rig.wait(f"table {first_table} to close",
             lambda: re.search(rf"table {first_table}: closed: nobody left", rig.log("server.err")), 30)

    # 进入游戏 in both lobbies, bob's first: a new table, bob at seat 0 and alice at seat 1.
    bob.post(22)
    table, seat = bob.login(2)
    if table == first_table or seat != 0:
        rig.fail(f"bob joined again at table {table} seat {seat}, not seat 0 of a new table")
    alice.post(22)
    if alice.login(2) != (table, 1):
        rig.fail(f"alice joined again at {alice.login(2)}, not seat 1 of table {table}")
    if len(re.findall(r"lobby: started ", rig.log("lobby.out") + rig.log("lobby.err"))) != 1:
        rig.fail("alice's lobby started another table instead of asking the running one to join again")

    # Seat 1 at the bottom: bob (seat 0) on the left, the bots opposite (seat 3) and right (seat 2).
    snap = rig.wait("alice's table seated again", alice.seated, 60)
    got = positions(snap)
    if got[0] != ("alice", 2) or got[1] != ("bob", 1) or [m for _, m in got[2:]] != [8, 4]:
        rig.fail(f"alice's table seats {got}")
    if control(snap, "Nid", 1)["caption"].split("] ", 1)[-1] != "bob":
        rig.fail(f"the left seat's name plate reads {control(snap, 'Nid', 1)['caption']!r}")
    if artifacts:
        os.makedirs(artifacts, exist_ok=True)
        alice.line("screenshot " + os.path.join(artifacts, "join_again_seat1.png"))

    # A whole hand at the new table, alice's seat played by her own table.
    over = re.compile(rf"table {table}: hand 1 over: (-?\d+) (-?\d+) (-?\d+) (-?\d+)")

    def hand_over():
        if rig.any_ended():
            rig.fail("a process ended during the hand after joining again",
                     logs=("server.err", "lobby.err", "lobby-2.err"))
        return over.search(rig.log("server.err"))

    paid = [int(x) for x in rig.wait("the hand at the new table to end", hand_over, 240).groups()]
    # A discard (2) or an answer to an offer (7): the seat's own decisions, not only the pull.
    sent = re.findall(rf"table {table}: seat 1 sends (\d+) ", rig.log("server.err"))
    if not {"2", "7"} & set(sent):
        rig.fail(f"alice's table made no move for seat 1 (it sent only {sorted(set(sent))})")

    def settled():
        s = alice.snap()
        return s if s and s["lists"].get("Hero.Num") else None

    snap = rig.wait("the hand on alice's history board", settled, 60)
    row = snap["lists"]["Hero.Grade(0)"][0]
    if not row.endswith(("金币", "金条")) or int(row[:-2]) != paid[1]:
        rig.fail(f"alice's board shows {row!r} for the hand; the server paid seat 1 {paid[1]}")
    if next(f for f in snap["forms"] if f["name"] == "frmOtherExit")["visible"] or not snap["state"]["LoggedIn"]:
        rig.fail("alice's table was closed after the hand")
    print(f"alice left table {first_table}, joined table {table} again at seat 1 in the same process and "
          f"played its first hand ({paid[1]:+d}, {len(sent)} moves of her own)")
finally:
    rig.close()
