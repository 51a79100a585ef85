#pragma once
// The table client the lobby starts: one process, its "$" line as the single argument, no
// shell in between (the fields come from outside and must not be interpreted).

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

    // Starts program with the one argument; extraEnv is added to (or overrides) our own
    // environment. False (with the reason) when the program cannot be started.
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
