#pragma once
// The table client the lobby starts: one process, no shell in between (the fields come from
// outside and must not be interpreted). Its single argument is the "$" line without the login
// key and the proxy password, which anyone can read there; the whole line waits for it in a
// pipe at the descriptor wire/table_line.h names.

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>

namespace lobby {

class LaunchedClient {
  public:
    LaunchedClient() = default;
    ~LaunchedClient();
    LaunchedClient(const LaunchedClient&) = delete;
    LaunchedClient& operator=(const LaunchedClient&) = delete;

    // Starts program with commandLine, the whole "$" line: its argument is the line without
    // its secrets, the pipe holds all of it. extraEnv is added to (or overrides) our own
    // environment. False (with the reason, which never quotes the line) when the program
    // cannot be started.
    bool Start(const std::string& program, const std::string& commandLine,
               const std::map<std::string, std::string>& extraEnv, std::string& whyNot);

    // Reaps the process if it has ended; its exit status as a shell would report it (the exit
    // code, or 128 + the signal).
    std::optional<int> Poll();
    // Asks the process to end (SIGTERM), then kills it after graceMs; returns its status.
    int Stop(int graceMs);

    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

}  // namespace lobby
