/*
 * Runs one child process: spawns it with its own environment and signal setup, checks on it
 * without blocking, and ends it on request. The whole state is pid_. Start sets it, and Poll and
 * Stop return it to -1 once the child is reaped, so one exit status is reported once. Call Start
 * only while Running() is false, because it overwrites pid_.
 */
#include "launched_client.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace lobby {

namespace {
// exit(3) gives 3; death by SIGTERM (15) gives 128 + 15 = 143.
int StatusToCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}
}  // namespace

LaunchedClient::~LaunchedClient() {
    if (Running()) Stop(2000);
}

bool LaunchedClient::Start(const std::string& program, const std::string& commandLine,
                           const std::map<std::string, std::string>& extraEnv,
                           std::string& whyNot) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const auto name = entry.substr(0, entry.find('='));
        // An overridden name is left out here, so the child never sees two entries for it.
        if (!extraEnv.count(name)) env.push_back(entry);
    }
    for (const auto& [k, v] : extraEnv) env.push_back(k + "=" + v);
    std::vector<char*> envp;
    // Pointers are taken only once env is complete; a later push_back could move the strings.
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string prog = program, arg = commandLine;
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
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, prog.c_str(), nullptr, &attr, argv, envp.data());
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        whyNot = "cannot start " + program + ": " + std::strerror(rc);
        return false;
    }
    pid_ = pid;
    return true;
}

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
    for (int waited = 0; waited < graceMs; waited += 20) {
        if (auto code = Poll()) return *code;
        const timespec ts{0, 20 * 1000 * 1000};
        ::nanosleep(&ts, nullptr);
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    // A signal handled here may interrupt the wait; without the retry the killed child would stay
    // unreaped.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return StatusToCode(status);
}

}  // namespace lobby
