#!/usr/bin/env python3
"""The Debian packages as an installed copy: unpacked into a fresh root of the test's own, their
fields and files looked at, then the installed launcher, tablegame, run from there as an
unprivileged user (nobody, when the test runs as root) whose HOME and XDG folders are in the
test's folder, headless: it starts the installed game server with its bots and the sign-in
service, makes the user's account and signs the installed lobby in, whose table plays the hands.

- The control fields: each package's name, version and dependencies (libraries, adduser; never
  a -dev package); the files where an installed copy keeps them.
- Every program prints the project's version with --version.
- The table finds its files in the unpacked root's share and library folders (its log says so),
  plays its sounds from there (through a PulseAudio daemon of the test's own with a null sink,
  when PulseAudio is installed: no sound file is refused), and loads the props component the
  props-demo package puts in its library folder.
- After two hands (the launcher's hand lines) the record boards show both, the records file in
  the user's XDG data folder holds them, and after the third the launcher ends by itself with 0,
  leaving none of its processes behind.
- Nothing is written inside the unpacked root: its file list is the same before and after.

    package_e2e.py DEB_DIR VERSION [ARTIFACT_DIR]"""

import glob
import hashlib
import json
import os
import pwd
import re
import shutil
import subprocess
import sys
import time

from table_rig import TableRig

deb_dir, version = sys.argv[1], sys.argv[2]
artifacts = sys.argv[3] if len(sys.argv) > 3 else None
PACKAGES = ("tablegame", "tianjin-server", "tablegame-props-demo")
USER = "alice"
HAND_LINE = re.compile(rf"^hand (\d+): {USER} [+-]\d+ coins( \(props bonus [+-]\d+\))?, balance \d+$", re.M)
HANDS = 2

debs = {}
for package in PACKAGES:
    found = sorted(glob.glob(os.path.join(deb_dir, f"{package}_{version}-*.deb")))
    if not found:
        print(f"FAIL: no {package} {version} package in {deb_dir} (scripts/package makes them)", file=sys.stderr)
        sys.exit(1)
    debs[package] = found[-1]

rig = TableRig("tg-e2e-package.")
os.chmod(rig.work, 0o755)  # the unprivileged user walks into the root below it
root = rig.path("root")
os.makedirs(root)


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True, check=True).stdout.strip()


def contents(deb):
    out = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True, check=True).stdout
    # mode, owner, size, date, time, then the name (which may hold blanks)
    return {line.split(None, 5)[5].lstrip(".") for line in out.splitlines() if not line.startswith("d")}


def tree_listing(top):
    """Every path under top with its kind, mode, owner, size and, for a file, its bytes' hash."""
    listing = {}
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            digest = ""
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            listing[os.path.relpath(path, top)] = (st.st_mode, st.st_uid, st.st_size, digest)
    return listing


multiarch = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], capture_output=True, text=True).stdout.strip() \
    or "x86_64-linux-gnu"
data = f"/usr/share/tablegame"
lib = f"/usr/lib/{multiarch}/tablegame"
EXPECTED_FILES = {
    "tablegame": ["/usr/games/tablegame", "/usr/games/TableGame", "/usr/games/lobby", f"{lib}/tablegame-sound.so", f"{data}/rules.html",
                  f"{data}/chat.txt", f"{data}/music/majiang.wav", f"{data}/tianjin/v27101309.wav",
                  "/usr/share/applications/tablegame.desktop", "/usr/share/metainfo/tablegame.metainfo.xml",
                  "/usr/share/man/man6/tablegame.6.gz", "/usr/share/man/man6/TableGame.6.gz",
                  "/usr/share/man/man6/lobby.6.gz",
                  "/usr/share/doc/tablegame/copyright", "/usr/share/doc/tablegame/changelog.Debian.gz"]
                 + [f"/usr/share/icons/hicolor/{n}x{n}/apps/tablegame.png" for n in (16, 22, 24, 32, 48, 64, 128, 256)],
    "tianjin-server": ["/usr/sbin/tianjin-server", "/usr/sbin/tianjin-signin",
                       "/usr/lib/systemd/system/tianjin-server.service",
                       "/usr/lib/systemd/system/tianjin-signin.service",
                       "/usr/share/man/man8/tianjin-server.8.gz", "/usr/share/man/man8/tianjin-signin.8.gz",
                       "/usr/share/doc/tianjin-server/copyright"],
    "tablegame-props-demo": [f"{lib}/plugin/tools/PropDll.so", "/usr/share/doc/tablegame-props-demo/copyright"],
}
EXPECTED_DEPENDS = {  # one library each package's programs link, as dpkg-shlibdeps names it
    "tablegame": ("libqt6widgets6", "libqt6multimedia6"),
    "tianjin-server": ("libsqlite3-0", "libsodium23", "adduser"),
    "tablegame-props-demo": ("libc6",),
}

try:
    # 1. The packages' fields and files.
    for package, deb in debs.items():
        if field(deb, "Package") != package or not field(deb, "Version").startswith(version + "-"):
            rig.fail(f"{deb}: Package {field(deb, 'Package')}, Version {field(deb, 'Version')}")
        depends = field(deb, "Depends")
        wanted = EXPECTED_DEPENDS[package]
        if any(w not in depends for w in wanted) or "-dev" in depends:
            rig.fail(f"{package} depends on: {depends!r}; wanted {wanted}, nothing -dev")
        shipped = contents(deb)
        missing = [p for p in EXPECTED_FILES[package] if p not in shipped]
        if missing:
            rig.fail(f"{package} lacks {missing}")
    for package, deb in debs.items():
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    # The maintainer scripts are dpkg's to run; here the server's state is made as postinst makes it.
    before = tree_listing(root)

    for program in ("usr/games/tablegame", "usr/games/TableGame", "usr/games/lobby", "usr/sbin/tianjin-server",
                    "usr/sbin/tianjin-signin"):
        out = subprocess.run([os.path.join(root, program), "--version"], capture_output=True, text=True, timeout=30,
                             env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        want = f"{os.path.basename(program)} {version}"
        if out.returncode != 0 or out.stdout.strip() != want:
            rig.fail(f"{program} --version: {out.returncode} {out.stdout.strip()!r}, not {want!r}")

    # 2. The user the launcher runs as.
    launcher = os.path.join(root, "usr/games/tablegame")
    lobby = os.path.join(root, "usr/games/lobby")
    as_user = []
    if os.geteuid() == 0:
        nobody = pwd.getpwnam("nobody")
        uid, gid = nobody.pw_uid, nobody.pw_gid
        as_user = ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", "--"]
    else:
        uid, gid = os.getuid(), os.getgid()
    home = rig.path("home")
    data_home = os.path.join(home, "data")
    bus = os.path.join(home, "bus")
    for folder in (home, bus):
        os.makedirs(folder, mode=0o700, exist_ok=True)
        os.chown(folder, uid, gid)
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700)
    os.chown(runtime, uid, gid)
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_DATA_HOME": data_home, "XDG_CONFIG_HOME": home + "/config",
           "XDG_CACHE_HOME": home + "/cache", "XDG_STATE_HOME": home + "/state", "XDG_RUNTIME_DIR": runtime,
           "TABLEGAME_RUNTIME_DIR": bus, "TABLEGAME_INSPECT": "1", "TABLEGAME_QUICK_DISPLAY": "50",
           "LANG": "C.UTF-8", "USER": USER,
           # The installed server at a quick pace, after the launcher's own options.
           "TABLEGAME_SERVER_OPTIONS": "--pace-ms 10 --send-gap-ms 6 --pause-percent 10 --turn-seconds 1 "
                                       "--claim-seconds 1 --timeout-limit 1"}
    launcher_logs = os.path.join(home, "state", "tablegame", "logs")

    pulse = shutil.which("pulseaudio") and shutil.which("pactl")
    if pulse:
        pulse_dir = os.path.join(home, "pulse")
        os.makedirs(pulse_dir, mode=0o700)
        os.chown(pulse_dir, uid, gid)
        pulse_env = dict(env, PULSE_RUNTIME_PATH=pulse_dir, XDG_RUNTIME_DIR=pulse_dir)
        rig.start(as_user + ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                             "--log-level=error", "-L",
                             f"module-native-protocol-unix auth-anonymous=1 socket={pulse_dir}/native",
                             "-L", "module-null-sink sink_name=tgnull"],
                  env=pulse_env, stdout=subprocess.DEVNULL, stderr=open(rig.path("pulse.err"), "w"))
        env["PULSE_SERVER"] = f"unix:{pulse_dir}/native"
        rig.wait("the audio server", lambda: subprocess.run(["pactl", "info"], env=env, capture_output=True,
                                                            timeout=10).returncode == 0, 15, step=0.2)

    def snapshot():
        """The table's inspection snapshot, asked for by the installed lobby as the table's user."""
        path = os.path.join(home, "snap.json")
        if os.path.exists(path):
            os.remove(path)
        subprocess.run(as_user + [lobby, "--inspect-window", "jjbxj", path], env=env, check=False, timeout=10,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if os.path.exists(path):
                time.sleep(0.1)
                with open(path, encoding="utf-8") as f:
                    return json.load(f)
            time.sleep(0.1)
        return None

    # The launcher plays one hand more than is looked at, so that the table is still there to be
    # asked about the first two.
    launched = rig.start(as_user + [launcher, "--headless", str(HANDS + 1), "--props"],
                         stdout=open(rig.path("launcher.out"), "w"), stderr=open(rig.path("launcher.err"), "w"),
                         env=env, cwd=home)

    def lobby_log():
        path = os.path.join(launcher_logs, "play-lobby.log")
        return open(path, encoding="utf-8", errors="replace").read() if os.path.exists(path) else ""

    def launcher_fail(why):
        with open(rig.path("lobby.err"), "w", encoding="utf-8") as f:
            f.write(lobby_log())
        rig.fail(why, logs=("launcher.out", "launcher.err", "lobby.err"))

    # 3. Two hands, then the boards and the records file.
    def finished():
        return HAND_LINE.findall(rig.log("launcher.out"))

    deadline = time.monotonic() + 150
    while len(finished()) < HANDS:
        if time.monotonic() > deadline:
            launcher_fail(f"timed out waiting for {HANDS} hands")
        if rig.any_ended():
            launcher_fail("a process ended during the hands")
        time.sleep(1)
    snap = rig.wait("the record boards with both hands",
                    lambda: (lambda s: s if s and len(s["lists"].get("Hero.Num", [])) >= HANDS else None)(
                        snapshot()), seconds=60)
    records = os.path.join(data_home, "tablegame", "info.kx")
    if not os.path.isfile(records):
        launcher_fail(f"no records file at {records}")
    text = open(records, encoding="utf-8", errors="replace").read()
    for k in range(1, HANDS + 1):
        if f"[juNum:{k}]" not in text:
            rig.fail(f"the records file lacks hand {k}: {text[:400]!r}")
    owner = os.stat(records).st_uid
    if owner != uid:
        rig.fail(f"the records file belongs to uid {owner}, not the table's user {uid}")

    log = lobby_log()
    said = f"TableGame: the table's files in {root}{data} and {root}{lib}, the records and own phrases in " \
           f"{data_home}/tablegame"
    if said not in log:
        rig.fail(f"the table did not say: {said}")
    audio = snap["state"].get("Audio") or snap["state"]
    last = audio.get("LastSoundFile", "")
    if not last.startswith(root + data + "/") or not os.path.isfile(last):
        rig.fail(f"the last sound the table played is {last!r}, not a file under {root}{data}")
    if pulse:
        refused = [line for line in log.splitlines() if line.startswith("TableGame: sound ")]
        if refused or "no audio output" in log or not audio.get("SoundOn"):
            rig.fail(f"the sounds did not play: {refused[:3]}, SoundOn {audio.get('SoundOn')}")
    props = snap["state"]["Props"]
    if props["State"] == -1 or "no props component" in log or "is refused" in log:
        rig.fail(f"the installed props component did not start: {props}")

    if artifacts:
        os.makedirs(artifacts, exist_ok=True)
        with open(os.path.join(artifacts, "package_e2e_table.log"), "w", encoding="utf-8") as f:
            f.write(log)

    # 4. The last hand, and the launcher's end: 0, every process it started gone with it.
    try:
        code = launched.wait(timeout=150)
    except subprocess.TimeoutExpired:
        launcher_fail(f"the launcher did not end after hand {HANDS + 1}")
    if code != 0 or len(finished()) != HANDS + 1:
        launcher_fail(f"the launcher ended with {code} after {len(finished())} hand lines, not 0 after {HANDS + 1}")
    left = subprocess.run(["pgrep", "-a", "-f", root], capture_output=True, text=True).stdout.strip()
    if left:
        launcher_fail(f"left running after the launcher ended: {left}")

    # 5. Nothing was written inside the root.
    for proc in list(reversed(rig.procs)):
        rig.stop(proc)
    after = tree_listing(root)
    changed = sorted(set(before) ^ set(after)) + sorted(p for p in before if p in after and before[p] != after[p])
    if changed:
        rig.fail(f"the run changed the installed root: {changed[:10]}")
    print(f"packages {', '.join(os.path.basename(d) for d in debs.values())}: fields and files as they should be; "
          f"{HANDS} hands played by the installed launcher's table as uid {uid}, both on the boards and in "
          f"{records}, then one more and its end with 0, nothing left; "
          f"sounds {'played through the audio server' if pulse else 'found'} from {last}; the props component "
          f"started (state {props['State']}); the root unchanged")
finally:
    rig.close()
