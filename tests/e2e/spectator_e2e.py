#!/usr/bin/env python3
"""A spectator joins alice's table in the middle of a hand, with real processes.

alice plays (by herself after her first time-out) against the real game server with three
bots. Mid-hand a second lobby launches a spectator table with --spectate and alice's user
number; its line runs through a recording relay, so that every byte the server sent it is
kept. Checked:
  - through its inspection line, the spectator's table laid out what the server logged for the
    arrival: alice's concealed tiles face down and as many as the server counted, every seat's
    discards in its own area, the melds the server recorded;
  - later in the hand alice's row is still face down, and no concealed tile of hers ever
    reached the spectator before the reveal: no code in a deal, a draw or a seat restore;
  - when alice leaves, the spectator shows "有用户退出，旁观结束！" and its client ends.
A snapshot of the spectator's table mid-hand goes to ARTIFACTS/spectator-table.png.

    spectator_e2e.py TABLEGAME LOBBY SERVER ARTIFACTS
"""

import os
import re
import socket
import sqlite3
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from table_rig import TableRig  # noqa: E402

FACE_DOWN = 201 + 7  # the watched seat's standing back
RED = 0x15
LEFT = "有用户退出，旁观结束！"


class Recorder:
    """A loopback relay that keeps every byte the server sends through it."""

    def __init__(self, port):
        self.target = port
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.down = bytearray()
        self.lock = threading.Lock()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.create_connection(("127.0.0.1", self.target))
            threading.Thread(target=self._pump, args=(client, server, False), daemon=True).start()
            threading.Thread(target=self._pump, args=(server, client, True), daemon=True).start()

    def _pump(self, src, dst, record):
        while True:
            try:
                data = src.recv(65536)
            except OSError:
                data = b""
            if not data:
                for s in (src, dst):
                    try:
                        s.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
                return
            if record:
                with self.lock:
                    self.down += data
            try:
                dst.sendall(data)
            except OSError:
                return

    def packets(self):
        with self.lock:
            data = bytes(self.down)
        return [data[i:i + 272] for i in range(0, len(data) - len(data) % 272, 272)]


def concealed_leaks(packets):
    """Every place in the spectator's bytes where a concealed tile's code would stand, before
    the hands are laid open (command 15), that is not 0."""
    leaks = []
    for n, p in enumerate(packets):
        command, seat = p[3], p[6] & 15
        if command == 15:
            break
        if command == 1:  # a deal group: twelve 16-bit codes at 16..39
            codes = struct.unpack_from("<12H", p, 16)
            if any(codes):
                leaks.append(f"packet {n}: DealTiles codes {codes}")
        elif command == 5 and p[15] != 0:  # a draw: value 3, low byte at 15
            leaks.append(f"packet {n}: DrawTile to seat mask {seat} carries 0x{p[15]:02x}")
        elif command == 40:  # a seat restore: 24 (marker, tile) pairs at 16..63
            for k in range(24):
                marker, tile = p[16 + 2 * k], p[17 + 2 * k]
                if marker >> 4 == 1 and tile != 0:
                    leaks.append(f"packet {n}: SeatRestore of seat mask {seat} shows concealed 0x{tile:02x}")
        elif command in (6, 29):
            leaks.append(f"packet {n}: command {command} is not a spectator's")
    return leaks


def seat_json(snap, key="Seats"):
    return snap["state"][key]


def main():
    table_game, lobby, server, artifacts = sys.argv[1:5]
    os.makedirs(artifacts, exist_ok=True)
    rig = TableRig("tg-spectator-")
    try:
        port = rig.start_server(server, "--turn-seconds", "3", "--claim-seconds", "3", "--timeout-limit", "1",
                                "--pace-ms", "300", "--seed", "5")
        rig.start_table(lobby, table_game, port, "alice", rig.key("alice"))
        _, alice_seat = rig.wait_for_login("alice")
        alice_mask = 1 << alice_seat
        # Into the hand: a few discards lie on alice's table.
        rig.wait("discards on alice's table",
                 lambda: (lambda s: s and s["state"]["HandInProgress"] and
                          sum(x["DiscardsLaid"] for x in seat_json(s)) >= 6)(rig.snapshot(lobby, required=False)),
                 180, 1.0)
        db = sqlite3.connect(rig.path("state/accounts.sqlite"))
        number = db.execute("SELECT user_key FROM accounts WHERE name = 'alice'").fetchone()[0]
        db.close()

        relay = Recorder(int(port))
        secret = rig.path("secret")
        spec_env = dict(rig.bus_env("spec"))
        rig.start([lobby, "--client", table_game, "--server", f"127.0.0.1:{relay.port}", "--user", "eve",
                   "--secret-file", secret, "--spectate", str(number), "--headless", "--inspect"],
                  stdout=open(rig.path("lobby-spec.out"), "w"), stderr=open(rig.path("lobby-spec.err"), "w"),
                  env=spec_env)
        arrival = rig.wait("the spectator's arrival in the server's log",
                           lambda: (lambda found: found if len(found) == 4 else None)(
                               re.findall(r"spectator eve restore seat (\d): melds (\S+) discards (\d+) concealed (\d+)",
                                          rig.log("server.err"))), 30, 0.3)
        if "spectator eve watches alice" not in rig.log("server.err"):
            rig.fail("the server did not log the spectator watching alice")
        snap = rig.wait("the spectator's restore", lambda: (lambda s: s if s and s["state"]["LastRestore"] else None)(
            rig.snapshot_on("spec", lobby, required=False)), 60, 0.5)

        # The spectator's key came through the lobby's pipe: its command line shows the line
        # without it (and so without anything of the key's 32 hex digits).
        argv = rig.command_line(rig.client_pid("spec"))
        if argv[1:] != [f"eve$$127.0.0.1${relay.port}$${number}".encode()] or re.search(rb"[0-9a-f]{32}", argv[1]):
            rig.fail(f"the spectator's command line is not its line without the key: {len(argv) - 1} arguments")

        # The restore as the spectator laid it out, against what the server logged for it.
        restored = snap["state"]["LastRestore"]
        by_mask = {seat["SeatMask"]: (pos, seat) for pos, seat in enumerate(restored)}
        if restored[0]["Name"] != "alice":
            rig.fail(f"the spectator's bottom seat is {restored[0]['Name']!r}, not alice")
        for seat_index, melds, discards, concealed in arrival:
            pos, seat = by_mask[1 << int(seat_index)]
            if seat["HandCount"] != int(concealed):
                rig.fail(f"seat {seat_index} (position {pos}) holds {seat['HandCount']} concealed, the server {concealed}")
            if seat["DiscardsLaid"] != int(discards):
                rig.fail(f"seat {seat_index} (position {pos}) shows {seat['DiscardsLaid']} discards, the server {discards}")
            codes = [] if melds == "-" else [int(c, 16) for c in melds.split(",")]
            expected = [c for c in codes if c != RED]
            for c in set(expected):
                if expected.count(c) == 4:
                    expected.remove(c)  # a kong's fourth tile lies on the middle one, in no slot
            shown = [s["Code"] for s in seat["Slots"][:seat["HandStart"]] if s["Code"]]
            if sorted(shown) != sorted(expected) or seat["RedAsideCount"] != codes.count(RED):
                rig.fail(f"seat {seat_index} (position {pos}) shows melds {shown} and {seat['RedAsideCount']} 红中 "
                         f"aside; the server recorded {melds}")

        # Later in the hand, after alice has drawn and discarded twice more: her row is face
        # down, its count what she holds.
        def moves(command):
            return sum(1 for p in relay.packets() if p[3] == command and p[6] & 15 == alice_mask)
        rig.wait("alice's draws and discards in the spectator's stream",
                 lambda: moves(5) >= 2 and moves(2) >= 2, 240, 1.0)
        time.sleep(2)
        live = rig.snapshot_on("spec", lobby)
        main_form = live["forms"][0]
        pictures = {c["index"]: c for c in main_form["controls"] if c["name"] == "MJ_Image"}
        me = seat_json(live)[0]
        row = [s["Image"] for s in me["Slots"][me["HandStart"]:me["HandStart"] + me["HandCount"]]]
        # Meld slots name their tiles (a kong's fourth lies in no slot); alice's own are 0.
        melds = sum(1 for s in me["Slots"][:me["HandStart"]] if s["Code"] and s["Code"] != RED) // 3
        if me["HandCount"] + 3 * melds not in (13, 14):
            rig.fail(f"alice's row holds {me['HandCount']} with {melds} melds")
        up = [i for i in row if pictures[i]["picture"] != FACE_DOWN or not pictures[i]["visible"]]
        if up:
            rig.fail(f"alice's tiles {up} are not face down on the spectator's table")
        if not live["state"]["SpectatorMode"]:
            rig.fail("the spectator's table is not in spectator mode")
        subprocess_shot(rig, lobby, artifacts)

        leaks = concealed_leaks(relay.packets())
        if leaks:
            rig.fail("the spectator was sent alice's concealed tiles:\n" + "\n".join(leaks[:10]))
        if len(relay.packets()) < 20:
            rig.fail(f"the recording holds only {len(relay.packets())} packets")

        # alice leaves: her lobby ends her table; the spectator is told and ends.
        rig.stop(rig.procs[1])
        rig.wait("the spectator's notice", lambda: f"messagebox: : {LEFT}" in rig.log("lobby-spec.err") or
                 LEFT in rig.log("lobby-spec.err"), 240, 1.0)
        rig.wait("the spectator's end", lambda: "the program ends (0)" in rig.log("lobby-spec.err"), 30, 0.5)
        leaks = concealed_leaks(relay.packets())
        if leaks:
            rig.fail("the spectator was sent alice's concealed tiles:\n" + "\n".join(leaks[:10]))
        print(f"spectator: restore of 4 seats matched the server's log; {len(relay.packets())} packets, "
              f"no concealed tile of alice's; alice's leave ended the watch with {LEFT}")
    finally:
        rig.close()


def subprocess_shot(rig, lobby, artifacts):
    """The spectator's table as a picture, through the test hook's screenshot line."""
    import subprocess
    target = os.path.join(os.path.abspath(artifacts), "spectator-table.png")
    if os.path.exists(target):
        os.remove(target)
    subprocess.run([lobby, "--line", "jjbxj", f"screenshot {target}"], env=rig.bus_env("spec"), check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and not os.path.exists(target):
        time.sleep(0.2)
    print("screenshot:", target if os.path.exists(target) else "none")


if __name__ == "__main__":
    main()
