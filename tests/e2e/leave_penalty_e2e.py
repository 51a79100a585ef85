#!/usr/bin/env python3
"""Two people at one table of the real server; one of them leaves in the middle of a hand (the
lobby's WM_USER, which the table answers with the leave message). The leaver pays the server's
penalty, which is in the accounts database; a bot plays the seat to the end of the hand, which
the other person finishes and which does not count for the leaver; between hands the seat goes
to a bot for good.

    leave_penalty_e2e.py TABLEGAME LOBBY TIANJIN_SERVER"""

import os
import re
import sqlite3
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from table_rig import TableRig  # noqa: E402

table_game, lobby, server = sys.argv[1:4]
rig = TableRig("tg-e2e-leave.")
PENALTY = 300
COINS = 5000


def form(snap, name):
    return next(f for f in snap["forms"] if f["name"] == name)


try:
    port = rig.start_server(server, "--bots", "2", "--no-bot-chat", "--pace-ms", "60", "--turn-seconds", "2",
                            "--claim-seconds", "2", "--timeout-limit", "1", "--default-coins", str(COINS),
                            "--leave-penalty", str(PENALTY))
    rig.start_table(lobby, table_game, port, "alice", rig.key("alice"))
    table, _ = rig.wait_for_login("alice")
    rig.start_table_on("2", lobby, table_game, port, "bob", rig.key("bob"))
    _, bob_seat = rig.wait_for_login("bob")

    # Bob's table is in the middle of the first hand: his tiles are dealt.
    def bob_in_hand():
        s = rig.snapshot_on("2", lobby, False)
        return s if s and s["state"]["HandInProgress"] and s["state"]["Seats"][0]["HandCount"] >= 13 else None

    rig.wait("a hand on bob's table", bob_in_hand, seconds=60)
    if re.search(r"hand 1 over", rig.log("server.err")):
        rig.fail("the first hand ended before bob could leave it")
    subprocess.run([lobby, "--post", "jjbxj", "1024"], env=rig.bus_env("2"), check=False, timeout=10,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    rig.wait("the server to charge bob",
             lambda: re.search(rf"seat {bob_seat} \(bob\) left during a hand, penalty {PENALTY} coins; a bot plays "
                               r"the seat", rig.log("server.err")), seconds=20)
    # The others play the hand to its end; alice's table never closes.
    rig.wait("the first hand to end", lambda: "hand 1 over" in rig.log("server.err"), seconds=120)
    if re.search(r"table \d+: closed:", rig.log("server.err")):
        rig.fail("the table closed")

    def alice_settled():
        s = rig.snapshot(lobby, required=False)
        return s if s and s["lists"].get("Hero.Num") else None

    snap = rig.wait("the first hand on alice's history board", alice_settled, seconds=60)
    if form(snap, "frmOtherExit")["visible"]:
        rig.fail("alice was told the table closed")
    if not snap["state"]["LoggedIn"]:
        rig.fail("alice's table is no longer logged in")
    # Between hands the seat goes to a bot for good: alice's table shows it by name.
    rig.wait("bob's seat handed to a bot",
             lambda: "left; a bot takes it" in rig.log("server.err") and "(bob) left; a bot takes it" in rig.log("server.err"),
             seconds=60)

    db = sqlite3.connect(rig.path("state/accounts.sqlite"))
    penalties = db.execute("SELECT name, coins, table_id, hand_no FROM penalties").fetchall()
    if penalties != [("bob", PENALTY, table, 1)]:
        rig.fail(f"penalties in the database: {penalties}")
    bob_coins = db.execute("SELECT coins FROM accounts WHERE name = 'bob'").fetchone()[0]
    if bob_coins != COINS - PENALTY:
        rig.fail(f"bob has {bob_coins} coins, not {COINS - PENALTY}: the hand the bot played counted for him")
    hand = db.execute("SELECT seat0, seat1, seat2, seat3 FROM hands WHERE hand_no = 1").fetchone()
    if hand is None or "bob" in hand or "alice" not in hand:
        rig.fail(f"the first hand's row names {hand}")
    print(f"bob left hand 1 from seat {bob_seat}, paid {PENALTY} coins; alice and a bot finished the hand")
finally:
    rig.close()
