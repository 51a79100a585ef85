"""A PostgreSQL of a test's own: initdb in a temporary folder, a Unix socket in that folder (no
TCP port), password authentication with a password file, stopped and removed at the end.

    with LocalPostgres() as pg:
        pg.url            postgresql://tg@/tianjin?host=/tmp/...   (no password in it)
        pg.password_file  its first line is the password
        pg.sql("SELECT 1")  -> list of rows (tuples of strings)

scripts/temp-postgres starts and stops it. PostgreSQL refuses to run as root: as root, the
folder is given to `nobody` and the server's commands run under `runuser -u nobody`."""

import os
import shutil
import subprocess
import tempfile

# scripts/temp-postgres does the work: initdb, the password file, the socket, start and stop.
_SCRIPT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                                        "temp-postgres"))
_NO_POSTGRES = 3  # its exit status when no PostgreSQL is installed


class LocalPostgres:
    def __init__(self, database="tianjin", user="tg"):
        self.database, self.user = database, user
        self.dir = tempfile.mkdtemp(prefix="tg-pg.")
        self.url = self.password_file = self.password = None
        self.host = self.dir

    def start(self):
        # Should this process die without stop() (a crash, a time-out's kill), the guard, in a
        # session of its own, sees its stdin close and stops the cluster and removes the folder.
        self._guard = subprocess.Popen(
            ["sh", "-c", 'cat >/dev/null; "$@" >/dev/null 2>&1', "pg-guard", _SCRIPT, "stop", self.dir,
             "--immediate"],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True, cwd="/")
        run = subprocess.run([_SCRIPT, "start", self.dir, "--user", self.user, "--database", self.database,
                              "-c", "max_connections=200", "-c", "fsync=on"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if run.returncode == _NO_POSTGRES:
            raise RuntimeError("no PostgreSQL server binaries (initdb) found; install postgresql")
        run.check_returncode()
        facts = dict(line.split(" ", 1) for line in run.stdout.splitlines() if " " in line)
        self.url, self.password_file, self.host = facts["url"], facts["password-file"], facts["socket-dir"]
        with open(self.password_file) as f:
            self.password = f.readline().strip()
        return self

    def sql(self, statement, database=None):
        env = dict(os.environ, PGPASSWORD=self.password)
        out = subprocess.run(["psql", "-X", "-q", "-A", "-t", "-F", "\t", "-h", self.host, "-U", self.user,
                              "-d", database or self.database, "-v", "ON_ERROR_STOP=1", "-c", statement],
                             env=env, check=True, capture_output=True, text=True).stdout
        return [tuple(line.split("\t")) for line in out.splitlines() if line]

    def stop(self):
        guard, self._guard = getattr(self, "_guard", None), None
        if guard:
            guard.kill()
            guard.wait()
            guard.stdin.close()
        subprocess.run([_SCRIPT, "stop", self.dir], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        try:
            return self.start()
        except Exception:
            self.stop()
            raise

    def __exit__(self, *exc):
        self.stop()
