/*
 * Starts the table program with posix_spawn, hands it its line through a pipe and later collects
 * how it ended. Start has LinePipe fill the pipe first, then builds the environment and the
 * argument and spawns; our read end is closed again whether or not the spawn works. The only state
 * is pid_: above 0 it names a child not yet collected. Start sets it only on success, and Poll and
 * Stop put it back to -1 once the child is gone, since the system may give that number to another
 * process.
 */
#include "launched_client.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "wire/table_line.h"

extern char** environ;

namespace lobby {

namespace {
// Exit code 3 gives 3, death by SIGTERM (15) gives 143 and by SIGKILL (9) gives 137; a status that
// is neither counts as a failure, 1.
int StatusToCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

static_assert(tg::wire::kTableLineMax <= PIPE_BUF, "the line must go into the pipe in one write");

// A pipe holding the whole line and then its end: written and closed before the table starts,
// so that the table reads it through without waiting on us and we never wait on the table.
// Both ends are close-on-exec, so no other child of ours inherits either; the table gets the
// read end at kTableLineFd through the spawn's own dup2. The read end's descriptor, or -1.
int LinePipe(const std::string& line, std::string& whyNot) {
    if (line.size() > tg::wire::kTableLineMax) {
        whyNot = "the table's line is longer than " + std::to_string(tg::wire::kTableLineMax) + " bytes";
        return -1;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        whyNot = std::string("cannot make the table's pipe: ") + std::strerror(errno);
        return -1;
    }
    // A dup2 onto its own number would leave close-on-exec set with some C libraries.
    if (fds[0] == tg::wire::kTableLineFd) {
        const int moved = ::fcntl(fds[0], F_DUPFD_CLOEXEC, tg::wire::kTableLineFd + 1);
        ::close(fds[0]);
        fds[0] = moved;
    }
    // Nobody reads this pipe yet, so a blocking write that did not fit would hang the lobby;
    // non-blocking, it fails with EAGAIN instead. The test of fds[0] catches a failed move above.
    bool written = fds[0] >= 0 && ::fcntl(fds[1], F_SETFL, O_NONBLOCK) == 0;
    int error = errno;
    for (std::size_t done = 0; written && done < line.size();) {
        const ssize_t n = ::write(fds[1], line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            written = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
    if (!written) {
        if (fds[0] >= 0) ::close(fds[0]);
        whyNot = std::string("cannot write the table's pipe: ") + std::strerror(error);
        return -1;
    }
    return fds[0];
}
}  // namespace

LaunchedClient::~LaunchedClient() {
    if (Running()) Stop(2000);
}

bool LaunchedClient::Start(const std::string& program, const std::string& commandLine,
                           const std::map<std::string, std::string>& extraEnv,
                           std::string& whyNot) {
    const int lineFd = LinePipe(commandLine, whyNot);
    if (lineFd < 0) return false;
    posix_spawn_file_actions_t actions;
    if (const int rc = posix_spawn_file_actions_init(&actions); rc != 0) {
        ::close(lineFd);
        whyNot = std::string("cannot hand the table its pipe: ") + std::strerror(rc);
        return false;
    }
    // The copy that dup2 makes is not close-on-exec, so it survives into the table while lineFd
    // itself closes there; this relies on LinePipe keeping the two numbers apart.
    if (const int rc = posix_spawn_file_actions_adddup2(&actions, lineFd, tg::wire::kTableLineFd); rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        ::close(lineFd);
        whyNot = std::string("cannot hand the table its pipe: ") + std::strerror(rc);
        return false;
    }

    std::map<std::string, std::string> tableEnv = extraEnv;
    // Set after the copy, so an entry in extraEnv cannot name another descriptor.
    tableEnv[tg::wire::kTableLineFdVariable] = std::to_string(tg::wire::kTableLineFd);
    std::vector<std::string> env;
    // An inherited variable that tableEnv also holds is skipped, or the table would find two
    // entries under one name.
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const auto name = entry.substr(0, entry.find('='));
        if (!tableEnv.count(name)) env.push_back(entry);
    }
    for (const auto& [k, v] : tableEnv) env.push_back(k + "=" + v);
    // These pointers lead into the strings of env, which must stay unchanged until the spawn is
    // done.
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string prog = program, arg = tg::wire::TableLineWithoutSecrets(commandLine);
    char* argv[] = {prog.data(), arg.data(), nullptr};

    // The client gets default signal handling even though we catch SIGINT/SIGTERM ourselves.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    // Exec keeps both ignored signals and the blocked mask, so each has to be reset for the child.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, prog.c_str(), &actions, &attr, argv, envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(lineFd);
    if (rc != 0) {
        whyNot = "cannot start " + program + ": " + std::strerror(rc);
        return false;
    }
    pid_ = pid;
    return true;
}

// No value means either that the child still runs or that there is none; Running() tells the two
// apart.
std::optional<int> LaunchedClient::Poll() {
    if (!Running()) return std::nullopt;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        pid_ = -1;
        return StatusToCode(status);
    }
    if (r < 0 && errno == ECHILD) {  // reaped elsewhere; nothing more to learn
        pid_ = -1;
        return 1;
    }
    return std::nullopt;
}

int LaunchedClient::Stop(int graceMs) {
    if (!Running()) return 0;
    ::kill(pid_, SIGTERM);
    // Looks every 20 ms, so a graceMs of 2000 gives up to 100 rounds. The rounds are counted, not
    // the clock: a signal that cuts a sleep short also shortens the grace.
    for (int waited = 0; waited < graceMs; waited += 20) {
        if (auto code = Poll()) return *code;
        const timespec ts{0, 20 * 1000 * 1000};
        ::nanosleep(&ts, nullptr);
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    // SIGKILL cannot be caught, so this wait has no time limit; EINTR only means that a signal
    // reached us meanwhile.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return StatusToCode(status);
}

}  // namespace lobby
