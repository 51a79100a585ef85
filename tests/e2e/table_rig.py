"""The pieces every whole-process run of the table needs: a private bus directory, the game
server with a fresh secret, the lobby launching the real client, inspection snapshots, and
ending every process started, whatever happens."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from load_frames import write_secret


class TableRig:
    def __init__(self, prefix):
        self.work = tempfile.mkdtemp(prefix=prefix)
        bus = os.path.join(self.work, "bus")
        os.makedirs(bus, mode=0o700)
        # A configuration folder of the run's own: the table keeps its settings there
        # (table.ini), so no run sees another's, nor the user's.
        config = os.path.join(self.work, "config")
        os.makedirs(config, mode=0o700)
        self.env = dict(os.environ, TABLEGAME_RUNTIME_DIR=bus, TABLEGAME_INSPECT="1",
                        XDG_CONFIG_HOME=config)
        self.env.pop("XDG_RUNTIME_DIR", None)
        self.procs = []
        self.server = None

    def path(self, name):
        return os.path.join(self.work, name)

    def fail(self, why, logs=("server.err", "peer.err", "lobby.out", "lobby.err")):
        print("FAIL:", why, file=sys.stderr)
        for name in logs:
            if os.path.exists(self.path(name)):
                print("-----", name, file=sys.stderr)
                print(open(self.path(name), encoding="utf-8", errors="replace").read()[-6000:], file=sys.stderr)
        sys.exit(1)

    def start(self, args, **kwargs):
        proc = subprocess.Popen(args, **kwargs)
        self.procs.append(proc)
        return proc

    def stop(self, proc):
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            proc.kill()
        if proc in self.procs:
            self.procs.remove(proc)

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in reversed(self.procs):
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(self.work, ignore_errors=True)

    def start_server(self, server, *options):
        """The game server on a free loopback port; returns the port."""
        secret_file = write_secret(self.path("secret"))
        self.server = server
        os.makedirs(self.path("state"), mode=0o700)
        srv = self.start([server, "--port", "0", "--state-dir", self.path("state"), "--secret-file", secret_file,
                          *options], stdout=subprocess.PIPE, stderr=open(self.path("server.err"), "w"), text=True)
        return srv.stdout.readline().split()[1]

    def key(self, user, lobby=None):
        """A fresh login key for user, minted by the lobby (beside the server unless given)
        with the server's secret: keys expire, so each table gets one made just then."""
        lobby = lobby or os.path.join(os.path.dirname(self.server), "lobby")
        if not os.path.exists(self.path("secret")):  # a rig with no server of its own
            write_secret(self.path("secret"))
        out = subprocess.run([lobby, "--mint-key", user, "--secret-file", self.path("secret")],
                             capture_output=True, text=True, timeout=30)
        if out.returncode != 0 or len(out.stdout.split()) != 1:
            self.fail(f"lobby --mint-key {user} failed ({out.returncode}): {out.stderr.strip()}")
        return out.stdout.strip()

    def start_table(self, lobby, table_game, port, user, key, *extra, **env):
        """The lobby launching the real client offscreen, inspection on; extra lobby options
        (a proxy) go after the usual ones."""
        return self.start([lobby, "--client", table_game, "--server", f"127.0.0.1:{port}", "--user", user,
                           "--key", key, "--headless", "--inspect", *extra],
                          stdout=open(self.path("lobby.out"), "w"), stderr=open(self.path("lobby.err"), "w"),
                          env=dict(self.env, **env))

    def snapshot(self, lobby, required=True, tag=None):
        """The inspection snapshot of the first table, or of the table tagged TAG."""
        path = self.path("snap.json" if tag is None else f"snap-{tag}.json")
        if os.path.exists(path):
            os.remove(path)
        subprocess.run([lobby, "--inspect-window", "jjbxj", path], env=self.env if tag is None else self.bus_env(tag),
                       check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if os.path.exists(path):
                with open(path, encoding="utf-8") as f:
                    return json.load(f)
            time.sleep(0.1)
        if required:
            self.fail("no inspection snapshot" if tag is None else f"no inspection snapshot of table {tag}",
                      logs=("server.err", "lobby.err") + (() if tag is None else (f"lobby-{tag}.out", f"lobby-{tag}.err")))
        return None

    def click(self, lobby, snap, name, index=None, form="MainForm", kind="click", dy=None, tag=None):
        """A move and a click (or KIND) through the test hook on the centre of a control of a
        snapshot (DY pixels from its top instead, for a row of a list)."""
        f = next(f for f in snap["forms"] if f["name"] == form)
        by_key = {(c["name"] if c["index"] is None else f'{c["name"]}({c["index"]})'): c for c in f["controls"]}
        c = next(c for c in f["controls"] if c["name"] == name and c["index"] == index)
        x, y = c["left"] + c["width"] / 2, c["top"] + (c["height"] / 2 if dy is None else dy)
        while c["parent"]:
            c = by_key[c["parent"]]
            x, y = x + c["left"], y + c["top"]
        env = self.env if tag is None else self.bus_env(tag)
        for action in ("move", kind):
            subprocess.run([lobby, "--line", "jjbxj", f"input {form} {action} {int(x)} {int(y)}"], env=env,
                           check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)

    def wait(self, what, predicate, seconds=30, step=0.5):
        """predicate's first true value within SECONDS; fails naming WHAT otherwise."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            value = predicate()
            if value:
                return value
            time.sleep(step)
        self.fail(f"timed out waiting for {what}")

    def log(self, name):
        path = self.path(name)
        return open(path, encoding="utf-8", errors="replace").read() if os.path.exists(path) else ""

    def client_pid(self, tag=None):
        """The table client's process id, as the lobby (of the table tagged TAG) reported
        starting it."""
        name = "lobby" if tag is None else f"lobby-{tag}"
        found = re.search(r"started .*\(pid (\d+)\)", self.log(f"{name}.out") + self.log(f"{name}.err"))
        return int(found.group(1)) if found else None

    def command_line(self, pid):
        """The arguments of process PID as everybody on the machine can read them, as bytes."""
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().rstrip(b"\0").split(b"\0")

    def any_ended(self):
        return any(p.poll() is not None for p in self.procs)

    # More tables on this machine (two people at one table of a server started with --bots 2):
    # each lobby and its table need a bus directory of their own, since the bus holds the
    # single-instance lock and the window title "jjbxj" must be unique on it. The first table
    # keeps self.env and the plain names; another gets a tag ("2") for its bus and files.

    def bus_env(self, tag):
        """The environment of the table tagged TAG: self.env with a bus directory of its own."""
        bus = self.path("bus-" + tag)
        os.makedirs(bus, mode=0o700, exist_ok=True)
        return dict(self.env, TABLEGAME_RUNTIME_DIR=bus)

    def start_table_on(self, tag, lobby, table_game, port, user, key, *extra, **env):
        """start_table on the bus of bus_env(TAG); the lobby's output goes to lobby-TAG.out and
        lobby-TAG.err."""
        return self.start([lobby, "--client", table_game, "--server", f"127.0.0.1:{port}", "--user", user,
                           "--key", key, "--headless", "--inspect", *extra],
                          stdout=open(self.path(f"lobby-{tag}.out"), "w"),
                          stderr=open(self.path(f"lobby-{tag}.err"), "w"),
                          env=dict(self.bus_env(tag), **env))

    def snapshot_on(self, tag, lobby, required=True):
        """The inspection snapshot of the table tagged TAG."""
        return self.snapshot(lobby, required, tag)

    def wait_for_login(self, user, timeout=30):
        """The (table, seat) the server gave USER, from its log; fails after TIMEOUT seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = re.search(r"login of " + re.escape(user) + r" at table (\d+) seat (-?\d+)", self.log("server.err"))
            if found:
                return int(found.group(1)), int(found.group(2))
            time.sleep(0.1)
        self.fail(f"{user} did not log in")


def control(snap, name, index=None):
    for c in snap["forms"][0]["controls"]:
        if c["name"] == name and c["index"] == index:
            return c
    return None
