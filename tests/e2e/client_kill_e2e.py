#!/usr/bin/env python3
"""The table client killed with SIGKILL in the middle of a hand, against the real server: the
server notices the dropped connection and plays the seat on to the end of the hand; the lobby
(started with --auto) notices that its table ended, within a bounded wait, and ends with the
signal's status; the person enters again from a new lobby and plays at a new table while the
old hand is still played out; the old hand is recorded once in the accounts database, under the
person's name, and the balance is the starting coins plus the person's recorded hands.

    client_kill_e2e.py TABLEGAME LOBBY TIANJIN_SERVER"""

import os
import re
import signal
import sqlite3
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from table_rig import TableRig  # noqa: E402

table_game, lobby, server = sys.argv[1:4]
rig = TableRig("tg-e2e-client-kill.")
COINS = 20000
USER = "carol"


def in_hand():
    s = rig.snapshot(lobby, required=False)
    return s if s and s["state"]["HandInProgress"] and s["state"]["Seats"][0]["HandCount"] >= 13 else None


try:
    # Bots at 300 ms keep the first hand going for a while after the kill.
    port = rig.start_server(server, "--pace-ms", "300", "--no-bot-chat", "--turn-seconds", "2", "--claim-seconds", "2",
                            "--timeout-limit", "1", "--default-coins", str(COINS))
    first = rig.start_table(lobby, table_game, port, USER, rig.key(USER))
    old_table, old_seat = rig.wait_for_login(USER)
    rig.wait("the first hand dealt to the table", in_hand, seconds=90)
    if re.search(rf"table {old_table}: hand 1 over", rig.log("server.err")):
        rig.fail("the first hand ended before the table could be killed in it")
    pid = rig.client_pid()
    if not pid:
        rig.fail("the lobby did not say which process the table is")
    os.kill(pid, signal.SIGKILL)
    killed_at = time.monotonic()

    # The lobby notices within a bounded wait, and ends with the table's status (128 + 9).
    try:
        status = first.wait(timeout=15)
    except subprocess.TimeoutExpired:
        rig.fail("the lobby still runs 15 s after its table was killed")
    if status != 128 + signal.SIGKILL:
        rig.fail(f"the lobby ended with {status}, not {128 + signal.SIGKILL}")
    if f"client exited with {128 + signal.SIGKILL}" not in rig.log("lobby.err"):
        rig.fail("the lobby did not log that its table ended")
    rig.wait("the server to play the dropped seat",
             lambda: re.search(rf"table {old_table}: seat {old_seat} lost its connection; played automatically",
                               rig.log("server.err")), seconds=20)

    # The person enters again: a new lobby, a new login, a new table, while the old hand goes on.
    os.rename(rig.path("lobby.err"), rig.path("lobby-first.err"))
    rig.start_table(lobby, table_game, port, USER, rig.key(USER))

    def second_login():
        logins = re.findall(rf"login of {USER} at table (\d+) seat (\d+)", rig.log("server.err"))
        return logins[1] if len(logins) > 1 else None

    new_table = int(rig.wait("the second login", second_login, seconds=30)[0])
    if new_table == old_table:
        rig.fail("the second login was seated at the table whose hand the server still plays for the first")
    rig.wait("the old table's first hand to end",
             lambda: f"table {old_table}: hand 1 over" in rig.log("server.err"), seconds=240)
    rig.wait("the old table to close", lambda: f"table {old_table}: closed: nobody left" in rig.log("server.err"),
             seconds=60)
    rig.wait("a hand at the new table", lambda: in_hand() or f"table {new_table}: hand 1 over" in rig.log("server.err"),
             seconds=90)
    if rig.snapshot(lobby)["state"]["LoggedIn"] is not True:
        rig.fail("the new table is not logged in")

    db = sqlite3.connect(rig.path("state/accounts.sqlite"))
    rows = db.execute("SELECT seat0, coins0, seat1, coins1, seat2, coins2, seat3, coins3 FROM hands "
                      "WHERE table_id = ? AND hand_no = 1", (old_table,)).fetchall()
    if len(rows) != 1:
        rig.fail(f"the old table's first hand is in the database {len(rows)} times")
    row = rows[0]
    if row[2 * old_seat] != USER:
        rig.fail(f"the old hand's seat {old_seat} is {row[2 * old_seat]!r}, not {USER}: the played-on hand lost its person")
    if sum(row[1::2]) != 0:
        rig.fail(f"the old hand's results {row[1::2]} do not sum to zero")
    if db.execute("SELECT COUNT(*) FROM hands WHERE table_id = ? AND hand_no > 1", (old_table,)).fetchone()[0]:
        rig.fail("the old table played on after its person was gone")
    own = ("SELECT COALESCE(SUM(CASE ?1 WHEN seat0 THEN coins0 WHEN seat1 THEN coins1 WHEN seat2 THEN coins2 "
           "WHEN seat3 THEN coins3 ELSE 0 END), 0) FROM hands")
    won = db.execute(own, (USER,)).fetchone()[0]
    penalties = db.execute("SELECT COALESCE(SUM(coins), 0) FROM penalties WHERE name = ?", (USER,)).fetchone()[0]
    balance = db.execute("SELECT coins FROM accounts WHERE name = ?", (USER,)).fetchone()[0]
    if penalties:
        rig.fail(f"{USER} paid {penalties} coins of penalty for a table that was killed")
    if balance != COINS + won:
        rig.fail(f"{USER} has {balance} coins; the recorded hands make {COINS + won}")
    print(f"table killed in hand 1 of table {old_table} (seat {old_seat}); the lobby ended at once; "
          f"the server finished the hand ({row[2 * old_seat + 1]:+d} for {USER}, recorded once); "
          f"{USER} entered again at table {new_table} in {time.monotonic() - killed_at:.0f} s of the kill")
finally:
    rig.close()
