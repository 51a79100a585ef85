"""A PostgreSQL of a test's own: initdb in a temporary folder, a Unix socket in that folder (no
TCP port), password authentication with a password file, stopped and removed at the end.

    with LocalPostgres() as pg:
        pg.url            postgresql://tg@/tianjin?host=/tmp/...   (no password in it)
        pg.password_file  its first line is the password
        pg.sql("SELECT 1")  -> list of rows (tuples of strings)

PostgreSQL refuses to run as root: as root, the folder is given to `nobody` and the server's
commands run under `runuser -u nobody`."""

import glob
import os
import shutil
import subprocess
import tempfile


def _bin_dir():
    for d in sorted(glob.glob("/usr/lib/postgresql/*/bin"), reverse=True):
        if os.path.exists(os.path.join(d, "initdb")):
            return d
    found = shutil.which("initdb")
    if found:
        return os.path.dirname(found)
    raise RuntimeError("no PostgreSQL server binaries (initdb) found; install postgresql")


class LocalPostgres:
    def __init__(self, database="tianjin", user="tg"):
        self.database, self.user = database, user
        self.bin = _bin_dir()
        self.dir = tempfile.mkdtemp(prefix="tg-pg.")
        self.data = os.path.join(self.dir, "data")
        self.password = os.urandom(12).hex()
        self.password_file = os.path.join(self.dir, "password")
        self._as = []
        with open(self.password_file, "w") as f:
            f.write(self.password + "\n")
        if os.geteuid() == 0:
            shutil.chown(self.dir, "nobody")
            shutil.chown(self.password_file, "nobody")
            self._as = ["runuser", "-u", "nobody", "--"]
        os.chmod(self.password_file, 0o600)
        self.url = f"postgresql://{self.user}@/{self.database}?host={self.dir}"
        self.started = False

    def _run(self, *args):
        subprocess.run(self._as + list(args), check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, cwd=self.dir)

    def start(self):
        self._run(os.path.join(self.bin, "initdb"), "-D", self.data, "-U", self.user,
                  "--pwfile", self.password_file, "-A", "scram-sha-256", "-E", "UTF8", "--no-locale")
        self._run(os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-o",
                  f"-k {self.dir} -h '' -c max_connections=200 -c fsync=on",
                  "-l", os.path.join(self.dir, "log"), "-w", "start")
        self.started = True
        # Should this process die without stop() (a crash, a time-out's kill), the guard, in a
        # session of its own, sees its stdin close and stops the cluster and removes the folder.
        self._guard = subprocess.Popen(
            ["sh", "-c", 'cat >/dev/null; dir=$1; shift; "$@" >/dev/null 2>&1; rm -rf "$dir"', "pg-guard",
             self.dir] + self._as + [os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-m", "immediate",
                                     "-w", "stop"],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True, cwd="/")
        self.sql(f"CREATE DATABASE {self.database}", database="postgres")
        return self

    def sql(self, statement, database=None):
        env = dict(os.environ, PGPASSWORD=self.password)
        out = subprocess.run(["psql", "-X", "-q", "-A", "-t", "-F", "\t", "-h", self.dir, "-U", self.user,
                              "-d", database or self.database, "-v", "ON_ERROR_STOP=1", "-c", statement],
                             env=env, check=True, capture_output=True, text=True).stdout
        return [tuple(line.split("\t")) for line in out.splitlines() if line]

    def stop(self):
        guard, self._guard = getattr(self, "_guard", None), None
        if guard:
            guard.kill()
            guard.wait()
            guard.stdin.close()
        if self.started:
            subprocess.run(self._as + [os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-m", "fast",
                                       "-w", "stop"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           cwd=self.dir)
            self.started = False
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        try:
            return self.start()
        except Exception:
            self.stop()
            raise

    def __exit__(self, *exc):
        self.stop()
