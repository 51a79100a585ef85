// The server directory: the game servers that share one PostgreSQL database list themselves in
// its table `game_servers` (server id, address host:port, free seats and tables, last
// heartbeat). A server writes its row about once a second from its own loop, on a connection of
// its own that never blocks play, and deletes the row when it stops cleanly. Readers (the lobby)
// take only rows whose heartbeat, by the database's clock, is younger than kLiveSeconds, so a
// server that died drops out within a few seconds.
//
// The database is named by a postgresql:// URL without a password; the password comes from a
// file (its first line) or from libpq's own PGPASSWORD / ~/.pgpass, never from a command line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;

namespace tg::directory {

// A row older than this is a server that stopped heartbeating.
inline constexpr int kLiveSeconds = 3;
// How often a server writes its row.
inline constexpr int kHeartbeatMs = 1000;

struct Database {
    std::string Url;           // postgresql://[user@]host[:port]/db[?...], no password in it
    std::string PasswordFile;  // empty: PGPASSWORD or ~/.pgpass, as libpq finds them
};

// Checks the URL: a postgresql:// (or postgres://) URL that libpq can read and that holds no
// password. Empty when it is fine, else the reason (which never repeats a password).
std::string CheckUrl(const std::string& url);

// The URL as it may be logged: user, host, port and database, nothing else.
std::string Describe(const std::string& url);

// Opens a connection, blocking for at most timeoutSeconds. nullptr with the reason on failure.
pg_conn* Connect(const Database& db, int timeoutSeconds, std::string* error);

// Creates `game_servers` when it is missing (several servers starting at once are fine).
bool EnsureSchema(pg_conn* conn, std::string* error);

struct Load {
    int FreeSeats = 0;   // people the server can still take
    int FreeTables = 0;  // tables it can still open
    int Tables = 0;      // tables it has
};

// The server's side: its row, kept fresh from the server's loop.
class Registration {
 public:
    Registration() = default;
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    // Connects, creates the table when needed and writes the first row (blocking, at start-up).
    bool Open(const Database& db, const std::string& serverId, const std::string& address,
              const Load& load, std::string* error);
    // Called from the server's loop as often as it likes: never waits for the database. Writes
    // the row when the last write has been answered and kHeartbeatMs have passed; reconnects
    // (without waiting) when the connection broke.
    void Tick(int64_t nowMs, const Load& load);
    // Deletes the row (blocking for at most about two seconds): a clean stop.
    void Close();

    // Heartbeats written and answered; failures seen (for logs and tests).
    int64_t Written() const { return written_; }
    int64_t Failures() const { return failures_; }

 private:
    bool SendHeartbeat(const Load& load);
    void Drain();
    void StartReconnect(int64_t nowMs);

    Database db_;
    std::string id_, address_;
    pg_conn* conn_ = nullptr;
    // A reconnect runs on a thread of its own (resolving a host name and logging in may take
    // seconds), handing its connection over when done; abandoned at Close when still running.
    struct Reconnect;
    std::shared_ptr<Reconnect> reconnect_;
    bool connecting_ = false;
    int64_t connectStartedMs_ = 0;
    bool inFlight_ = false;
    bool flushing_ = false;
    int64_t lastSentMs_ = -1000000;
    int64_t written_ = 0;
    int64_t failures_ = 0;
    bool loggedTrouble_ = false;
};

struct LiveServer {
    std::string Id;
    std::string Address;  // host:port
    int FreeSeats = 0;
    int FreeTables = 0;
    int Tables = 0;
    double AgeSeconds = 0;  // since its last heartbeat
};

// The servers whose heartbeat is younger than kLiveSeconds, most free seats first. nullopt
// with the reason when the database cannot be read.
std::optional<std::vector<LiveServer>> ListLive(pg_conn* conn, std::string* error);

// Picks the live server with the most free seats (ties at random) and takes one of its free
// seats in the row at once, so that lobbies launching in a burst, before the server's next
// heartbeat, spread over the servers instead of all choosing the same one. nullopt with the
// reason when no live server has a free seat or the database cannot be read.
std::optional<LiveServer> PickServer(pg_conn* conn, std::string* error);

// Closes a connection from Connect.
void Disconnect(pg_conn* conn);

}  // namespace tg::directory
