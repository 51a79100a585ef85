#!/usr/bin/env python3
"""The table through a real SOCKS5 proxy (Debian's microsocks) and through a line that drops
(the relay of relay.py), against the real game server, the lobby and the real client offscreen.

    proxy_rejoin_e2e.py SCENARIO TABLEGAME LOBBY TIANJIN_SERVER [ARTIFACT_DIR]

Scenarios:
  proxy_login  microsocks without authentication: the table logs in through it. Then microsocks
               with a user and password, and the table given a wrong password: the proxy's
               refusal is shown, the table never logs in, goes back to the lobby saying why, and
               tries again when the lobby sends it again; its exit button leads back to the lobby
               as well.
  proxy_refused_play
               scripts/play --headless through microsocks with a wrong password: it says the
               proxy's reason and stops, instead of waiting for a first hand that never comes.
  proxy_hand   a whole hand through microsocks with user name and password.
  rejoin       the line cut mid-hand: the table rejoins by itself, the seats it rebuilt equal
               what the server restored, and the hand plays on to its settlement.
  rejoin_after_hand
               the line cut a few seconds before the hand's last discard and let through only
               once the hand has ended: the table comes back to its seat between hands, shows
               the hand as it ended, its settlement and the continue countdown, continues by
               itself and plays the next hand at its seat.
  give_up      the server out of reach for longer than the reconnect run: the table gives up
               with its message, and the table and the lobby end.
"""

import json
import os
import re
import shutil
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from relay import Relay  # noqa: E402
from table_rig import TableRig, control  # noqa: E402

scenario, table_game, lobby, server = sys.argv[1:5]
artifacts = sys.argv[5] if len(sys.argv) > 5 else None
rig = TableRig(f"tg-e2e-{scenario}.")
USER = "alice"
OVER = re.compile(r"hand (\d+) over: (-?\d+) (-?\d+) (-?\d+) (-?\d+)")
RESTORE = re.compile(r"restore seat (\d): melds (\S+) discards (\d+) concealed (\d+) tiles (\S+)")
# The server's pace for bots and for a seat whose line is down: slow enough that a hand outlasts
# the first reconnect attempt.
FAST = ["--pace-ms", "60", "--turn-seconds", "3", "--claim-seconds", "3", "--timeout-limit", "1"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_proxy(*auth):
    """microsocks on a free loopback port; returns the port and the process."""
    port = free_port()
    proc = rig.start(["microsocks", "-i", "127.0.0.1", "-p", str(port), *auth],
              stdout=open(rig.path("proxy.log"), "a"), stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return port, proc
        time.sleep(0.1)
    rig.fail("microsocks did not start")


def password_file(text):
    path = rig.path("proxy-password")
    with open(path, "w") as f:
        f.write(text + "\n")
    os.chmod(path, 0o600)
    return path


def snap():
    return rig.snapshot(lobby, required=False)


def logged_in():
    s = snap()
    return s if s and s["state"]["LoggedIn"] else None


def finished_hands():
    return {int(m.group(1)): [int(m.group(i)) for i in range(2, 6)] for m in OVER.finditer(rig.log("server.err"))}


def board_agrees(hands):
    """The history board shows the server's payments for every finished hand."""
    s = snap()
    if not s or len(s["lists"]["Hero.Num"]) < hands:
        return None
    position_of_seat = {seat["SeatMask"].bit_length() - 1: p for p, seat in enumerate(s["state"]["Seats"])}
    server_hands = finished_hands()
    for k in range(1, hands + 1):
        for seat, paid in enumerate(server_hands[k]):
            row = s["lists"][f"Hero.Grade({position_of_seat[seat]})"][k - 1]
            if int(row[:-2]) != paid:
                rig.fail(f"hand {k} seat {seat}: the board shows {row!r}, the server paid {paid}")
    return s


def screenshot(name):
    if artifacts:
        os.makedirs(artifacts, exist_ok=True)
        path = os.path.join(artifacts, name)
        subprocess.run([lobby, "--line", "jjbxj", f"screenshot {path}"], env=rig.env,
                       check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not os.path.exists(path):
            time.sleep(0.1)


def restored_seats():
    """The server's last restore, by seat index."""
    lines = RESTORE.findall(rig.log("server.err"))[-4:]
    if len(lines) < 4:
        return None
    out = {}
    for seat, melds, discards, concealed, tiles in lines:
        shown = [] if melds == "-" else [int(t, 16) for t in melds.split(",")]
        out[int(seat)] = {"shown": shown, "discards": int(discards), "concealed": int(concealed),
                          "tiles": [] if tiles == "-" else sorted(int(t, 16) for t in tiles.split(","))}
    return out


def compare_restore(seats, server_seats):
    """What the table rebuilt against what the server sent: per seat the 红中 laid aside, the
    melds (one tile each), the discards and the concealed tiles; the user's own tiles by code."""
    for p, seat in enumerate(seats):
        s = server_seats[seat["SeatMask"].bit_length() - 1]
        first = 3 if p == 0 else 4
        melds = sorted({slot["Code"] for slot in seat["Slots"][first:seat["MeldEnd"]]})
        server_melds = sorted({t for t in s["shown"] if t != 0x15})
        reds = s["shown"].count(0x15)
        got = (seat["RedAsideCount"], melds, seat["DiscardsLaid"], seat["HandCount"])
        want = (reds, server_melds, s["discards"], s["concealed"])
        if got != want:
            rig.fail(f"position {p}: the table rebuilt (红中, melds, discards, concealed) {got}, "
                     f"the server restored {want}")
        if p == 0:
            codes = sorted(slot["Code"] for slot in seat["Slots"][seat["HandStart"]:seat["HandStart"] + seat["HandCount"]])
            if codes != s["tiles"]:
                rig.fail(f"the user's tiles are {codes}, the server restored {s['tiles']}")


def proxy_login():
    port = rig.start_server(server, *FAST)
    open_proxy, open_proc = start_proxy()
    lob = rig.start_table(lobby, table_game, port, USER, rig.key(USER), "--proxy", f"127.0.0.1:{open_proxy}")
    rig.wait("the login through the proxy", logged_in, 60)
    # The line runs through microsocks: without it the server loses the table.
    rig.stop(open_proc)
    rig.wait("the server to lose the table", lambda: "lost its connection" in rig.log("server.err")
         or "connection" in rig.log("server.err").split("login of alice")[-1], 15)
    print("through microsocks without authentication: logged in, and the line went with the proxy")
    rig.stop(lob)
    rig.wait("the first table to end", lambda: rig.client_pid() is None or not os.path.exists(f"/proc/{rig.client_pid()}"), 20)

    guarded, _ = start_proxy("-u", "tg", "-P", "right-password")
    for name in ("lobby.out", "lobby.err"):
        if os.path.exists(rig.path(name)):
            os.remove(rig.path(name))
    logins_before = rig.log("server.err").count("login of")
    rig.start_table(lobby, table_game, port, USER, rig.key(USER), "--proxy", f"127.0.0.1:{guarded}",
                    "--proxy-user", "tg", "--proxy-password-file", password_file("wrong-password"))
    refusal = "代理服务器用户验证失败！"
    s = rig.wait("the proxy's refusal", lambda: (lambda x: x if x and refusal in x["lists"]["Sysmsg(0)"] else None)(snap()), 60)
    if f"messagebox: 金鸡报晓局: {refusal}" not in rig.log("lobby.err"):
        rig.fail("the refusal was not put to the user in a message box with the table's name")
    # After the box the table goes back to the lobby by itself, and says why.
    restored = lambda n: (lambda: rig.log("lobby.err").count("received 274 61728") >= n)
    rig.wait("the lobby restored after the refusal", restored(1), 15)
    if f"TableGame: back to the lobby: {refusal}" not in rig.log("lobby.err"):
        rig.fail("the table's log does not say why it went back to the lobby")
    time.sleep(2)
    s = snap()
    if s["state"]["LoggedIn"] or rig.log("server.err").count("login of") != logins_before:
        rig.fail("the table logged in with a wrong proxy password")
    main = next(f for f in s["forms"] if f["name"] == "MainForm")
    if main["windowState"] != "minimised" or any(seat["Name"] for seat in s["state"]["Seats"]):
        rig.fail(f"the table did not step aside empty: {main['windowState']}, "
                 f"seats {[seat['Name'] for seat in s['state']['Seats']]}")
    screenshot("proxy_refused.png")
    # No dead end: sent again by the lobby, the table tries again, and comes back again.
    subprocess.run([lobby, "--post", "jjbxj", "22", "0", "0"], env=rig.env, check=True, timeout=10,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    rig.wait("the second refusal", restored(2), 30)
    if rig.log("lobby.err").count(f"messagebox: 金鸡报晓局: {refusal}") != 2:
        rig.fail("the second attempt was not refused with its box")
    # The table stays usable: its exit button and the leave dialog bring the lobby back too.
    s = snap()
    rig.click(lobby, s, "AnNiu", 8)
    s = rig.wait("the leave dialog", lambda: (lambda x: x if x and any(f["name"] == "frmExit" and f["visible"] for f in x["forms"]) else None)(snap()), 10)
    rig.click(lobby, s, "pbCloseMe", form="frmExit")
    rig.wait("the lobby restored", restored(3), 15)
    if "wrong-password" in rig.log("lobby.out") + rig.log("lobby.err") + rig.log("proxy.log"):
        rig.fail("the proxy password was written to a log")
    print("wrong proxy password: refused with", refusal, "and the exit button led back to the lobby")


def proxy_refused_play():
    """scripts/play as a person runs it, from a copy beside the rig's files (its logs go there,
    not into the source tree), on the table, lobby and server of this build."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = os.path.dirname(os.path.dirname(os.path.abspath(table_game)))
    os.makedirs(rig.path("scripts"))
    shutil.copy(os.path.join(root, "scripts", "play"), rig.path("scripts/play"))
    proxy, _ = start_proxy("-u", "tg", "-P", "right-password")
    env = dict(rig.env, TABLEGAME_BUILD_DIR=build, TABLEGAME_PLAY_PREBUILT="1", XDG_STATE_HOME=rig.path("state"))
    env.pop("TABLEGAME_RUNTIME_DIR", None)
    started = time.monotonic()
    try:
        out = subprocess.run(["bash", rig.path("scripts/play"), "--headless", "1", "--proxy", f"127.0.0.1:{proxy}",
                              "--proxy-user", "tg", "--proxy-password-file", password_file("wrong-password")],
                             env=env, capture_output=True, text=True, timeout=120)
    except subprocess.TimeoutExpired:
        rig.fail("scripts/play went on waiting for a hand that never comes")
    said = out.stdout + out.stderr
    reason = "play: the table went back to the lobby: 代理服务器用户验证失败！"
    if out.returncode != 1 or reason not in said or "gave up waiting" in said:
        rig.fail(f"scripts/play ended with {out.returncode}, saying:\n{said}")
    if "wrong-password" in said + rig.log("artifacts/play-lobby.log"):
        rig.fail("the proxy password was written to a log")
    print(f"scripts/play --headless through a proxy that refuses the password: {reason!r} "
          f"after {time.monotonic() - started:.1f} s")


def proxy_hand():
    port = rig.start_server(server, *FAST)
    proxy, _ = start_proxy("-u", "tg", "-P", "s3cret")
    rig.start_table(lobby, table_game, port, USER, rig.key(USER), "--proxy", f"127.0.0.1:{proxy}",
                    "--proxy-user", "tg", "--proxy-password-file", password_file("s3cret"))
    rig.wait("the login through the proxy", logged_in, 60)
    rig.wait("a whole hand", lambda: finished_hands().get(1), 200, 2)
    s = rig.wait("the history board", lambda: board_agrees(1), 60)
    print("a whole hand through microsocks with user and password; the board agrees with the server:",
          s["lists"]["Hero.Grade(0)"][:1])


def rejoin():
    port = rig.start_server(server, "--pace-ms", "800", "--turn-seconds", "3", "--claim-seconds", "3",
                            "--timeout-limit", "1")
    with Relay("127.0.0.1", int(port)) as relay:
        rig.start_table(lobby, table_game, relay.port, USER, rig.key(USER))

        def mid_hand():
            s = snap()
            if not s or not s["state"]["HandInProgress"] or s["state"]["DealState"] < 1:
                return None
            # Early enough in the hand that it outlasts the reconnect: the server plays the
            # dropped seat on meanwhile, and a hand that ends first frees the seat.
            laid = sum(seat["DiscardsLaid"] for seat in s["state"]["Seats"])
            return s if 4 <= laid <= 14 else None

        rig.wait("a hand with discards on the table", mid_hand, 180, step=0.3)
        relay.cut()
        cut_at = time.monotonic()
        rig.wait("the rejoin", lambda: re.search(r"seat \d rejoined", rig.log("server.err")), 30)
        s = rig.wait("the restored table", lambda: (lambda x: x if x and x["state"]["LastRestore"] else None)(snap()), 20)
        print(f"rejoined {time.monotonic() - cut_at:.1f} s after the cut")
        server_seats = rig.wait("the server's restore log", restored_seats, 10)
        compare_restore(s["state"]["LastRestore"], server_seats)
        screenshot("rejoined.png")
        if rig.any_ended():
            rig.fail("a process ended after the rejoin")
        rig.wait("the hand's settlement", lambda: finished_hands().get(1), 200, 2)
        rig.wait("the history board", lambda: board_agrees(1), 60)
    print("the line cut mid-hand: rejoined, every seat as the server restored it, and the hand settled")


def rejoin_after_hand():
    # Bots quick, so that once the line is down the rest of the hand, which waits for no client
    # then, goes in a few seconds; while the table is there the hand goes at the table's pace.
    port = rig.start_server(server, "--pace-ms", "200", "--turn-seconds", "3", "--claim-seconds", "3",
                            "--timeout-limit", "1", "--log-actions")
    with Relay("127.0.0.1", int(port)) as relay:
        rig.start_table(lobby, table_game, relay.port, USER, rig.key(USER))
        table, seat = rig.wait_for_login(USER)

        def late_in_a_hand():
            s = snap()
            if not s or not s["state"]["HandInProgress"] or s["state"]["DealState"] < 1:
                return None
            laid = sum(seat["DiscardsLaid"] for seat in s["state"]["Seats"])
            return s if laid >= 16 else None

        # A hand that a win ends early is let be: the cut waits for one that gets this far.
        rig.wait("a hand late enough to cut", late_in_a_hand, 400, step=0.3)
        hand = len(finished_hands()) + 1
        relay.refuse(120)
        relay.cut()
        cut_at = time.monotonic()
        over = f"table {table}: hand {hand} over"
        rig.wait(f"hand {hand} to end while the line is down", lambda: over in rig.log("server.err"), 60, 0.2)
        ended_after = time.monotonic() - cut_at
        if ended_after > 30:
            rig.fail(f"hand {hand} ended {ended_after:.1f} s after the cut; the cut was not near its end")
        if re.search(rf"table {table}: seat {seat} rejoined", rig.log("server.err")):
            rig.fail("the table came back before the hand had ended")
        relay.refuse(0)
        rig.wait("the rejoin", lambda: re.search(rf"table {table}: seat {seat} rejoined", rig.log("server.err")), 30, 0.2)
        back_after = time.monotonic() - cut_at
        if f"table {table}: seat {seat} missed the end of hand {hand}; it is sent again" not in rig.log("server.err"):
            rig.fail("the server did not send the rejoined table the end of the hand")

        # The table as it is now: the hand as it ended (every seat as the server restored it),
        # its settlement (the panel's lists: the table, which plays by itself by now, keeps its
        # window down) counted once, and the continue countdown.
        def settled():
            x = snap()
            if not x or not x["state"]["LastRestore"] or len(x["lists"]["Hero.Num"]) < hand:
                return None
            number = control(x, "Number")
            prompt = "请点击【继续】按钮继续游戏！" in x["lists"]["Sysmsg(0)"]
            return x if prompt and number and number["visible"] else None

        s = rig.wait("the settlement and the continue countdown", settled, 30, 0.3)
        compare_restore(s["state"]["LastRestore"], rig.wait("the server's restore log", restored_seats, 10))
        if len(s["lists"]["Hero.Num"]) != hand:
            rig.fail(f"the history board lists {len(s['lists']['Hero.Num'])} hands after hand {hand}")
        board_agrees(hand)
        paid = finished_hands()[hand]
        for p, seat_of in enumerate(seat["SeatMask"].bit_length() - 1 for seat in s["state"]["Seats"]):
            final = [line for line in s["lists"][f"Score.State({p + 4})"] if line.startswith("最终分：")]
            if not final or int(re.sub(r"[^\d-]", "", final[-1])) != paid[seat_of]:
                rig.fail(f"position {p}: the settlement panel says {final}, the server paid {paid[seat_of]}")
        screenshot("rejoined_after_hand.png")
        print(f"cut {ended_after:.1f} s before hand {hand} ended; back {back_after:.1f} s after the cut, "
              f"with the settlement and the countdown at {control(s, 'Number')['caption']}")

        # It continues by itself and plays the next hand at its seat.
        def playing_on():
            log = rig.log("server.err")
            start = log.find(f"table {table}: hand {hand + 1} starts")
            moves = re.findall(rf"table {table}: seat {seat} sends 2 ", log[start:]) if start >= 0 else []
            return moves if len(moves) >= 2 else None

        rig.wait("the next hand played at the seat", playing_on, 120, 0.5)
        log = rig.log("server.err")
        for wrong in (f"({USER}) left; a bot takes it", f"table {table}: closed", "rejoin of alice refused"):
            if wrong in log:
                rig.fail(f"the server logged {wrong!r}")
        if "重连服务器失败" in rig.log("lobby.err") or rig.any_ended():
            rig.fail("the table gave up its seat")
    print(f"the line down over the end of hand {hand}: the table came back to its seat, settled the hand once "
          "and plays on")


def give_up():
    port = rig.start_server(server, *FAST)
    with Relay("127.0.0.1", int(port)) as relay:
        lob = rig.start_table(lobby, table_game, relay.port, USER, rig.key(USER))
        rig.wait("the login", logged_in, 60)
        rig.wait("the game to start", lambda: (lambda x: x if x and x["state"]["ReconnectAllowed"] else None)(snap()), 60)
        pid = rig.client_pid()
        relay.refuse(120)
        relay.cut()
        message = "重连失败，请检查您的网络！"
        rig.wait("the table to give up", lambda: message in rig.log("lobby.err"), 90, 1)
        rig.wait("the table to end", lambda: pid is None or not os.path.exists(f"/proc/{pid}"), 15)
        try:
            lob.wait(timeout=15)
        except subprocess.TimeoutExpired:
            rig.fail("the lobby was left running after the table ended")
        print("the server out of reach: the table gave up with", message, "and ended; lobby exit", lob.returncode)


try:
    {"proxy_login": proxy_login, "proxy_refused_play": proxy_refused_play, "proxy_hand": proxy_hand, "rejoin": rejoin,
     "rejoin_after_hand": rejoin_after_hand, "give_up": give_up}[scenario]()
finally:
    rig.close()
