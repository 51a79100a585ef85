"""The sign-in service and a game server as real processes on one account store: players
register and sign in over HTTPS (the certificate checked against the fingerprint the service
printed), log in to the game server with the key the sign-in returned, and wrong passwords are
refused and held back. Nothing secret may reach the service's log.

    signin_e2e.py TIANJIN_SIGNIN TIANJIN_SERVER
"""

import hashlib
import http.client
import json
import os
import socket
import sqlite3
import ssl
import stat
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from load_frames import PACKET, login_packet, write_secret  # noqa: E402

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def start(argv, err_path):
    """Starts a service and reads its first lines up to "port N": {word: rest}."""
    err = open(err_path, "w")
    p = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=err, text=True)
    lines = {}
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        line = p.stdout.readline()
        if not line:
            break
        word, _, rest = line.strip().partition(" ")
        lines[word] = rest
        if word == "port":
            return p, lines
    p.kill()
    raise SystemExit(f"{argv[0]} did not start: {open(err_path).read()}")


class Client:
    """HTTPS to the service, taking its certificate only when its SHA-256 is the printed one."""

    def __init__(self, port, fingerprint):
        self.port = port
        self.fingerprint = fingerprint.replace(":", "").lower()
        self.context = ssl.create_default_context()
        self.context.check_hostname = False
        self.context.verify_mode = ssl.CERT_NONE  # pinned by fingerprint below instead

    def post(self, path, body):
        conn = http.client.HTTPSConnection("127.0.0.1", self.port, context=self.context, timeout=30)
        try:
            conn.connect()
            der = conn.sock.getpeercert(binary_form=True)
            if hashlib.sha256(der).hexdigest() != self.fingerprint:
                raise SystemExit("the service's certificate is not the one whose fingerprint it printed")
            data = json.dumps(body).encode() if not isinstance(body, bytes) else body
            started = time.monotonic()
            conn.request("POST", path, body=data, headers={"Content-Type": "application/json"})
            r = conn.getresponse()
            text = r.read().decode()
            return r.status, json.loads(text), time.monotonic() - started
        finally:
            conn.close()


def game_login(port, user, key):
    """V3 of the game server's LoginReply (1 accepted, 3 refused), None when it closed first."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(login_packet(user, key))
        buf = b""
        while True:
            while len(buf) >= PACKET:
                f, buf = buf[:PACKET], buf[PACKET:]
                if f[3] == 18:
                    return f[15]
            data = s.recv(65536)
            if not data:
                return None
            buf += data


def main():
    signin_bin, server_bin = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="tg-signin-e2e.") as tmp:
        os.chmod(tmp, 0o700)
        secret = write_secret(os.path.join(tmp, "secret"))
        state = os.path.join(tmp, "state")  # one store for both: accounts.sqlite in it
        server, got = start([server_bin, "--port", "0", "--state-dir", state, "--secret-file", secret,
                             "--fast", "--bots", "3"], os.path.join(tmp, "server.log"))
        game_port = int(got["port"])
        signin, got = start([signin_bin, "--port", "0", "--state-dir", state, "--secret-file", secret,
                             "--game-server", f"127.0.0.1:{game_port}"], os.path.join(tmp, "signin.log"))
        try:
            client = Client(int(got["port"]), got.get("fingerprint", ""))
            check(len(got.get("fingerprint", "").split(":")) == 32, "the service printed a SHA-256 fingerprint")
            key_mode = stat.S_IMODE(os.stat(os.path.join(state, "signin-key.pem")).st_mode)
            check(key_mode == 0o600, f"the certificate's key was made with mode 0600 ({oct(key_mode)})")

            passwords = {"alice": "alice's long password", "bob": "bob's own pass phrase"}
            for name, pw in passwords.items():
                status, body, _ = client.post("/register", {"name": name, "password": pw, "nickname": name.title()})
                check(status == 201, f"{name} registers ({status} {body})")

            status, body, _ = client.post("/signin", {"name": "alice", "password": passwords["alice"]})
            check(status == 200, f"alice signs in ({status})")
            key = body.get("key", "")
            check(body.get("server") == f"127.0.0.1:{game_port}", f"the sign-in names the game server ({body.get('server')})")
            check(body.get("profile", {}).get("nickname") == "Alice", "the sign-in carries the profile")
            check(game_login(game_port, "bob", key) == 3, "alice's key does not log in as bob")
            check(game_login(game_port, "alice", key) == 1, "alice logs in to the game server with the key")

            status, body, _ = client.post("/figures", {"name": "alice", "token": body.get("token", "")})
            check(status == 200 and isinstance(body.get("balance"), int) and body.get("hands_played", -1) >= 0,
                  f"alice reads her figures with the token ({status} {body})")

            status, body, took = client.post("/signin", {"name": "bob", "password": "not bob's password"})
            check(status == 401, f"a wrong password is refused ({status} {body})")
            status, body, _ = client.post("/signin", {"name": "nobody", "password": "not bob's password"})
            check(status == 401, f"an unknown name is refused the same way ({status} {body})")
            # Three more wrong ones answer at once; the sixth in a row from this address waits.
            times = []
            for _ in range(3):
                status, _, took = client.post("/signin", {"name": "bob", "password": "not bob's password"})
                times.append((status, took))
            check(all(s == 401 and t < 0.9 for s, t in times), f"the 3rd to 5th wrong ones answer at once ({times})")
            sixth = []
            waiting = threading.Thread(target=lambda: sixth.append(
                client.post("/signin", {"name": "bob", "password": "not bob's password"})))
            waiting.start()
            time.sleep(0.4)
            # While the sixth one waits, the address is held: even the right password is refused
            # unchecked.
            status, body, _ = client.post("/signin", {"name": "alice", "password": passwords["alice"]})
            check(status == 429 and body.get("retry_after_ms", 0) > 0,
                  f"while held, even the right password is refused unchecked ({status} {body})")
            waiting.join()
            waited = sixth[0][2] if sixth else 0.0
            check(bool(sixth) and sixth[0][0] == 401 and waited >= 0.9,
                  f"the 6th wrong one in a row waits ({waited:.2f} s)")
            status, body, _ = client.post("/signin", {"name": "alice", "password": passwords["alice"]})
            check(status == 200, f"once the hold is over the right password signs in again ({status})")

            db = sqlite3.connect(os.path.join(state, "accounts.sqlite"))
            hashes = dict(db.execute("SELECT name, hash FROM passwords").fetchall())
            db.close()
            check(sorted(hashes) == ["alice", "bob"] and all(h.startswith("$argon2id$") for h in hashes.values()),
                  "the stored passwords are Argon2id strings")
        finally:
            for p in (signin, server):
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        log = open(os.path.join(tmp, "signin.log")).read()
        leaked = [s for s in [*passwords.values(), "not bob's password", key] if s and s in log]
        check(not leaked, f"no password or key in the service's log ({len(leaked)} found)")
        check(signin.returncode == 0, f"the service stops cleanly on SIGTERM ({signin.returncode})")
    if failures:
        print(f"{len(failures)} checks failed", flush=True)
        sys.exit(1)


main()
