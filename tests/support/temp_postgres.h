// A PostgreSQL of a test's own: a new cluster in a temporary folder, reached over a Unix socket
// in that folder (no TCP port, so tests running side by side never meet), with password
// authentication (the password in a file, never in the URI). Stopped and removed when the
// object goes. PostgreSQL refuses to run as root: as root the folder is given to `nobody` and
// the server's own commands run under `runuser -u nobody --`.
//
//     tg::testing::TempPostgres pg;
//     std::string why;
//     if (!pg.Start(&why)) GTEST_SKIP() << why;
//     const std::string uri = pg.CreateDatabase("t1");   // postgresql://tg@/t1?host=/tmp/...
//     ... --store uri --store-password-file pg.PasswordFile() ...
#pragma once

#include <string>
#include <vector>

namespace tg::testing {

class TempPostgres {
 public:
    TempPostgres() = default;
    ~TempPostgres();
    TempPostgres(const TempPostgres&) = delete;
    TempPostgres& operator=(const TempPostgres&) = delete;

    // initdb and start (about 2 s); false with a reason when PostgreSQL is not installed or
    // does not come up.
    bool Start(std::string* error);
    // Stops the server (fast) and removes the folder; safe to call twice.
    void Stop();
    // Stops and starts the server on the same data: every open connection is cut.
    bool Restart();
    bool Running() const { return running_; }
    // Set before Start: the cluster syncs its commits to disk like a real one (for timings).
    // Off by default: a test's cluster need not survive the machine, and runs faster.
    bool Fsync = false;

    const std::string& Dir() const { return dir_; }
    const std::string& User() const { return user_; }
    const std::string& Password() const { return password_; }
    const std::string& PasswordFile() const { return passwordFile_; }
    // postgresql://tg@/DATABASE?host=DIR (no password).
    std::string Uri(const std::string& database = "postgres") const;

    // Runs SQL with psql as the superuser (stops at the first error); the rows, one per line,
    // fields separated by '|', in *out. False when psql fails.
    bool Sql(const std::string& sql, std::string* out = nullptr, const std::string& database = "postgres") const;
    // CREATE DATABASE name; its URI, empty on failure.
    std::string CreateDatabase(const std::string& name) const;
    // The server's log, for a failing test's message.
    std::string Log() const;

 private:
    // Runs a program and waits; its exit status (-1 when it could not run). asServer: under
    // runuser when root. Standard output goes to *out when given.
    int Run(const std::vector<std::string>& argv, bool asServer, std::string* out = nullptr,
            const std::vector<std::string>& env = {}) const;

    void StartGuard();

    std::string bin_;
    std::string dir_;
    std::string user_ = "tg";
    std::string password_;
    std::string passwordFile_;
    std::string options_;
    bool running_ = false;
    int guardPid_ = -1;
    int guardFd_ = -1;
};

}  // namespace tg::testing
