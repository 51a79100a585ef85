/*
 * Keeps one row per running game server in PostgreSQL and reads the rows back for callers that
 * need a server. Open makes the first connection and row while blocking; after that Tick drives
 * the work from the caller's loop: it sends the heartbeat, takes in the answer through Drain, and
 * leaves a broken connection to a detached thread that logs in again. The loop and that thread
 * share the mutex-guarded Reconnect, which settles who owns the new connection. Close must be the
 * last call: id_ stays set, so a later Tick would reconnect and write the row again.
 */
#include "server/directory/server_directory.h"
#include "server/store/pg_connect.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

namespace tg::directory {

namespace {

// An existing table is left exactly as it is, so a column added here does not reach a database
// that already has game_servers.
const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS game_servers (
  server_id text PRIMARY KEY,
  address text NOT NULL,
  free_seats integer NOT NULL,
  free_tables integer NOT NULL,
  tables integer NOT NULL,
  started_at timestamptz NOT NULL DEFAULT clock_timestamp(),
  heartbeat timestamptz NOT NULL DEFAULT clock_timestamp()
)
)sql";

// One statement that writes the whole row: after a reconnect, or when someone removed the row,
// the next heartbeat puts it back.
const char* kHeartbeat =
    "INSERT INTO game_servers (server_id, address, free_seats, free_tables, tables, heartbeat) "
    "VALUES ($1, $2, $3::integer, $4::integer, $5::integer, clock_timestamp()) "
    "ON CONFLICT (server_id) DO UPDATE SET address = EXCLUDED.address, free_seats = EXCLUDED.free_seats, "
    "free_tables = EXCLUDED.free_tables, tables = EXCLUDED.tables, heartbeat = EXCLUDED.heartbeat";

void Log(const std::string& line) {
    const auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", std::localtime(&t));
    std::fprintf(stderr, "%s directory: %s\n", stamp, line.c_str());
}

std::string ErrorOf(PGconn* conn) {
    std::string e = conn ? PQerrorMessage(conn) : "out of memory";
    while (!e.empty() && (e.back() == '\n' || e.back() == ' ')) e.pop_back();
    for (char& c : e)
        if (c == '\n') c = ' ';
    return e;
}

// Accepts both success codes because callers pass plain commands as well as a SELECT, which
// answers with tuples. A null error means the caller does not care about the reason.
bool Run(PGconn* conn, const char* sql, std::string* error) {
    PGresult* r = PQexec(conn, sql);
    const bool ok = r && (PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK);
    if (!ok && error) *error = ErrorOf(conn);
    PQclear(r);
    return ok;
}

// Lists only the settings the URL spells out with a value. A URL that libpq cannot parse gives an
// empty list, not an error.
std::vector<std::pair<std::string, std::string>> Options(const std::string& url) {
    std::vector<std::pair<std::string, std::string>> out;
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(url.c_str(), &err);
    if (err) PQfreemem(err);
    if (!opts) return out;
    for (PQconninfoOption* o = opts; o->keyword; ++o)
        if (o->val && *o->val) out.emplace_back(o->keyword, o->val);
    PQconninfoFree(opts);
    return out;
}

// Monotonic, so a change of the wall clock neither delays nor hurries a heartbeat. Tick's nowMs
// must come from this same clock, since Open stores lastSentMs_ from here.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Reads columns by position, so the select list in ListLive and the RETURNING list in PickServer
// must both keep this order. Values arrive as text, hence the conversions.
LiveServer RowOf(PGresult* r, int row) {
    LiveServer s;
    s.Id = PQgetvalue(r, row, 0);
    s.Address = PQgetvalue(r, row, 1);
    s.FreeSeats = std::atoi(PQgetvalue(r, row, 2));
    s.FreeTables = std::atoi(PQgetvalue(r, row, 3));
    s.Tables = std::atoi(PQgetvalue(r, row, 4));
    s.AgeSeconds = std::atof(PQgetvalue(r, row, 5));
    return s;
}

}  // namespace

std::string CheckUrl(const std::string& url) {
    std::string why;
    return server::CheckPostgresUri(url, &why) ? "" : why;
}

std::string Describe(const std::string& url) {
    std::string user, host, port, db;
    for (const auto& [k, v] : Options(url)) {
        if (k == "user") user = v;
        else if (k == "host") host = v;
        else if (k == "port") port = v;
        else if (k == "dbname") db = v;
    }
    return "postgresql://" + (user.empty() ? "" : user + "@") + host + (port.empty() ? "" : ":" + port) + "/" + db;
}

pg_conn* Connect(const Database& db, int timeoutSeconds, std::string* error) {
    return server::ConnectPostgres(db.Url, db.PasswordFile, error, timeoutSeconds, "tianjin-directory");
}

void Disconnect(pg_conn* conn) {
    if (conn) PQfinish(conn);
}

bool EnsureSchema(pg_conn* conn, std::string* error) {
    // CREATE TABLE IF NOT EXISTS races with itself when servers start together: one at a time.
    // (Its notice that the table exists is of no interest.)
    Run(conn, "SET client_min_messages = warning", nullptr);
    if (!Run(conn, "BEGIN", error)) return false;
    // The advisory lock belongs to the transaction and is released by COMMIT or ROLLBACK. It holds
    // back only those who ask for the same key, so the number must be the same in all servers.
    if (!Run(conn, "SELECT pg_advisory_xact_lock(7263001)", error) || !Run(conn, kSchema, error)) {
        // After an error PostgreSQL refuses further statements until the transaction ends, so the
        // connection would be useless without this.
        Run(conn, "ROLLBACK", nullptr);
        return false;
    }
    return Run(conn, "COMMIT", error);
}

// ---------------------------------------------------------------------------------------------
// Registration

struct Registration::Reconnect {
    // Guards the three fields below, which the loop and the connecting thread both touch. Until
    // Done is set the thread owns the connection; afterwards the loop's side does. Abandoned tells
    // a thread that finishes late to close the connection itself.
    std::mutex Lock;
    bool Done = false;
    bool Abandoned = false;
    PGconn* Conn = nullptr;
};

// Covers a Registration dropped without Close, for example after a failed Open. The row is not
// deleted here and simply goes stale.
Registration::~Registration() {
    if (connecting_) {
        std::lock_guard<std::mutex> hold(reconnect_->Lock);
        reconnect_->Abandoned = true;
        if (reconnect_->Done && reconnect_->Conn) PQfinish(reconnect_->Conn);
        reconnect_->Conn = nullptr;
    }
    if (conn_) PQfinish(conn_);
}

bool Registration::Open(const Database& db, const std::string& serverId, const std::string& address,
                        const Load& load, std::string* error) {
    db_ = db;
    id_ = serverId;
    address_ = address;
    conn_ = Connect(db, 5, error);
    if (!conn_) return false;
    if (!EnsureSchema(conn_, error)) return false;
    const std::string seats = std::to_string(load.FreeSeats), tables = std::to_string(load.FreeTables),
                      count = std::to_string(load.Tables);
    const char* params[] = {id_.c_str(), address_.c_str(), seats.c_str(), tables.c_str(), count.c_str()};
    PGresult* r = PQexecParams(conn_, kHeartbeat, 5, nullptr, params, nullptr, nullptr, 0);
    const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) *error = "cannot register in the directory: " + ErrorOf(conn_);
    PQclear(r);
    if (!ok) return false;
    // Switched on only now, because the schema and the first row above are meant to wait for their
    // answers.
    PQsetnonblocking(conn_, 1);
    lastSentMs_ = NowMs();
    ++written_;
    Log("registered as " + id_ + " at " + address_ + " in " + Describe(db.Url));
    return true;
}

// Queues the statement and returns without its result; Drain picks that up in later ticks. The
// local strings may die on return, since libpq has already written them into its output buffer.
bool Registration::SendHeartbeat(const Load& load) {
    const std::string seats = std::to_string(load.FreeSeats), tables = std::to_string(load.FreeTables),
                      count = std::to_string(load.Tables);
    const char* params[] = {id_.c_str(), address_.c_str(), seats.c_str(), tables.c_str(), count.c_str()};
    if (!PQsendQueryParams(conn_, kHeartbeat, 5, nullptr, params, nullptr, nullptr, 0)) return false;
    inFlight_ = true;
    // PQflush returns 1 when the socket could not take everything; Drain then has to push the rest
    // before an answer can come.
    flushing_ = PQflush(conn_) == 1;
    return true;
}

// Takes in whatever the database has answered, without waiting.
void Registration::Drain() {
    if (flushing_) {
        const int f = PQflush(conn_);
        if (f < 0) {
            inFlight_ = flushing_ = false;
            ++failures_;
            return;
        }
        flushing_ = f == 1;
        if (flushing_) return;
    }
    if (!PQconsumeInput(conn_)) {
        inFlight_ = false;
        ++failures_;
        return;
    }
    // PQisBusy is asked first because PQgetResult would otherwise wait. The null result marks the
    // end of the statement, and libpq accepts no new one before it has been read.
    while (inFlight_ && !PQisBusy(conn_)) {
        PGresult* r = PQgetResult(conn_);
        if (!r) {
            inFlight_ = false;
            break;
        }
        if (PQresultStatus(r) == PGRES_COMMAND_OK) {
            ++written_;
            if (loggedTrouble_) Log("heartbeats go through again");
            loggedTrouble_ = false;
        } else {
            ++failures_;
            // Logged on the first failure only; loggedTrouble_ stays set until a heartbeat
            // succeeds, so a long outage does not fill the log.
            if (!loggedTrouble_) Log("a heartbeat failed: " + ErrorOf(conn_));
            loggedTrouble_ = true;
        }
        PQclear(r);
    }
}

void Registration::StartReconnect(int64_t nowMs) {
    if (!loggedTrouble_) Log("the connection to the database broke; reconnecting");
    loggedTrouble_ = true;
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    inFlight_ = flushing_ = false;
    reconnect_ = std::make_shared<Reconnect>();
    connecting_ = true;
    connectStartedMs_ = nowMs;
    // The thread gets its own copy of the settings and a share in the Reconnect, and never touches
    // the Registration, which may be gone before the login ends.
    std::thread([job = reconnect_, db = db_] {
        std::string error;
        PGconn* conn = Connect(db, 5, &error);
        std::lock_guard<std::mutex> hold(job->Lock);
        if (job->Abandoned) {
            if (conn) PQfinish(conn);
            return;
        }
        job->Conn = conn;
        job->Done = true;
    }).detach();
}

void Registration::Tick(int64_t nowMs, const Load& load) {
    if (id_.empty()) return;  // not registered
    if (connecting_) {
        {
            std::lock_guard<std::mutex> hold(reconnect_->Lock);
            if (!reconnect_->Done) return;
            conn_ = reconnect_->Conn;
        }
        // Outside the block above on purpose: dropping the last share destroys the mutex, which
        // must not be locked at that moment.
        reconnect_.reset();
        connecting_ = false;
        if (!conn_) {
            ++failures_;  // tried again a second after this attempt began
            return;
        }
        PQsetnonblocking(conn_, 1);
        // Makes the elapsed time exactly kHeartbeatMs, so the check further down lets the
        // heartbeat out in this same call.
        lastSentMs_ = nowMs - kHeartbeatMs;  // write the row at once
    }
    if (!conn_ || PQstatus(conn_) == CONNECTION_BAD) {
        // Spaces the attempts by their start times: one begun at 5000 that fails at 5200 is
        // repeated by the first tick after 6000.
        if (nowMs - connectStartedMs_ > 1000) StartReconnect(nowMs);
        return;
    }
    if (inFlight_) Drain();
    if (inFlight_ || nowMs - lastSentMs_ < kHeartbeatMs) return;
    // Set before sending, so a failed send is also retried after a full interval and not on every
    // tick.
    lastSentMs_ = nowMs;
    if (!SendHeartbeat(load)) ++failures_;
}

void Registration::Close() {
    if (connecting_) {
        // A reconnect still on its way: it closes its connection itself when it gets one.
        std::lock_guard<std::mutex> hold(reconnect_->Lock);
        reconnect_->Abandoned = true;
        if (reconnect_->Done && reconnect_->Conn) PQfinish(reconnect_->Conn);
        reconnect_->Conn = nullptr;
        connecting_ = false;
    }
    if (id_.empty() || !conn_) return;
    if (PQstatus(conn_) != CONNECTION_OK) {
        // No connection to say goodbye on: the row goes stale and readers drop it.
        PQfinish(conn_);
        conn_ = nullptr;
        return;
    }
    // Let an unanswered heartbeat finish (or give up on it) before the last statement.
    const int64_t until = NowMs() + 1000;
    while (inFlight_ && NowMs() < until) {
        Drain();
        if (inFlight_) {
            struct timespec ts {0, 10 * 1000 * 1000};
            nanosleep(&ts, nullptr);
        }
    }
    // Still no answer after a second: the DELETE would have to wait behind the heartbeat, so the
    // connection is dropped and the row left to go stale.
    if (inFlight_) {
        PQfinish(conn_);
        conn_ = nullptr;
        return;
    }
    PQsetnonblocking(conn_, 0);
    const char* params[] = {id_.c_str()};
    PGresult* r = PQexecParams(conn_, "DELETE FROM game_servers WHERE server_id = $1", 1, nullptr, params,
                               nullptr, nullptr, 0);
    if (r && PQresultStatus(r) == PGRES_COMMAND_OK) Log("deregistered " + id_);
    else Log("could not deregister " + id_ + ": " + ErrorOf(conn_));
    PQclear(r);
    PQfinish(conn_);
    conn_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Readers

std::optional<std::vector<LiveServer>> ListLive(pg_conn* conn, std::string* error) {
    const std::string sql =
        "SELECT server_id, address, free_seats, free_tables, tables, "
        "extract(epoch FROM clock_timestamp() - heartbeat) FROM game_servers "
        "WHERE heartbeat > clock_timestamp() - interval '" + std::to_string(kLiveSeconds) + " seconds' "
        "ORDER BY free_seats DESC, server_id";
    PGresult* r = PQexec(conn, sql.c_str());
    if (!r || PQresultStatus(r) != PGRES_TUPLES_OK) {
        *error = "cannot read the directory: " + ErrorOf(conn);
        PQclear(r);
        return std::nullopt;
    }
    std::vector<LiveServer> out;
    for (int i = 0; i < PQntuples(r); ++i) out.push_back(RowOf(r, i));
    PQclear(r);
    return out;
}

// Choosing and taking the seat is one statement, and FOR UPDATE locks the chosen row against
// another lobby's pick. A row with 10 free seats is stored as 9, while free_seats + 1 reports the
// 10 it had before. The server's next heartbeat overwrites the count with its own, so a seat taken
// here but never used comes back.
std::optional<LiveServer> PickServer(pg_conn* conn, std::string* error) {
    const std::string sql =
        "UPDATE game_servers SET free_seats = free_seats - 1 WHERE server_id = ("
        " SELECT server_id FROM game_servers"
        " WHERE heartbeat > clock_timestamp() - interval '" + std::to_string(kLiveSeconds) + " seconds'"
        " AND free_seats > 0 ORDER BY free_seats DESC, random() LIMIT 1 FOR UPDATE)"
        " RETURNING server_id, address, free_seats + 1, free_tables, tables,"
        " extract(epoch FROM clock_timestamp() - heartbeat)";
    PGresult* r = PQexec(conn, sql.c_str());
    if (!r || PQresultStatus(r) != PGRES_TUPLES_OK) {
        *error = "cannot read the directory: " + ErrorOf(conn);
        PQclear(r);
        return std::nullopt;
    }
    // No row is a normal outcome, not a failed query, so it gets its own reason: every server is
    // stale or full, or none is listed.
    if (PQntuples(r) == 0) {
        *error = "no live game server with a free seat in the directory";
        PQclear(r);
        return std::nullopt;
    }
    LiveServer s = RowOf(r, 0);
    PQclear(r);
    return s;
}

}  // namespace tg::directory
