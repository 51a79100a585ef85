#!/usr/bin/env python3
"""The login key and the proxy password stay off every command line, against the real server
and a real SOCKS5 proxy (microsocks) with a user and password:

1. The lobby mints the key from the secret file and reads the proxy password from its file; its
   table logs in through the proxy, and neither the table's /proc/PID/cmdline nor the lobby's
   holds the key, the password or the secret.
2. A table started by hand with the whole line on its command line and no pipe logs in as ever.
3. A table started by hand with a pipe it cannot take (another user's line, a writer that never
   closes) ends at once with its message and never connects.
4. A name no account may have is refused by the lobby (exit 2) for a seat and for a key, and by
   the table.

    secrets_e2e.py TABLEGAME LOBBY TIANJIN_SERVER
"""

import os
import re
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from table_rig import TableRig  # noqa: E402

table_game, lobby, server = sys.argv[1:4]
rig = TableRig("tg-e2e-secrets.")
REFUSED = "本游戏需从游戏大厅中启动！"
# A login key is 32 hex digits after whatever names the watched user (docs/protocol.md, 3.1).
KEY = re.compile(rb"[0-9a-f]{32}")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_proxy(user, password):
    port = free_port()
    rig.start(["microsocks", "-i", "127.0.0.1", "-p", str(port), "-u", user, "-P", password],
              stdout=open(rig.path("proxy.log"), "a"), stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return port
        time.sleep(0.1)
    rig.fail("microsocks did not start")


def logins():
    return rig.log("server.err").count("login of")


def table_env(tag):
    env = dict(rig.bus_env(tag), TABLEGAME_HEADLESS="1", QT_QPA_PLATFORM="offscreen")
    env.pop("TABLEGAME_SECRET_FD", None)
    return env


def by_hand(tag, line, pipe_text=None, keep_writer=False, timeout=20):
    """TableGame started with LINE as its command line and, with PIPE_TEXT, a pipe holding it
    (its writer still open with KEEP_WRITER); returns the finished process."""
    env = table_env(tag)
    fds = ()
    writer = None
    if pipe_text is not None:
        r, writer = os.pipe()
        os.write(writer, pipe_text)
        if not keep_writer:
            os.close(writer)
            writer = None
        env["TABLEGAME_SECRET_FD"] = str(r)
        fds = (r,)
    try:
        return subprocess.run([table_game, line], env=env, pass_fds=fds, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        rig.fail(f"the table started by hand ({tag}) still ran after {timeout} s")
    finally:
        for fd in fds:
            os.close(fd)
        if writer is not None:
            os.close(writer)


try:
    port = rig.start_server(server)
    with open(rig.path("secret"), "rb") as f:
        secret = f.read().strip()

    # 1. The lobby's table, through a proxy that wants its user and password.
    password = "pw-" + os.urandom(8).hex()
    proxy = start_proxy("tg", password)
    password_file = rig.path("proxy-password")
    with open(password_file, "w") as f:
        f.write(password + "\n")
    os.chmod(password_file, 0o600)
    lobby_proc = rig.start([lobby, "--client", table_game, "--server", f"127.0.0.1:{port}", "--user", "alice",
                            "--secret-file", rig.path("secret"), "--proxy", f"127.0.0.1:{proxy}",
                            "--proxy-user", "tg", "--proxy-password-file", password_file, "--headless", "--inspect"],
                           stdout=open(rig.path("lobby.out"), "w"), stderr=open(rig.path("lobby.err"), "w"),
                           env=rig.env)
    rig.wait_for_login("alice", timeout=60)
    rig.wait("the table logged in", lambda: (lambda s: s and s["state"]["LoggedIn"])(rig.snapshot(lobby, False)), 30)
    pid = rig.client_pid()
    if not pid:
        rig.fail("the lobby did not say which process the table is")
    argv = rig.command_line(pid)
    if len(argv) != 2:
        rig.fail(f"the table has {len(argv) - 1} arguments, not its one line")
    fields = argv[1].split(b"$")
    if fields[0] != b"alice" or fields[1] != b"" or fields[8] != b"tg" or fields[9] != b"":
        rig.fail("the table's command line is not the line with its key and proxy password emptied")
    for who, words in (("the table", argv), ("the lobby", rig.command_line(lobby_proc.pid))):
        shown = b" ".join(words)
        if password.encode() in shown:
            rig.fail(f"the proxy password stands on {who}'s command line")
        if KEY.search(shown) or secret in shown:
            rig.fail(f"a login key or the secret stands on {who}'s command line")
    print("through microsocks with user and password: logged in; neither the table's nor the lobby's "
          "command line holds the key, the password or the secret")
    rig.stop(lobby_proc)

    # 2. By hand, the whole line on the command line: a lobby window that launches nothing stands by.
    rig.start([lobby, "--headless"], env=rig.bus_env("hand"), stdout=subprocess.DEVNULL,
              stderr=open(rig.path("lobby-hand.err"), "w"))
    rig.wait("the listening lobby", lambda: "listening as" in rig.log("lobby-hand.err"), 15, 0.1)
    hand = rig.start([table_game, f"bob${rig.key('bob')}$127.0.0.1${port}$$0$$$$$$$$$$"], env=table_env("hand"),
                     stdout=subprocess.DEVNULL, stderr=open(rig.path("table-hand.err"), "w"))
    rig.wait_for_login("bob")
    rig.stop(hand)
    print("by hand with the whole line and no pipe: logged in")

    # 3. By hand, with a pipe the table cannot take.
    before = logins()
    shown = f"carol$$127.0.0.1${port}$$0$$$$$$$$$$"
    for what, text, keep_writer, why in (
            ("another user's line", f"mallory${rig.key('mallory')}$127.0.0.1${port}$$0$$$$$$$$$$".encode(), False,
             "does not agree with the command line"),
            ("a writer that never closes", f"carol${rig.key('carol')}$127.0.0.1${port}$$0$$$$$$$$$$".encode(), True,
             "was not closed within")):
        started = time.monotonic()
        done = by_hand("pipe", shown, text, keep_writer)
        err = done.stderr.decode(errors="replace")
        if done.returncode != 1 or why not in err or REFUSED not in err:
            rig.fail(f"{what}: the table ended with {done.returncode} and said {err[-400:]!r}")
        print(f"by hand with {what}: refused in {time.monotonic() - started:.1f} s, exit 1")
    time.sleep(0.5)
    if logins() != before:
        rig.fail("a table that refused its pipe logged in")

    # 4. A name no account may have: invalid CP936 bytes and a valid two-byte CP936 character.
    for name in (b"a\x81\x7f", b"\xb0\xa1"):
        for what, args in (("a seat", [b"--server", f"127.0.0.1:{port}".encode(), b"--user", name,
                                       b"--secret-file", rig.path("secret").encode(), b"--headless"]),
                           ("a key", [b"--mint-key", name, b"--secret-file", rig.path("secret").encode()])):
            done = subprocess.run([lobby.encode(), *args], env=rig.env, capture_output=True, timeout=30)
            if done.returncode != 2 or b"printable ASCII" not in done.stderr or done.stdout:
                rig.fail(f"the lobby took {name!r} for {what}: exit {done.returncode}, {done.stderr[-300:]!r}")
        done = subprocess.run([table_game.encode(), name + f"$k$127.0.0.1${port}$$0$$$$$$$$$$".encode()],
                              env=table_env(f"name-{name.hex()}"), capture_output=True, timeout=30)
        if b"printable ASCII" not in done.stderr or REFUSED.encode() not in done.stderr:
            rig.fail(f"the table took the name {name!r}: {done.stderr[-300:]!r}")
    if logins() != before:
        rig.fail("a name no account may have logged in")
    print("names of no account's spelling: refused by the lobby for a seat and a key (exit 2), and by the table")
    print("PASS")
finally:
    rig.close()
