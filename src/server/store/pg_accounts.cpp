/*
 * Keeps the same kinds of data in PostgreSQL, where several servers can share one database, and
 * stamps hands and penalties with the server's id. Open connects and Setup creates the tables and
 * prepares the named statements, which the other methods send through Run. They call Ready first,
 * which reconnects and repeats Setup when the connection is lost. Run sends a statement again
 * after a lost connection unless inTransaction_ is set; Begin and Finish keep that flag for
 * ChargePenalty and RecordHand. Names whose release failed wait in pendingReleases_ until
 * RenewSessions gives them up.
 */
#include "server/store/pg_accounts.h"

#include <libpq-fe.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rules/random.h"
#include "server/store/pg_connect.h"

namespace tg::server {

namespace {

// Several servers may open an empty database at the same moment: the schema is created under
// a transaction-wide advisory lock, so the second waits and then finds the tables there.
const char* kSchema = R"sql(
BEGIN;
SELECT pg_advisory_xact_lock(7405211);
CREATE TABLE IF NOT EXISTS accounts (
  name TEXT PRIMARY KEY,
  nickname TEXT NOT NULL,
  sex INTEGER NOT NULL DEFAULT 1,
  head TEXT NOT NULL DEFAULT 'm1',
  location TEXT NOT NULL DEFAULT '',
  points BIGINT NOT NULL DEFAULT 0,
  credit BIGINT NOT NULL DEFAULT 100,
  coins BIGINT NOT NULL,
  level TEXT NOT NULL DEFAULT '',
  logins BIGINT NOT NULL DEFAULT 0,
  disconnects BIGINT NOT NULL DEFAULT 0,
  wins BIGINT NOT NULL DEFAULT 0,
  losses BIGINT NOT NULL DEFAULT 0,
  badge TEXT NOT NULL DEFAULT '',
  user_key BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS hands (
  id BIGSERIAL PRIMARY KEY,
  finished_at BIGINT NOT NULL,
  server_id TEXT NOT NULL,
  table_id BIGINT NOT NULL,
  hand_no BIGINT NOT NULL,
  banker INTEGER NOT NULL,
  winner INTEGER NOT NULL,
  drawn INTEGER NOT NULL,
  seat0 TEXT, coins0 BIGINT NOT NULL,
  seat1 TEXT, coins1 BIGINT NOT NULL,
  seat2 TEXT, coins2 BIGINT NOT NULL,
  seat3 TEXT, coins3 BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS penalties (
  id BIGSERIAL PRIMARY KEY,
  charged_at BIGINT NOT NULL,
  server_id TEXT NOT NULL,
  name TEXT NOT NULL,
  table_id BIGINT NOT NULL,
  hand_no BIGINT NOT NULL,
  coins BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS props_bonuses (
  hand_id BIGINT NOT NULL REFERENCES hands(id),
  seat INTEGER NOT NULL,
  name TEXT NOT NULL,
  bonus BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
  name TEXT PRIMARY KEY,
  server_id TEXT NOT NULL,
  lease_until TIMESTAMPTZ NOT NULL
);
CREATE TABLE IF NOT EXISTS passwords (
  name TEXT PRIMARY KEY REFERENCES accounts(name),
  hash TEXT NOT NULL,
  changed_at BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS signin_failures (
  who TEXT PRIMARY KEY,
  failures INTEGER NOT NULL,
  last_ms BIGINT NOT NULL,
  held_until_ms BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS hands_seat0 ON hands (seat0);
CREATE INDEX IF NOT EXISTS hands_seat1 ON hands (seat1);
CREATE INDEX IF NOT EXISTS hands_seat2 ON hands (seat2);
CREATE INDEX IF NOT EXISTS hands_seat3 ON hands (seat3);
CREATE INDEX IF NOT EXISTS props_bonuses_hand ON props_bonuses (hand_id);
COMMIT;
)sql";

// A name to prepare under and its SQL. Run finds a statement by this name, so a name passed there
// has to match one in the table. Parameters are prepared without types and sent as text, so the
// casts in the SQL tell the server how to read the numbers.
struct Statement {
    const char* Name;
    const char* Sql;
};

// Leases run on the database's clock, so the servers' clocks need not agree.
const Statement kStatements[] = {
    {"find", "SELECT name, nickname, sex, head, location, points, credit, coins, level, logins, disconnects, "
             "wins, losses, badge, user_key FROM accounts WHERE name = $1"},
    {"insert", "INSERT INTO accounts (name, nickname, sex, head, location, points, credit, coins, level, badge, "
               "user_key) VALUES ($1, $1, 1, 'm1', '天津', 0, 100, $2::bigint, '新手', '平民', $3::bigint) "
               "ON CONFLICT (name) DO NOTHING"},
    {"count_login", "UPDATE accounts SET logins = logins + 1 WHERE name = $1 RETURNING name, nickname, sex, "
                    "head, location, points, credit, coins, level, logins, disconnects, wins, losses, badge, "
                    "user_key"},
    {"count_disconnect", "UPDATE accounts SET disconnects = disconnects + 1 WHERE name = $1"},
    // A balance the hand would take below 0 stays at 0, as the table shows it; $6: the hand's
    // floor (NULL: none); a seat it would take below matches no row.
    {"apply_seat", "UPDATE accounts SET coins = GREATEST(0, coins + $2::bigint + $5::bigint), "
                   "points = GREATEST(1, points + $2::bigint), wins = wins + $3::bigint, "
                   "losses = losses + $4::bigint WHERE name = $1 AND "
                   "($6::bigint IS NULL OR coins + $2::bigint + $5::bigint >= $6::bigint)"},
    {"insert_hand", "INSERT INTO hands (finished_at, server_id, table_id, hand_no, banker, winner, drawn, seat0, "
                    "coins0, seat1, coins1, seat2, coins2, seat3, coins3) VALUES "
                    "(extract(epoch from now())::bigint, $1, $2::bigint, $3::bigint, $4::integer, $5::integer, "
                    "$6::integer, $7, $8::bigint, $9, $10::bigint, $11, $12::bigint, $13, $14::bigint) "
                    "RETURNING id"},
    {"insert_bonus", "INSERT INTO props_bonuses (hand_id, seat, name, bonus) "
                     "VALUES ($1::bigint, $2::integer, $3, $4::bigint)"},
    {"charge", "UPDATE accounts SET coins = GREATEST(0, coins - $2::bigint) WHERE name = $1"},
    {"note_penalty", "INSERT INTO penalties (charged_at, server_id, name, table_id, hand_no, coins) VALUES "
                     "(extract(epoch from now())::bigint, $1, $2, $3::bigint, $4::bigint, $5::bigint)"},
    // A row held by another server changes only once its lease has run out.
    {"claim", "INSERT INTO sessions (name, server_id, lease_until) "
              "VALUES ($1, $2, now() + $3::bigint * interval '1 second') "
              "ON CONFLICT (name) DO UPDATE SET server_id = EXCLUDED.server_id, lease_until = EXCLUDED.lease_until "
              "WHERE sessions.server_id = EXCLUDED.server_id OR sessions.lease_until <= now() RETURNING name"},
    {"release", "DELETE FROM sessions WHERE name = $1 AND server_id = $2"},
    {"release_all", "DELETE FROM sessions WHERE server_id = $1"},
    {"renew", "UPDATE sessions SET lease_until = now() + $2::bigint * interval '1 second' WHERE server_id = $1"},
    // A new account with its password in one statement: the password row only when the account
    // row went in, so a name that exists already gets neither.
    {"create_account", "WITH made AS (INSERT INTO accounts (name, nickname, sex, head, location, points, credit, "
                       "coins, level, badge, user_key) VALUES ($1, $2, 1, 'm1', '天津', 0, 100, $3::bigint, "
                       "'新手', '平民', $4::bigint) ON CONFLICT (name) DO NOTHING RETURNING name) "
                       "INSERT INTO passwords (name, hash, changed_at) SELECT name, $5, "
                       "extract(epoch from now())::bigint FROM made RETURNING name"},
    {"password_hash", "SELECT hash FROM passwords WHERE name = $1"},
    {"replace_hash", "UPDATE passwords SET hash = $3, changed_at = extract(epoch from now())::bigint "
                     "WHERE name = $1 AND hash = $2"},
    // The seat of the name in each hand it played, its change, and whether it won.
    {"last_hands", "SELECT finished_at, table_id, hand_no, "
                   "CASE $1 WHEN seat0 THEN 0 WHEN seat1 THEN 1 WHEN seat2 THEN 2 ELSE 3 END, "
                   "CASE $1 WHEN seat0 THEN coins0 WHEN seat1 THEN coins1 WHEN seat2 THEN coins2 ELSE coins3 END, "
                   "winner, drawn, "
                   "(SELECT COALESCE(SUM(bonus), 0) FROM props_bonuses b WHERE b.hand_id = hands.id AND b.name = $1) "
                   "FROM hands WHERE seat0 = $1 OR seat1 = $1 OR seat2 = $1 OR seat3 = $1 "
                   "ORDER BY id DESC LIMIT $2::bigint"},
    // $2: now, $3: how long a count is kept after its last failure.
    {"note_failure", "INSERT INTO signin_failures (who, failures, last_ms, held_until_ms) "
                     "VALUES ($1, 1, $2::bigint, 0) ON CONFLICT (who) DO UPDATE SET failures = "
                     "CASE WHEN signin_failures.last_ms < $2::bigint - $3::bigint AND "
                     "signin_failures.held_until_ms <= $2::bigint THEN 1 ELSE signin_failures.failures + 1 END, "
                     "last_ms = $2::bigint RETURNING failures, held_until_ms"},
    {"hold_signin", "UPDATE signin_failures SET held_until_ms = GREATEST(held_until_ms, $2::bigint) WHERE who = $1"},
    {"held_until", "SELECT held_until_ms FROM signin_failures WHERE who = $1"},
    {"clear_failures", "DELETE FROM signin_failures WHERE who = $1"},
    {"prune_failures", "DELETE FROM signin_failures WHERE last_ms < $1::bigint - $2::bigint "
                       "AND held_until_ms <= $1::bigint"},
};

// A command without a result set reports COMMAND_OK; a SELECT or RETURNING reports TUPLES_OK even
// with zero rows. Success therefore says nothing about how many rows matched. A null result counts
// as failure.
bool Succeeded(PGresult* r) {
    const ExecStatusType st = PQresultStatus(r);
    return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
}

// Results come in text form, so numbers are parsed. SQL NULL arrives as an empty string and gives
// 0.
int64_t Int(PGresult* r, int row, int col) { return std::strtoll(PQgetvalue(r, row, col), nullptr, 10); }

std::string Text(PGresult* r, int row, int col) { return PQgetvalue(r, row, col); }

// Reads row 0, so the caller checks first that there is one. The column order is shared by "find"
// and the RETURNING list of "count_login"; a change to one has to be made in both and here.
Account AccountOf(PGresult* r) {
    Account a;
    a.Name = Text(r, 0, 0);
    a.Nickname = Text(r, 0, 1);
    a.Sex = static_cast<int>(Int(r, 0, 2));
    a.HeadCode = Text(r, 0, 3);
    a.Location = Text(r, 0, 4);
    a.Points = Int(r, 0, 5);
    a.Credit = Int(r, 0, 6);
    a.Coins = Int(r, 0, 7);
    a.LevelTitle = Text(r, 0, 8);
    a.Logins = Int(r, 0, 9);
    a.Disconnects = Int(r, 0, 10);
    a.Wins = Int(r, 0, 11);
    a.Losses = Int(r, 0, 12);
    a.Badge = Text(r, 0, 13);
    a.UserKey = Int(r, 0, 14);
    return a;
}

// libpq gives the number of affected rows as text, such as "1", and an empty string for a failed
// command or one that has no count; the empty case is treated as no match.
bool RowsChanged(PGresult* r, int n) {
    const char* t = PQcmdTuples(r);
    return t && *t && std::atoi(t) == n;
}

// Builds an id such as "hosta:412:0000002a" from host, process id and a random number (here 42).
// The random tail keeps two runs apart when host and process id happen to repeat, which would
// otherwise make them share each other's sessions.
std::string DefaultServerId() {
    char host[256] = {};
    // One byte less than the buffer is offered, and the buffer starts as zeros, so a host name
    // that is cut short still ends in a terminator.
    if (gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "server");
    char tail[16];
    std::snprintf(tail, sizeof tail, "%08x", rules::SystemRandom<uint32_t>());
    return std::string(host) + ":" + std::to_string(getpid()) + ":" + tail;
}

}  // namespace

// A connection object needs PQfinish even when the link is down; only the DELETE depends on a
// working link and prepared statements.
PgAccountStore::~PgAccountStore() {
    if (!conn_) return;
    // A server that stops cleanly frees its names at once rather than when the leases run out.
    if (PQstatus(conn_) == CONNECTION_OK && prepared_) PQclear(Run("release_all", {options_.ServerId}));
    PQfinish(conn_);
}

// Keeps a copy of the options, since later calls read the id, lease and starting coins from it.
// After a failed Setup the connection stays in conn_ and the destructor closes it.
bool PgAccountStore::Open(const StoreOptions& options, std::string* error) {
    options_ = options;
    // A generated id differs at each start, so after a crash the old names stay held until their
    // leases run out. A fixed id in the options lets the restarted server claim them again at
    // once.
    if (options_.ServerId.empty()) options_.ServerId = DefaultServerId();
    if (options_.LeaseSeconds < 0) options_.LeaseSeconds = 0;
    conn_ = ConnectPostgres(options_.Location, options_.PasswordFile, error);
    if (!conn_) return false;
    return Setup(error);
}

// Runs after each connect, not just the first: prepared statements belong to one database session
// and are gone after a reconnect. The schema part is repeatable, as it creates just what is
// absent.
bool PgAccountStore::Setup(std::string* error) {
    // Cleared first, so that a Setup that stops halfway leaves the store marked as not ready and
    // the next Ready starts again.
    prepared_ = false;
    // Notices (e.g. "relation already exists, skipping") are not the server log's business.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    // The whole script goes out in one call; processing stops at the first error and the result
    // returned is that of the last command run.
    PGresult* r = PQexec(conn_, kSchema);
    const bool ok = Succeeded(r);
    PQclear(r);
    if (!ok) {
        // The message is read before the ROLLBACK, which would replace it. The ROLLBACK itself is
        // needed because the script's own BEGIN has left an aborted transaction open, and it also
        // lets go of the advisory lock.
        if (error) *error = std::string("cannot create the tables: ") + PQerrorMessage(conn_);
        Simple("ROLLBACK");
        return false;
    }
    for (const Statement& s : kStatements) {
        // Zero parameter types: the server works them out from the SQL and its casts.
        r = PQprepare(conn_, s.Name, s.Sql, 0, nullptr);
        const bool done = Succeeded(r);
        PQclear(r);
        if (!done) {
            if (error) *error = std::string("cannot prepare ") + s.Name + ": " + PQerrorMessage(conn_);
            return false;
        }
    }
    prepared_ = true;
    return true;
}

// The gate in front of the methods' database work: true when the connection is up and the
// statements are prepared. The status is what libpq last saw, so a link that died unnoticed still
// passes here and shows up in Run or Begin.
bool PgAccountStore::Ready(std::string* error) {
    if (!conn_) return false;
    if (PQstatus(conn_) == CONNECTION_OK && prepared_) return true;
    // Connecting again blocks the server's loop (up to connect_timeout): while the database is
    // away, at most one try every few seconds; the calls in between fail at once.
    using namespace std::chrono;
    // A steady clock, because only the gap between two tries in this process matters and a changed
    // system time must not stretch or shorten it.
    const int64_t now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    if (now < nextReconnectMs_) return false;
    // Reconnects with the parameters of the first connection and gives a new database session,
    // hence the Setup that follows.
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK || !Setup(error)) {
        // Setup writes its own, more exact message; this fills in the connection's message only
        // where nothing was written yet.
        if (error && error->empty()) *error = PQerrorMessage(conn_);
        // Counted from the start of the failed try, so the time spent waiting for the connection
        // is part of the gap. A success leaves the old value, which lies in the past.
        nextReconnectMs_ = now + kReconnectGapMs;
        return false;
    }
    return true;
}

// Sends a prepared statement with text parameters; an empty optional goes as SQL NULL. The caller
// owns the result and has to PQclear it after failure as well.
PGresult* PgAccountStore::Run(const char* statement, const std::vector<Param>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    // These pointers lead into the strings of params, which outlive both the first send and the
    // repeat.
    for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
    const auto run = [&] {
        return PQexecPrepared(conn_, statement, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0);
    };
    PGresult* r = run();
    // The connection turned out dead (the database restarted, a network blip): connect again
    // and send the statement once more. Not inside a transaction, which died with it.
    if (!Succeeded(r) && !inTransaction_ && PQstatus(conn_) == CONNECTION_BAD && Ready()) {
        PQclear(r);
        r = run();
    }
    // May be the first, failed result when no second try was made, so callers test it with
    // Succeeded.
    return r;
}

bool PgAccountStore::Simple(const char* sql) {
    PGresult* r = PQexec(conn_, sql);
    const bool ok = Succeeded(r);
    PQclear(r);
    return ok;
}

// Trying BEGIN again on a new connection is harmless, because no work of the transaction has been
// done yet.
bool PgAccountStore::Begin() {
    bool ok = Simple("BEGIN");
    if (!ok && PQstatus(conn_) == CONNECTION_BAD && Ready()) ok = Simple("BEGIN");
    // Tells Run not to repeat a statement on a fresh connection, where it would commit on its own,
    // apart from the writes lost with the old transaction.
    inTransaction_ = ok;
    return ok;
}

// Ends what Begin started. True only for a commit that went through; otherwise it rolls back and
// returns false, so callers can return its result directly as their own failure.
bool PgAccountStore::Finish(bool commit) {
    inTransaction_ = false;
    if (commit && Simple("COMMIT")) return true;
    Simple("ROLLBACK");
    return false;
}

// An unknown name and a database error both come back as nullopt.
std::optional<Account> PgAccountStore::Find(const std::string& name) {
    if (!Ready()) return std::nullopt;
    PGresult* r = Run("find", {name});
    std::optional<Account> out;
    if (Succeeded(r) && PQntuples(r) == 1) out = AccountOf(r);
    PQclear(r);
    return out;
}

// The insert does nothing for a known name, and "count_login" then returns the updated row, so no
// separate read is needed and Logins already includes this login.
std::optional<Account> PgAccountStore::LoginOrCreate(const std::string& name) {
    if (!Ready()) return std::nullopt;
    PGresult* r = Run("insert", {name, std::to_string(options_.DefaultCoins),
                                 std::to_string(NewUserNumber())});
    const bool inserted = Succeeded(r);
    PQclear(r);
    if (!inserted) return std::nullopt;
    r = Run("count_login", {name});
    std::optional<Account> out;
    if (Succeeded(r) && PQntuples(r) == 1) out = AccountOf(r);
    PQclear(r);
    return out;
}

void PgAccountStore::CountDisconnect(const std::string& name) {
    if (!Ready()) return;
    // The outcome is dropped, but the result still has to be freed.
    PQclear(Run("count_disconnect", {name}));
}

// Charge and note stand or fall together. The arguments are tested before Ready, so a bad row does
// not cause a reconnect. Charging 50 from a balance of 30 leaves 0, while the penalty row says 50.
bool PgAccountStore::ChargePenalty(const PenaltyRow& row) {
    if (row.Name.empty() || row.Coins < 0 || !Ready()) return false;
    if (!Begin()) return false;
    PGresult* r = Run("charge", {row.Name, std::to_string(row.Coins)});
    // The UPDATE succeeds even if no such account exists; the row count catches that, and Finish
    // then rolls back.
    bool ok = Succeeded(r) && RowsChanged(r, 1);
    PQclear(r);
    if (ok) {
        r = Run("note_penalty", {options_.ServerId, row.Name, std::to_string(row.TableId),
                                 std::to_string(row.HandNumber), std::to_string(row.Coins)});
        ok = Succeeded(r);
        PQclear(r);
    }
    return Finish(ok);
}

// Repeats the whole hand up to five times, but only for failures that TryRecordHand marks as worth
// it. Ready is asked each time: after a lost connection it reconnects, and while the reconnect gap
// runs it ends the loop at once instead of spinning.
bool PgAccountStore::RecordHand(const HandRow& row) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!Ready()) return false;
        bool retry = false;
        if (TryRecordHand(row, &retry)) return true;
        if (!retry) return false;
    }
    return false;
}

// One attempt at the hand in one transaction: balances, hand row, bonus rows. The caller sets
// *retry to false beforehand; it is only ever raised here.
bool PgAccountStore::TryRecordHand(const HandRow& row, bool* retry) {
    // Takes over the result and frees it. The error code and the connection state are read first,
    // because the ROLLBACK in Finish can change the state. A missing account or a broken floor is
    // no SQL error, so there is no code, *retry stays false and the same refusal is not tried
    // again.
    const auto failed = [&](PGresult* r) {
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        // 40001 serialization failure, 40P01 deadlock: the whole hand may be tried again; so
        // may a hand whose connection died before its COMMIT went out (the database rolled it
        // back).
        if (state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0)) *retry = true;
        if (PQstatus(conn_) == CONNECTION_BAD) *retry = true;
        PQclear(r);
        return Finish(false);
    };
    if (!Begin()) return false;
    // Seats in name order: every server locks the same rows in the same order.
    std::array<int, 4> order{0, 1, 2, 3};
    // Sorts seat numbers, not seats: the names d, b, empty, a give the order 2, 3, 1, 0. If two
    // servers took the rows of the same players in opposite orders, each could wait for the other.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return row.Seats[a].Name < row.Seats[b].Name; });
    // Empty becomes SQL NULL, which turns off the floor test in "apply_seat".
    const Param floor = row.BalanceFloor ? Param(std::to_string(*row.BalanceFloor)) : std::nullopt;
    for (int i : order) {
        const SeatResult& s = row.Seats[i];
        if (s.Name.empty()) continue;
        // The client counts the same way: a change of 0 is a win when the seat's total was
        // positive, else a loss.
        const bool win = s.CoinsChange > 0 || (s.CoinsChange == 0 && s.RoundValue >= 1);
        // Five texts and the floor, in the order $1 to $6. The bonus adds to coins but not to
        // points.
        PGresult* r = Run("apply_seat", {s.Name, std::to_string(s.CoinsChange), win ? "1" : "0", win ? "0" : "1",
                                         std::to_string(s.PropsBonus), floor});
        // No row changed: the account is missing or the floor would be broken.
        if (!Succeeded(r) || !RowsChanged(r, 1)) return failed(r);
        PQclear(r);
    }
    // Starts with the six values of the hand itself; the loop then adds name and coins for each
    // seat, so seat 0 becomes $7 and $8 and seat 3 becomes $13 and $14. This loop runs in seat
    // order, not in the locking order used above.
    std::vector<Param> hand{options_.ServerId,       std::to_string(row.TableId), std::to_string(row.HandNumber),
                            std::to_string(row.Banker), std::to_string(row.Winner), row.Drawn ? "1" : "0"};
    for (const SeatResult& s : row.Seats) {
        // An empty seat is stored as NULL, so no name search finds it; its coins are still sent
        // because the column does not allow NULL.
        hand.push_back(s.Name.empty() ? Param() : Param(s.Name));
        hand.push_back(std::to_string(s.CoinsChange));
    }
    PGresult* r = Run("insert_hand", hand);
    if (!Succeeded(r) || PQntuples(r) != 1) return failed(r);
    // Left as text, since its next use is as a text parameter. RETURNING gives the id of this very
    // insert, whatever other servers insert meanwhile.
    const std::string handId = PQgetvalue(r, 0, 0);
    PQclear(r);
    for (int i = 0; i < 4; ++i) {
        const SeatResult& s = row.Seats[i];
        // A bonus of 0 gets no row; "last_hands" sums over no rows to 0, so the reader sees the
        // same.
        if (s.Name.empty() || s.PropsBonus == 0) continue;
        r = Run("insert_bonus", {handId, std::to_string(i), s.Name, std::to_string(s.PropsBonus)});
        if (!Succeeded(r)) return failed(r);
        PQclear(r);
    }
    // Once the COMMIT has gone out its fate is the database's: a hand whose answer is lost is
    // not sent again (it may be in).
    inTransaction_ = false;
    // Sent directly instead of through Finish, and *retry is not touched after this point, so
    // RecordHand does not repeat a hand whose commit failed or went unanswered.
    r = PQexec(conn_, "COMMIT");
    const bool committed = Succeeded(r);
    PQclear(r);
    if (!committed) Simple("ROLLBACK");
    return committed;
}

// Granted when the row was inserted, already belonged to this id, or had an expired lease. With a
// 60 second lease given at 12:00:00, another id is refused until 12:01:00 and granted from then
// on.
SessionClaim PgAccountStore::ClaimSession(const std::string& name) {
    if (!Ready()) return SessionClaim::Failed;
    // A release still waiting from earlier must not survive a new claim: the next RenewSessions
    // would delete the row of a player who is back.
    pendingReleases_.erase(name);
    PGresult* r = Run("claim", {name, options_.ServerId, std::to_string(options_.LeaseSeconds)});
    // RETURNING yields a row only when the insert or update took place, so success without a row
    // means that another server holds the name.
    const SessionClaim out = !Succeeded(r)         ? SessionClaim::Failed
                             : PQntuples(r) == 1 ? SessionClaim::Granted
                                                 : SessionClaim::HeldElsewhere;
    PQclear(r);
    return out;
}

void PgAccountStore::ReleaseSession(const std::string& name) {
    // A null result stands for a database that was not asked. PQclear accepts null, so both cases
    // share the end of the method.
    PGresult* r = Ready() ? Run("release", {name, options_.ServerId}) : nullptr;
    // Not given up now (the database is away): given up before the next renewal, so that the
    // renewals do not keep holding a name nobody plays here any more.
    if (!r || !Succeeded(r)) pendingReleases_.insert(name);
    PQclear(r);
}

// First gives up the names in pendingReleases_, then extends what is left under this id. In the
// reverse order a name nobody uses here would get one more full lease.
bool PgAccountStore::RenewSessions() {
    if (!Ready()) return false;
    for (auto it = pendingReleases_.begin(); it != pendingReleases_.end();) {
        PGresult* r = Run("release", {*it, options_.ServerId});
        const bool done = Succeeded(r);
        PQclear(r);
        // Stops at the first failure and skips the renewal; the name and those after it stay in
        // the set for the next call.
        if (!done) return false;
        // Erasing makes the iterator invalid, so the loop goes on from the one that erase returns.
        it = pendingReleases_.erase(it);
    }
    PGresult* r = Run("renew", {options_.ServerId, std::to_string(options_.LeaseSeconds)});
    const bool ok = Succeeded(r);
    PQclear(r);
    return ok;
}

// A single statement makes both rows, so it is atomic without Begin, and Run may repeat it on a
// lost connection.
NewAccount PgAccountStore::CreateAccount(const std::string& name, const std::string& nickname,
                                         const std::string& passwordHash) {
    if (!Ready()) return NewAccount::Failed;
    PGresult* r = Run("create_account", {name, nickname, std::to_string(options_.DefaultCoins),
                                         std::to_string(NewUserNumber()), passwordHash});
    // The password insert takes its row from the new account: one row back means both were
    // written, none means the name was there before.
    const NewAccount out = !Succeeded(r)        ? NewAccount::Failed
                           : PQntuples(r) == 1 ? NewAccount::Created
                                               : NewAccount::NameTaken;
    PQclear(r);
    return out;
}

// Nullopt with *failed false means the name has no password row; with *failed true the database
// gave no answer. The pointer must not be null.
std::optional<std::string> PgAccountStore::PasswordHash(const std::string& name, bool* failed) {
    *failed = false;
    if (!Ready()) {
        *failed = true;
        return std::nullopt;
    }
    PGresult* r = Run("password_hash", {name});
    std::optional<std::string> out;
    if (!Succeeded(r)) *failed = true;
    else if (PQntuples(r) == 1) out = Text(r, 0, 0);
    PQclear(r);
    return out;
}

// Changes the hash only while oldHash is still the stored one; a false result can mean an error,
// an unknown name or a hash replaced by someone else first.
bool PgAccountStore::ReplacePasswordHash(const std::string& name, const std::string& oldHash,
                                         const std::string& newHash) {
    if (!Ready()) return false;
    PGresult* r = Run("replace_hash", {name, oldHash, newHash});
    const bool ok = Succeeded(r) && RowsChanged(r, 1);
    PQclear(r);
    return ok;
}

std::optional<std::vector<HandSummary>> PgAccountStore::LastHands(const std::string& name, int count) {
    if (!Ready()) return std::nullopt;
    // PostgreSQL rejects a negative LIMIT, so a negative count asks for 0 rows instead of failing.
    PGresult* r = Run("last_hands", {name, std::to_string(count < 0 ? 0 : count)});
    std::optional<std::vector<HandSummary>> out;
    if (Succeeded(r)) {
        // Creates the list before reading rows, so a name without hands gives an empty list and
        // nullopt remains the sign of a failed query.
        out.emplace();
        for (int i = 0; i < PQntuples(r); ++i) {
            HandSummary h;
            h.FinishedAt = Int(r, i, 0);
            h.TableId = Int(r, i, 1);
            h.HandNumber = Int(r, i, 2);
            h.Seat = static_cast<int>(Int(r, i, 3));
            h.CoinsChange = Int(r, i, 4);
            h.Drawn = Int(r, i, 6) != 0;
            // The winner column is a seat number; in a drawn hand it is ignored.
            h.Won = !h.Drawn && Int(r, i, 5) == h.Seat;
            h.PropsBonus = Int(r, i, 7);
            out->push_back(h);
        }
    }
    PQclear(r);
    return out;
}

// Adds a failure and reads the count in one statement, so two servers noting the same who at once
// both get counted. The returned hold is the stored one, since this call does not set it.
std::optional<SigninFailures> PgAccountStore::NoteSigninFailure(const std::string& who, int64_t nowMs,
                                                                int64_t forgetMs) {
    if (!Ready()) return std::nullopt;
    PGresult* r = Run("note_failure", {who, std::to_string(nowMs), std::to_string(forgetMs)});
    std::optional<SigninFailures> out;
    if (Succeeded(r) && PQntuples(r) == 1) out = SigninFailures{static_cast<int>(Int(r, 0, 0)), Int(r, 0, 1)};
    PQclear(r);
    return out;
}

// Succeeds without effect if who has no row, so the failure has to be noted first. A shorter hold
// than the stored one leaves the longer in place.
bool PgAccountStore::HoldSignin(const std::string& who, int64_t untilMs) {
    if (!Ready()) return false;
    PGresult* r = Run("hold_signin", {who, std::to_string(untilMs)});
    const bool ok = Succeeded(r);
    PQclear(r);
    return ok;
}

std::optional<int64_t> PgAccountStore::SigninHeldUntil(const std::string& who) {
    if (!Ready()) return std::nullopt;
    PGresult* r = Run("held_until", {who});
    std::optional<int64_t> out;
    // A good answer without a row means no failures on record and gives 0; nullopt is left for the
    // case where the database could not be asked.
    if (Succeeded(r)) out = PQntuples(r) == 1 ? Int(r, 0, 0) : 0;
    PQclear(r);
    return out;
}

// Deletes count and hold together; an error goes unreported, and the old count then stays.
void PgAccountStore::ClearSigninFailures(const std::string& who) {
    if (!Ready()) return;
    PQclear(Run("clear_failures", {who}));
}

// With nowMs 1000000 and forgetMs 600000, rows last touched before 400000 go, unless their hold
// runs past 1000000.
void PgAccountStore::PruneSigninFailures(int64_t nowMs, int64_t forgetMs) {
    if (!Ready()) return;
    PQclear(Run("prune_failures", {std::to_string(nowMs), std::to_string(forgetMs)}));
}

}  // namespace tg::server
