/*
 * Runs a throwaway PostgreSQL cluster by forking the installed command-line tools. Start makes the
 * folder and password, then runs initdb and pg_ctl; Sql, CreateDatabase and Restart work on that
 * cluster until Stop shuts it down and deletes the folder. Each of these steps goes through Run,
 * which waits for its program, while StartGuard leaves a second process waiting beside the test.
 * The folder path ties it together: data, log, password file and socket all live there, and an
 * empty path means there is nothing to remove.
 */
#include "temp_postgres.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace tg::testing {

namespace {

// A missing directory only sets ec and skips the loop, so the result is empty and Start fails with
// a reason instead of throwing. Candidates compare as text: ".../16/bin" beats ".../15/bin".
std::string FindBinDir() {
    namespace fs = std::filesystem;
    std::string best;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const std::string bin = (e.path() / "bin").string();
        if (fs::exists(bin + "/initdb") && bin > best) best = bin;  // the newest version
    }
    return best;
}

}  // namespace

TempPostgres::~TempPostgres() { Stop(); }

// The program needs its full path, since execv does not search PATH. A result of 126 means no
// working folder could be entered, 127 that the program could not be executed, and -1 also covers
// a child ended by a signal.
int TempPostgres::Run(const std::vector<std::string>& argv, bool asServer, std::string* out,
                      const std::vector<std::string>& env) const {
    std::vector<std::string> args;
    if (asServer && geteuid() == 0) args = {"/usr/sbin/runuser", "-u", "nobody", "--"};
    args.insert(args.end(), argv.begin(), argv.end());
    int pipeFds[2] = {-1, -1};
    if (out && pipe(pipeFds) != 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(out ? pipeFds[1] : devNull, 1);
        dup2(devNull, 2);
        if (out) {
            close(pipeFds[0]);
            close(pipeFds[1]);
        }
        // putenv keeps the pointer itself, which is fine here: the strings stay alive in the child
        // until execv copies them.
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> cargs;
        for (const std::string& a : args) cargs.push_back(const_cast<char*>(a.c_str()));
        cargs.push_back(nullptr);
        // A folder the server user may stand in (it cannot read root's home).
        if (chdir(dir_.empty() ? "/" : dir_.c_str()) != 0 && chdir("/") != 0) _exit(126);
        execv(cargs[0], cargs.data());
        _exit(127);
    }
    if (out) {
        // The parent must drop its own write end, or the read loop would never see the end of the
        // output. Reading comes before waitpid because a child that fills the pipe blocks until
        // somebody empties it.
        close(pipeFds[1]);
        char buf[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<std::size_t>(n));
        close(pipeFds[0]);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool TempPostgres::Start(std::string* error) {
    // The reason is built before Stop runs, so a message that quotes Log() still finds the log
    // file in the folder.
    const auto fail = [&](const std::string& why) {
        if (error) *error = why;
        Stop();
        return false;
    };
    bin_ = FindBinDir();
    if (bin_.empty()) return fail("PostgreSQL is not installed (no initdb under /usr/lib/postgresql)");
    char tmpl[] = "/tmp/tg-pg.XXXXXX";
    if (!mkdtemp(tmpl)) return fail(std::string("mkdtemp: ") + std::strerror(errno));
    dir_ = tmpl;
    std::random_device rd;
    std::ostringstream pw;
    pw << std::hex << rd() << rd() << rd();
    password_ = pw.str();
    passwordFile_ = dir_ + "/password";
    std::ofstream(passwordFile_) << password_ << "\n";
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody) return fail("no user nobody to run PostgreSQL as");
        // mkdtemp makes the folder for its owner alone, so as root both it and the password file
        // must change hands before initdb, running as nobody, can use them.
        if (chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0 ||
            chown(passwordFile_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            return fail(std::string("chown: ") + std::strerror(errno));
    }
    chmod(passwordFile_.c_str(), 0600);
    if (Run({bin_ + "/initdb", "-D", dir_ + "/data", "-U", user_, "--auth=scram-sha-256", "--pwfile=" + passwordFile_,
             "--no-sync", "-E", "UTF8", "--locale=C"},
            true) != 0)
        return fail("initdb failed in " + dir_);
    // Unix socket in the folder only.
    options_ = "-k " + dir_ + " -h '' -c max_connections=50" + (Fsync ? "" : " -c fsync=off -c synchronous_commit=off");
    if (Run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-o", options_, "-l", dir_ + "/log", "-w", "-t", "60", "start"},
            true) != 0)
        return fail("pg_ctl start failed: " + Log());
    // Set only after pg_ctl reports success, so a failed Start makes Stop skip the shutdown and
    // just remove the folder.
    running_ = true;
    StartGuard();
    return true;
}

// A test that dies without its destructor (a crash, a time-out's kill) must not leave a cluster
// running: a small shell in a session of its own waits on a pipe whose only writer is this
// process, and stops the cluster and removes the folder when the pipe closes.
void TempPostgres::StartGuard() {
    int fds[2];
    // Close-on-exec keeps the write end out of the guard and of every program Run starts later. A
    // single surviving copy, say in the server, would keep the pipe open after the test dies.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    // The shell takes "pg-guard" as $0 and the folder as $1; after the shift, "$@" is the stop
    // command appended below.
    std::vector<std::string> args = {"/bin/sh", "-c",
                                     "cat >/dev/null; dir=$1; shift; \"$@\" >/dev/null 2>&1; rm -rf \"$dir\"",
                                     "pg-guard", dir_};
    if (geteuid() == 0) args.insert(args.end(), {"/usr/sbin/runuser", "-u", "nobody", "--"});
    args.insert(args.end(), {bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"});
    std::vector<char*> cargs;
    for (const std::string& a : args) cargs.push_back(const_cast<char*>(a.c_str()));
    cargs.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (pid == 0) {
        // In its own session the guard is not hit by signals sent to the test's process group,
        // such as an interrupt from the terminal.
        setsid();
        dup2(fds[0], 0);  // dup2 clears close-on-exec on the copy
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        if (chdir("/") != 0) _exit(126);
        execv(cargs[0], cargs.data());
        _exit(127);
    }
    close(fds[0]);
    guardPid_ = pid;
    guardFd_ = fds[1];
}

// Reuses the options saved by Start, so the socket stays in the same folder and old URIs remain
// valid. A failure leaves running_ set, and Stop still tries to shut the server down.
bool TempPostgres::Restart() {
    if (!running_) return false;
    return Run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-o", options_, "-l", dir_ + "/log", "-m", "fast", "-w", "-t",
                "60", "restart"},
               true) == 0;
}

void TempPostgres::Stop() {
    // The guard has to die before its pipe is closed; the other way round it would wake and stop
    // the cluster and delete the folder alongside this code.
    if (guardPid_ > 0) {
        kill(guardPid_, SIGKILL);
        waitpid(guardPid_, nullptr, 0);
        guardPid_ = -1;
    }
    if (guardFd_ >= 0) {
        close(guardFd_);
        guardFd_ = -1;
    }
    if (running_) Run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "fast", "-w", "stop"}, true);
    running_ = false;
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
}

std::string TempPostgres::Uri(const std::string& database) const {
    // With no host before the slash, libpq takes it from the query, where a value starting with
    // "/" names a socket directory.
    return "postgresql://" + user_ + "@/" + database + "?host=" + dir_;
}

bool TempPostgres::Sql(const std::string& sql, std::string* out, const std::string& database) const {
    std::string rows;
    // psql runs as the test's own user, and the password travels in the environment, not on the
    // command line. Rows printed before an error still reach *out.
    const int rc = Run({bin_ + "/psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", dir_, "-U", user_, "-d",
                        database, "-c", sql},
                       false, &rows, {"PGPASSWORD=" + password_});
    if (out) *out = rows;
    return rc == 0;
}

std::string TempPostgres::CreateDatabase(const std::string& name) const {
    // The quotes keep the name's case, which PostgreSQL would otherwise fold to lower case.
    if (!Sql("CREATE DATABASE \"" + name + "\"")) return "";
    return Uri(name);
}

std::string TempPostgres::Log() const {
    // Without a log file the stream inserts nothing and the result is empty.
    std::ifstream in(dir_ + "/log");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace tg::testing
