#!/usr/bin/env python3
"""The launcher, tablegame, in the build tree (bin/tablegame beside the lobby, the table and the
servers), with HOME and the XDG folders in the test's own folder:

  hands    --headless 2 plays two hands and exits 0, its stdout holding two hand lines from the
           lobby whose balances add up from the new account's 10000 coins; the state folder, the
           secret and the password file are private; no password or secret stands in any
           process's arguments; nothing it started is left. A second run (--headless 1) signs in
           with the same account and password (nothing registered), its hand going on from the
           balance the first left.
  stops    SIGTERM in the middle of a hand ends it (143) with every process it started; SIGKILL
           of the launcher itself still takes its children down with it.
  refuses  bad command lines end with 2 and start nothing; without the game server beside it
           (or in /usr/sbin) it says what to install and ends with 1.

    launcher_e2e.py SCENARIO BUILD_BIN
"""

import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from table_rig import TableRig  # noqa: E402

scenario, bin_dir = sys.argv[1], sys.argv[2]
launcher = os.path.join(bin_dir, "tablegame")
rig = TableRig(f"tg-e2e-launcher-{scenario}.")
USER = "tester"
HAND = re.compile(rf"^hand (\d+): {USER} ([+-]\d+) coins, balance (\d+)$")

home = rig.path("home")
os.makedirs(home, mode=0o700)
env = dict(rig.env, HOME=home, USER=USER, XDG_STATE_HOME=os.path.join(home, "state"),
           XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
           TABLEGAME_QUICK_DISPLAY="50", LANG="C.UTF-8")
for name in ("DISPLAY", "WAYLAND_DISPLAY", "TABLEGAME_SCREENSHOT", "TABLEGAME_LOBBY_SCREENSHOT"):
    env.pop(name, None)
state = os.path.join(home, "state", "tablegame")
config = os.path.join(home, "config", "tablegame")
logs = os.path.join(state, "logs")


def proc_stat(pid):
    """(parent pid, start time, state) of a process, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            text = f.read()
    except OSError:
        return None
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[1]), fields[19], fields[0]


class Family:
    """Every process under the launcher, gathered while it runs, each by its pid and start time
    (so that a pid used again later is not taken for it)."""

    def __init__(self, root_pid):
        self.root = root_pid
        self.seen = {}  # pid -> (start time, name)

    def look(self):
        parents = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                s = proc_stat(int(entry))
                if s:
                    parents.setdefault(s[0], []).append(int(entry))
        todo = [self.root]
        while todo:
            pid = todo.pop()
            for child in parents.get(pid, []):
                s = proc_stat(child)
                if s and child not in self.seen:
                    try:
                        name = os.path.basename(rig.command_line(child)[0].decode(errors="replace"))
                    except (OSError, IndexError):
                        name = "?"
                    self.seen[child] = (s[1], name)
                todo.append(child)
        return self

    def names(self):
        return sorted({name for _, name in self.seen.values()})

    def left(self):
        """The ones still running (not a zombie)."""
        out = []
        for pid, (started, name) in self.seen.items():
            s = proc_stat(pid)
            if s and s[1] == started and s[2] != "Z":
                out.append(f"{name} ({pid})")
        return out

    def command_lines(self):
        lines = []
        for pid in self.seen:
            try:
                lines.append(b" ".join(rig.command_line(pid)))
            except OSError:
                pass
        return lines


def run(args, tag, seconds, until=None):
    """The launcher with ARGS, its stdout and stderr in files TAG.out and TAG.err; its family
    looked at every half second. until(out_text) true: returns while it runs. Returns
    (process, family)."""
    out = open(rig.path(f"{tag}.out"), "w")
    err = open(rig.path(f"{tag}.err"), "w")
    p = subprocess.Popen([launcher, *args], stdout=out, stderr=err, env=env, cwd=home)
    family = Family(p.pid)
    deadline = time.monotonic() + seconds
    while p.poll() is None:
        family.look()
        if until and until(rig.log(f"{tag}.out")):
            return p, family
        if time.monotonic() > deadline:
            p.kill()
            rig.fail(f"tablegame {' '.join(args)} did not end within {seconds} s",
                     logs=(f"{tag}.out", f"{tag}.err"))
        time.sleep(0.5)
    return p, family


def logs_of(*names):
    return [os.path.join(logs, n) for n in names]


def fail_with_logs(why, tag):
    for name in ("play-lobby.log", "play-server.log", "play-signin.log"):
        path = os.path.join(logs, name)
        if os.path.exists(path):
            shutil.copyfile(path, rig.path(name))
    rig.fail(why, logs=(f"{tag}.out", f"{tag}.err", "play-lobby.log", "play-server.log", "play-signin.log"))


def gone(family, tag, within=15):
    deadline = time.monotonic() + within
    while family.left() and time.monotonic() < deadline:
        time.sleep(0.2)
    if family.left():
        fail_with_logs(f"left running after the launcher ended: {family.left()}", tag)


def mode_of(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def hands():
    p, family = run(["--headless", "2"], "first", 600)
    said = rig.log("first.out")
    if p.returncode != 0:
        fail_with_logs(f"--headless 2 ended with {p.returncode}", "first")
    lines = [m for m in (HAND.match(l) for l in said.splitlines()) if m]
    if len(lines) != 2 or len([l for l in said.splitlines() if l.startswith("hand ")]) != 2:
        fail_with_logs(f"not two hand lines of {USER}:\n{said}", "first")
    balance = 10000
    for m in lines:
        balance += int(m.group(2))
        if int(m.group(3)) != balance:
            fail_with_logs(f"the balances do not add up from 10000: {[m.group(0) for m in lines]}", "first")
    for wanted in ("tianjin-server", "tianjin-signin", "lobby", "TableGame"):
        if wanted not in family.names():
            fail_with_logs(f"no {wanted} among what it started: {family.names()}", "first")
    gone(family, "first")
    # Private: the state folder, the secret, the password.
    modes = {state: 0o700, os.path.join(state, "secret"): 0o600, os.path.join(config, "password"): 0o600,
             config: 0o700}
    for path, want in modes.items():
        if not os.path.exists(path) or mode_of(path) != want:
            fail_with_logs(f"{path}: mode {oct(mode_of(path)) if os.path.exists(path) else 'missing'}, "
                           f"not {oct(want)}", "first")
    password = open(os.path.join(config, "password")).read().strip()
    secret = open(os.path.join(state, "secret")).read().strip()
    if len(password) < 16 or len(secret) < 32:
        rig.fail(f"a password of {len(password)} and a secret of {len(secret)} characters")
    for line in family.command_lines():
        if password.encode() in line or secret.encode() in line:
            rig.fail(f"a secret in the process list: {line[:60]!r}...")
    for path in logs_of("play-lobby.log", "play-server.log", "play-signin.log") + [rig.path("first.out"),
                                                                                   rig.path("first.err")]:
        text = open(path, encoding="utf-8", errors="replace").read()
        if password in text or secret in text:
            rig.fail(f"a secret in {path}")
    registered = open(logs_of("play-signin.log")[0], encoding="utf-8", errors="replace").read()
    if f"registered {USER} " not in registered:
        fail_with_logs("the first run registered no account", "first")

    # The second run: the same account and password, nothing registered.
    before = os.stat(os.path.join(config, "password"))
    p, family = run(["--headless", "1"], "second", 400)
    said = rig.log("second.out")
    if p.returncode != 0:
        fail_with_logs(f"the second run ended with {p.returncode}", "second")
    again = [m for m in (HAND.match(l) for l in said.splitlines()) if m]
    if len(again) != 1 or int(again[0].group(3)) != balance + int(again[0].group(2)):
        fail_with_logs(f"the second run's hand does not go on from balance {balance}:\n{said}", "second")
    after = os.stat(os.path.join(config, "password"))
    if open(os.path.join(config, "password")).read().strip() != password or after.st_mtime_ns != before.st_mtime_ns:
        rig.fail("the second run made a new password")
    signin_log = open(logs_of("play-signin.log")[0], encoding="utf-8", errors="replace").read()
    if "registered" in signin_log or f"signed in {USER} " not in signin_log:
        fail_with_logs("the second run did not sign in with the account made before (or registered again)", "second")
    gone(family, "second")
    print(f"two hands ({', '.join(m.group(0) for m in lines)}), exit 0, nothing left, secrets private; "
          f"the second run signed in again and played on: {again[0].group(0)}")


def logged_in(_out):
    path = os.path.join(logs, "play-lobby.out")
    return os.path.exists(path) and f"logged in {USER}" in open(path, encoding="utf-8", errors="replace").read()


def stops():
    # SIGTERM in the middle of the first hand: six seconds after the table's login was taken (a
    # hand takes half a minute and more), before any hand line.
    p, family = run(["--headless", "5"], "term", 300, until=logged_in)
    if p.poll() is not None:
        fail_with_logs(f"the launcher ended ({p.returncode}) before it was stopped", "term")
    time.sleep(6)
    family.look()
    if "hand " in rig.log("term.out"):
        fail_with_logs("a hand ended within six seconds of the login: the stop was not mid-hand", "term")
    for wanted in ("tianjin-server", "tianjin-signin", "lobby", "TableGame"):
        if wanted not in family.names():
            fail_with_logs(f"no {wanted} among what it started: {family.names()}", "term")
    p.send_signal(signal.SIGTERM)
    try:
        code = p.wait(timeout=30)
    except subprocess.TimeoutExpired:
        p.kill()
        fail_with_logs("SIGTERM did not end the launcher within 30 s", "term")
    if code != 143:
        fail_with_logs(f"after SIGTERM the launcher ended with {code}, not 143", "term")
    gone(family, "term", within=5)
    stopped = family.names()

    # SIGKILL leaves it no time to stop anything: its children end with it all the same.
    os.remove(os.path.join(logs, "play-lobby.out"))
    p, family = run(["--headless", "5"], "kill", 300, until=logged_in)
    if p.poll() is not None:
        fail_with_logs(f"the launcher ended ({p.returncode}) before it was killed", "kill")
    family.look()
    p.kill()
    p.wait()
    gone(family, "kill", within=20)
    print(f"SIGTERM mid-hand: exit 143, all it started ({', '.join(stopped)}) gone; SIGKILL: its "
          f"{len(family.seen)} processes went with it")


def refuses():
    # (arguments, the words it says)
    lines = [
        (["--headless", "0"], "HANDS must be a number"),
        (["--headless", "many"], "HANDS must be a number"),
        (["--second-user", "#bot"], "second user's name"),
        (["--second-user"], "needs a name"),
        (["--servers", "3"], "--servers needs --store"),
        (["--servers", "10", "--store", "postgresql://tg@/db"], "--servers takes a number"),
        (["--store", "sqlite:///x"], "--store takes a postgresql"),
        (["--servers", "2", "--store", "postgresql://tg@/db", "--watch"], "does not go with"),
        (["--proxy-user", "tg"], "need --proxy"),
        (["--proxy-password-file", rig.path("no-such-file"), "--proxy", "h:1"], "cannot read"),
        (["nohost"], "not HOST:PORT"),
        (["host:99999"], "not 1..65535"),
        (["host:1", "host:2"], "not HOST:PORT"),
        (["host:1", "--headless"], "only --props and --proxy"),
        (["--bogus"], "unknown option"),
    ]
    for args, words in lines:
        p, family = run(args, "bad", 30)
        said = rig.log("bad.err")
        if p.returncode != 2 or words not in said:
            rig.fail(f"tablegame {args}: exit {p.returncode}, saying {said!r}; wanted 2 and {words!r}")
        if family.seen:
            rig.fail(f"tablegame {args} started {family.names()}")
        if os.path.exists(state):
            rig.fail(f"tablegame {args} made the state folder")
    version = subprocess.run([launcher, "--version"], capture_output=True, text=True, env=env)
    if version.returncode != 0 or not re.fullmatch(r"tablegame \d+\.\d+\.\d+\n", version.stdout):
        rig.fail(f"--version: {version.returncode} {version.stdout!r}")

    # A copy of the launcher with the lobby and the table but no game server anywhere.
    if os.path.exists("/usr/sbin/tianjin-server"):
        print("the tianjin-server package is installed here: the missing-server case is not run")
    else:
        alone = rig.path("alone")
        os.makedirs(alone)
        shutil.copy(launcher, alone)
        for program in ("lobby", "TableGame"):
            os.symlink(os.path.join(bin_dir, program), os.path.join(alone, program))
        out = subprocess.run([os.path.join(alone, "tablegame"), "--headless", "1"], capture_output=True,
                             text=True, env=env, timeout=30)
        if out.returncode != 1 or "are not installed" not in out.stderr or "apt install tianjin-server" not in out.stderr:
            rig.fail(f"without the servers: exit {out.returncode}, saying {out.stderr!r}")
        if os.path.exists(state):
            rig.fail("without the servers it still made the state folder")
    print(f"{len(lines)} bad command lines refused with 2, nothing started; without the servers: what to install")


try:
    {"hands": hands, "stops": stops, "refuses": refuses}[scenario]()
finally:
    rig.close()
