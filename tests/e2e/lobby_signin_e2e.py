#!/usr/bin/env python3
"""The lobby signs in for real, with no secret file of its own: the sign-in service and the game
server on one store, the lobby registering and signing in (the password from a file), its table
playing a hand with the key the service handed, and a second signed-in lobby watching that seat
with the spectator key the service minted. A lobby whose pinned certificate is not the one it
meets sends nothing. Throughout, no process's arguments, no log and no inspection snapshot hold
a password or a key.

    lobby_signin_e2e.py TABLEGAME LOBBY TIANJIN_SERVER TIANJIN_SIGNIN
"""

import hashlib
import hmac
import json
import os
import re
import sqlite3
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from table_rig import TableRig  # noqa: E402

table_game, lobby, server, signin = sys.argv[1:5]
rig = TableRig("tg-e2e-lobby-signin.")
TOKEN = re.compile(r"f[0-9a-f]{40}")


def start_signin(tag, state, game_port):
    out = open(rig.path(f"signin-{tag}.out"), "w")
    p = rig.start([signin, "--port", "0", "--state-dir", state, "--secret-file", rig.path("secret"),
                   "--game-server", f"127.0.0.1:{game_port}"],
                  stdout=out, stderr=open(rig.path(f"signin-{tag}.err"), "w"))
    got = rig.wait(f"the sign-in service {tag}",
                   lambda: dict(l.split(" ", 1) for l in rig.log(f"signin-{tag}.out").split("\n") if " " in l)
                   if "port " in rig.log(f"signin-{tag}.out") else None, 20, 0.1)
    return p, int(got["port"]), got["fingerprint"].strip()


def private_file(name, text):
    path = rig.path(name)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write(text + "\n")
    return path


def keys_for(secret, name, since, until, watched=None):
    """Every key the service could have handed NAME between the two times (protocol.md, 3.1)."""
    out = set()
    for t in range(int(since) - 2, int(until) + 3):
        e = format(t + 600, "08x")
        msg = f"login\n{name}\n{e}" if watched is None else f"watch\n{name}\n{watched}\n{e}"
        mac = hmac.new(secret, msg.encode(), hashlib.sha256).hexdigest()[:24]
        out.add(("" if watched is None else f"w{watched}.") + e + mac)
    return out


def everyone_args():
    """The arguments of every process on the machine, as `ps` shows them."""
    return subprocess.run(["ps", "-eo", "args"], capture_output=True, text=True).stdout


try:
    port = rig.start_server(server, "--bots", "3", "--turn-seconds", "1", "--claim-seconds", "1",
                            "--timeout-limit", "1", "--pace-ms", "10", "--send-gap-ms", "6", "--pause-percent", "30")
    with open(rig.path("secret"), "rb") as f:
        secret = f.read().strip()
    service, signin_port, fingerprint = start_signin("a", rig.path("state"), port)
    config = rig.path("config")
    env = dict(rig.env, XDG_CONFIG_HOME=config, TABLEGAME_QUICK_DISPLAY="50")
    passwords = {"alice": "alice-" + os.urandom(9).hex(), "bob": "bob-" + os.urandom(9).hex()}
    files = {name: private_file(f"password-{name}", pw) for name, pw in passwords.items()}

    # 1. alice registers and signs in through the lobby; its table plays a hand.
    started = time.time()
    alice = rig.start([lobby, "--signin", f"127.0.0.1:{signin_port}", "--user", "alice", "--register", "Alice",
                       "--password-file", files["alice"], "--client", table_game, "--headless", "--inspect"],
                      stdout=open(rig.path("lobby.out"), "w"), stderr=open(rig.path("lobby.err"), "w"), env=env)
    table, seat = rig.wait_for_login("alice", timeout=60)
    signed_in = time.time()
    pins = open(os.path.join(config, "tablegame", "signin-pins")).read()
    if f"127.0.0.1:{signin_port} {fingerprint}" not in pins:
        rig.fail(f"the lobby did not pin the service's certificate ({pins!r})")
    if "alice" != open(os.path.join(config, "tablegame", "signin-name")).read().strip():
        rig.fail("the lobby did not remember the name")
    print(f"alice registered and signed in through the lobby; seated at table {table} seat {seat}; pin kept")

    # 2. bob, signed in, watches alice's seat with the spectator key the service minted for him.
    bob = rig.start([lobby, "--signin", f"127.0.0.1:{signin_port}", "--user", "bob", "--register", "Bob",
                     "--password-file", files["bob"], "--watch", "alice", "--client", table_game,
                     "--headless", "--inspect"],
                    stdout=open(rig.path("lobby-watch.out"), "w"), stderr=open(rig.path("lobby-watch.err"), "w"),
                    env=dict(rig.bus_env("watch"), XDG_CONFIG_HOME=config, TABLEGAME_QUICK_DISPLAY="50"))
    rig.wait("bob watching alice", lambda: re.search(r"spectator bob watches alice at table", rig.log("server.err")), 60)
    print("bob watches alice's seat with the service's spectator key")

    shown = []
    over = re.compile(rf"table {table}: hand \d+ over:")
    deadline = time.monotonic() + 180
    while not over.search(rig.log("server.err")):
        if time.monotonic() > deadline:
            rig.fail("no hand ended at alice's table", logs=("server.err", "lobby.err", "lobby-watch.err"))
        if alice.poll() is not None:
            rig.fail(f"alice's lobby ended ({alice.returncode})")
        shown.append(everyone_args())
        time.sleep(1)
    print("alice's table played a hand with the key the service handed")
    snaps = [rig.snapshot(lobby), rig.snapshot_on("watch", lobby)]
    shown.append(everyone_args())
    rig.stop(bob)
    rig.stop(alice)

    # 3. A service whose certificate is not the pinned one gets nothing: the pin of the first
    #    service stands under the second's address.
    other, other_port, other_fingerprint = start_signin("b", rig.path("state-b"), port)
    if other_fingerprint == fingerprint:
        rig.fail("the second service made the same certificate")
    with open(os.path.join(config, "tablegame", "signin-pins"), "a") as f:
        f.write(f"127.0.0.1:{other_port} {fingerprint}\n")
    before = rig.log("signin-b.err")
    done = subprocess.run([lobby, "--signin", f"127.0.0.1:{other_port}", "--user", "alice", "--password-file",
                           files["alice"], "--client", table_game, "--headless"],
                          env=env, capture_output=True, text=True, timeout=60)
    time.sleep(0.5)
    if done.returncode != 1 or "certificate" not in done.stderr or "password was not sent" not in done.stderr:
        rig.fail(f"the lobby met another certificate and ended with {done.returncode}: {done.stderr[-600:]}")
    if rig.log("signin-b.err")[len(before):].strip():
        rig.fail(f"the service with the other certificate heard from the lobby: {rig.log('signin-b.err')[len(before):]}")
    print("a lobby meeting another certificate than the pinned one sent nothing and said so")
    rig.stop(other)
    rig.stop(service)
    ended = time.time()

    # 4. Nothing secret anywhere anyone can read: the passwords, every key the service could
    #    have handed alice (and bob to watch her), any figures token.
    db = sqlite3.connect(rig.path("state") + "/accounts.sqlite")
    number = db.execute("SELECT user_key FROM accounts WHERE name = 'alice'").fetchone()[0]
    db.close()
    keys = keys_for(secret, "alice", started, ended) | keys_for(secret, "bob", started, ended, number)
    logs = "".join(rig.log(n) for n in os.listdir(rig.work) if n.endswith((".err", ".out")))
    logs += done.stderr + done.stdout
    places = {"the process list": "\n".join(shown), "the logs": logs,
              "the inspection snapshots": "".join(json.dumps(s, ensure_ascii=False) for s in snaps)}
    for where, text in places.items():
        leaked = [p for p in passwords.values() if p in text] + [k for k in keys if k in text]
        if leaked:
            rig.fail(f"{len(leaked)} passwords or keys stand in {where}")
        if TOKEN.search(text):
            rig.fail(f"a figures token stands in {where}")
    print(f"no password, key ({len(keys)} looked for) or token in the process list, the logs or the "
          "inspection snapshots")
finally:
    rig.close()
