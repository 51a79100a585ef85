/*
 * Keeps accounts, finished hands, penalties, password hashes, session leases and sign-in failure
 * counts in SQLite tables. Open creates the tables and prepares the statements that the other
 * methods share, so it has to succeed first; until then those methods fail or do nothing. A call
 * binds its values, steps its statement and resets it, which leaves it ready for the next call.
 * One connection carries it all, so sqlite3_changes has to be read straight after the Step it
 * describes. RecordHand, ChargePenalty and CreateAccount put several writes between begin_ and
 * commit_ and undo them with rollback_ when one fails.
 */
#include "server/store/accounts.h"

#include <sqlite3.h>

#include <chrono>

namespace tg::server {

namespace {

// Runs at each Open; IF NOT EXISTS leaves existing tables and their rows alone, so a column edited
// here does not reach a database that already has the table. Units differ: finished_at, charged_at
// and changed_at hold seconds, while lease_until, last_ms and held_until_ms hold milliseconds. A
// seat nobody took has a NULL name but still needs a coins value. The growing hands.id is what
// LastHands sorts by.
const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  name TEXT PRIMARY KEY,
  nickname TEXT NOT NULL,
  sex INTEGER NOT NULL DEFAULT 1,
  head TEXT NOT NULL DEFAULT 'm1',
  location TEXT NOT NULL DEFAULT '',
  points INTEGER NOT NULL DEFAULT 0,
  credit INTEGER NOT NULL DEFAULT 100,
  coins INTEGER NOT NULL,
  level TEXT NOT NULL DEFAULT '',
  logins INTEGER NOT NULL DEFAULT 0,
  disconnects INTEGER NOT NULL DEFAULT 0,
  wins INTEGER NOT NULL DEFAULT 0,
  losses INTEGER NOT NULL DEFAULT 0,
  badge TEXT NOT NULL DEFAULT '',
  user_key INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS hands (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  finished_at INTEGER NOT NULL,
  table_id INTEGER NOT NULL,
  hand_no INTEGER NOT NULL,
  banker INTEGER NOT NULL,
  winner INTEGER NOT NULL,
  drawn INTEGER NOT NULL,
  seat0 TEXT, coins0 INTEGER NOT NULL,
  seat1 TEXT, coins1 INTEGER NOT NULL,
  seat2 TEXT, coins2 INTEGER NOT NULL,
  seat3 TEXT, coins3 INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS penalties (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  charged_at INTEGER NOT NULL,
  name TEXT NOT NULL,
  table_id INTEGER NOT NULL,
  hand_no INTEGER NOT NULL,
  coins INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS props_bonuses (
  hand_id INTEGER NOT NULL REFERENCES hands(id),
  seat INTEGER NOT NULL,
  name TEXT NOT NULL,
  bonus INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
  name TEXT PRIMARY KEY,
  server_id TEXT NOT NULL,
  lease_until INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS passwords (
  name TEXT PRIMARY KEY REFERENCES accounts(name),
  hash TEXT NOT NULL,
  changed_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS signin_failures (
  who TEXT PRIMARY KEY,
  failures INTEGER NOT NULL,
  last_ms INTEGER NOT NULL,
  held_until_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS hands_seat0 ON hands (seat0);
CREATE INDEX IF NOT EXISTS hands_seat1 ON hands (seat1);
CREATE INDEX IF NOT EXISTS hands_seat2 ON hands (seat2);
CREATE INDEX IF NOT EXISTS hands_seat3 ON hands (seat3);
CREATE INDEX IF NOT EXISTS props_bonuses_hand ON props_bonuses (hand_id);
)sql";

// Wall-clock time, because lease ends are stored in the file and compared by other processes and
// later runs; a steady clock has no meaning outside its own machine's uptime.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Copies the text out, since SQLite's pointer dies at the next step or reset of the statement. SQL
// NULL becomes an empty string, so callers cannot tell the two apart.
std::string Column(sqlite3_stmt* s, int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    return t ? reinterpret_cast<const char*>(t) : "";
}

void BindText(sqlite3_stmt* s, int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's string may go away before
    // the statement is stepped. The length is passed in, so no terminator is looked for.
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

// Runs a prepared statement that returns no rows and resets it for the next use.
bool Step(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    // The step's result is kept first, and the reset comes before the return on failure too: a
    // statement left unreset can hold its lock and its implicit transaction open. Clearing the
    // bindings turns a parameter forgotten by the next caller into NULL instead of a value from
    // the previous call. The change count of the connection survives both calls.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE;
}

}  // namespace

// Works after a failed Open as well: db_ may be set while some or all of the statements are still
// null, so each is tested before it is finalized.
SqliteAccountStore::~SqliteAccountStore() {
    // A server that stops cleanly frees its names at once.
    if (db_) {
        // Prepared here rather than kept as a member, as it runs once. It matches on the server
        // id, so it drops the rows of each name claimed under that id, without waiting for their
        // leases to run out.
        sqlite3_stmt* s = Prepare("DELETE FROM sessions WHERE server_id = ?1");
        if (s) {
            BindText(s, 1, serverId_);
            Step(s);
            sqlite3_finalize(s);
        }
    }
    // Statements have to go before the connection, because sqlite3_close refuses to close while
    // one is still alive. The same list stands at the end of Open; a new statement belongs in
    // both.
    for (sqlite3_stmt* s : {find_, insert_, countLogin_, countDisconnect_, applySeat_, insertHand_, insertBonus_,
                            charge_, notePenalty_, claim_, release_, renew_, begin_, commit_, rollback_,
                            createAccount_, insertPassword_, passwordHash_, replaceHash_, lastHands_,
                            noteFailure_, holdSignin_, heldUntil_, clearFailures_, pruneFailures_})
        if (s) sqlite3_finalize(s);
    if (db_) sqlite3_close(db_);
}

bool SqliteAccountStore::Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Returns null on an SQL error, for example a table or column that does not exist, and leaves the
// reason in sqlite3_errmsg. The caller owns the statement and has to finalize it.
sqlite3_stmt* SqliteAccountStore::Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) return nullptr;
    return s;
}

// Meant for one call per object: it overwrites db_ and the statement pointers without freeing
// earlier ones. When it returns false, whatever was opened so far stays in the members for the
// destructor to release.
bool SqliteAccountStore::Open(const std::string& path, int64_t defaultCoins, std::string* error,
                              const std::string& serverId, int leaseSeconds) {
    defaultCoins_ = defaultCoins;
    serverId_ = serverId.empty() ? "local" : serverId;
    // A negative lease counts as 0, and the widening comes before the multiplication so that large
    // values do not overflow an int. 60 seconds become 60000 ms. With 0 a lease ends the moment it
    // is given, so another server id can take the name at once.
    leaseMs_ = static_cast<int64_t>(leaseSeconds < 0 ? 0 : leaseSeconds) * 1000;
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
        // SQLite normally hands back a connection even when opening fails, and the message is read
        // from it; db_ is null only when there was no memory for one.
        if (error) *error = db_ ? sqlite3_errmsg(db_) : "cannot open";
        return false;
    }
    // Another process may hold the write lock on a shared file; a statement then waits up to two
    // seconds before it fails with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 2000);
    // WAL, synced at checkpoints rather than at every commit: each hand is still one
    // transaction and survives a crash of the process; a crash of the machine may lose the last
    // few hands committed before it, never the file's consistency. A sync per commit (1-20 ms
    // here) would stall every table on the server's one thread at each hand's end and login.
    if (!Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") || !Exec(kSchema)) {
        if (error) *error = sqlite3_errmsg(db_);
        return false;
    }
    find_ = Prepare(
        "SELECT name, nickname, sex, head, location, points, credit, coins, level, logins, "
        "disconnects, wins, losses, badge, user_key FROM accounts WHERE name = ?1");
    // ?1 fills both name and nickname. An existing name makes the insert a no-op that still ends
    // in SQLITE_DONE, so the coins and the number bound for it are simply dropped.
    insert_ = Prepare(
        "INSERT OR IGNORE INTO accounts (name, nickname, sex, head, location, points, credit, coins, "
        "level, badge, user_key) VALUES (?1, ?1, 1, 'm1', '天津', 0, 100, ?2, '新手', '平民', ?3)");
    countLogin_ = Prepare("UPDATE accounts SET logins = logins + 1 WHERE name = ?1");
    countDisconnect_ = Prepare("UPDATE accounts SET disconnects = disconnects + 1 WHERE name = ?1");
    // A balance the hand would take below 0 stays at 0, as the table shows it; ?6: the hand's
    // floor (NULL: none); a seat it would take below matches no row.
    applySeat_ = Prepare(
        "UPDATE accounts SET coins = MAX(0, coins + ?2 + ?5), points = MAX(1, points + ?2), "
        "wins = wins + ?3, losses = losses + ?4 WHERE name = ?1 AND (?6 IS NULL OR coins + ?2 + ?5 >= ?6)");
    insertHand_ = Prepare(
        "INSERT INTO hands (finished_at, table_id, hand_no, banker, winner, drawn, seat0, coins0, "
        "seat1, coins1, seat2, coins2, seat3, coins3) VALUES (strftime('%s','now'), ?1, ?2, ?3, ?4, "
        "?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    insertBonus_ = Prepare("INSERT INTO props_bonuses (hand_id, seat, name, bonus) VALUES (?1, ?2, ?3, ?4)");
    charge_ = Prepare("UPDATE accounts SET coins = MAX(0, coins - ?2) WHERE name = ?1");
    notePenalty_ = Prepare(
        "INSERT INTO penalties (charged_at, name, table_id, hand_no, coins) "
        "VALUES (strftime('%s','now'), ?1, ?2, ?3, ?4)");
    // ?3: now in ms. A row held by another server changes only once its lease has run out.
    claim_ = Prepare(
        "INSERT INTO sessions (name, server_id, lease_until) VALUES (?1, ?2, ?3 + ?4) "
        "ON CONFLICT (name) DO UPDATE SET server_id = excluded.server_id, lease_until = excluded.lease_until "
        "WHERE sessions.server_id = excluded.server_id OR sessions.lease_until <= ?3");
    release_ = Prepare("DELETE FROM sessions WHERE name = ?1 AND server_id = ?2");
    renew_ = Prepare("UPDATE sessions SET lease_until = ?2 WHERE server_id = ?1");
    // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here. A
    // plain BEGIN would take it at the first write, where a transaction that has already read can
    // fail without any wait.
    begin_ = Prepare("BEGIN IMMEDIATE");
    commit_ = Prepare("COMMIT");
    rollback_ = Prepare("ROLLBACK");
    createAccount_ = Prepare(
        "INSERT OR IGNORE INTO accounts (name, nickname, sex, head, location, points, credit, coins, "
        "level, badge, user_key) VALUES (?1, ?2, 1, 'm1', '天津', 0, 100, ?3, '新手', '平民', ?4)");
    insertPassword_ = Prepare(
        "INSERT INTO passwords (name, hash, changed_at) VALUES (?1, ?2, strftime('%s','now'))");
    passwordHash_ = Prepare("SELECT hash FROM passwords WHERE name = ?1");
    // The old hash in the WHERE makes this a compare-and-swap: the row changes only while it still
    // holds the hash the caller saw.
    replaceHash_ = Prepare(
        "UPDATE passwords SET hash = ?3, changed_at = strftime('%s','now') WHERE name = ?1 AND hash = ?2");
    // The seat of the name in each hand it played, its change, and whether it won.
    lastHands_ = Prepare(
        "SELECT finished_at, table_id, hand_no, "
        "CASE ?1 WHEN seat0 THEN 0 WHEN seat1 THEN 1 WHEN seat2 THEN 2 ELSE 3 END, "
        "CASE ?1 WHEN seat0 THEN coins0 WHEN seat1 THEN coins1 WHEN seat2 THEN coins2 ELSE coins3 END, "
        "winner, drawn, "
        "(SELECT COALESCE(SUM(bonus), 0) FROM props_bonuses b WHERE b.hand_id = hands.id AND b.name = ?1) "
        "FROM hands WHERE seat0 = ?1 OR seat1 = ?1 OR seat2 = ?1 OR seat3 = ?1 "
        "ORDER BY id DESC LIMIT ?2");
    // ?2: now, ?3: how long a count is kept after its last failure.
    noteFailure_ = Prepare(
        "INSERT INTO signin_failures (who, failures, last_ms, held_until_ms) VALUES (?1, 1, ?2, 0) "
        "ON CONFLICT (who) DO UPDATE SET failures = CASE WHEN signin_failures.last_ms < ?2 - ?3 "
        "AND signin_failures.held_until_ms <= ?2 THEN 1 ELSE signin_failures.failures + 1 END, last_ms = ?2 "
        "RETURNING failures, held_until_ms");
    // MAX lets a hold grow but not shrink: with 5000 stored, a request for 3000 leaves 5000.
    holdSignin_ = Prepare("UPDATE signin_failures SET held_until_ms = MAX(held_until_ms, ?2) WHERE who = ?1");
    heldUntil_ = Prepare("SELECT held_until_ms FROM signin_failures WHERE who = ?1");
    clearFailures_ = Prepare("DELETE FROM signin_failures WHERE who = ?1");
    // The same test as the restart in noteFailure_, so a row removed here is one whose next
    // failure would have counted as 1 anyway.
    pruneFailures_ = Prepare("DELETE FROM signin_failures WHERE last_ms < ?1 - ?2 AND held_until_ms <= ?1");
    // One failed preparation fails the whole Open, so after success the methods can count on each
    // of these being there.
    for (sqlite3_stmt* s : {find_, insert_, countLogin_, countDisconnect_, applySeat_, insertHand_, insertBonus_,
                            charge_, notePenalty_, claim_, release_, renew_, begin_, commit_, rollback_,
                            createAccount_, insertPassword_, passwordHash_, replaceHash_, lastHands_,
                            noteFailure_, holdSignin_, heldUntil_, clearFailures_, pruneFailures_}) {
        if (!s) {
            if (error) *error = sqlite3_errmsg(db_);
            return false;
        }
    }
    return true;
}

// Gives nullopt both for an unknown name and for a database error; a caller that has to tell them
// apart gets no help here.
std::optional<Account> SqliteAccountStore::Find(const std::string& name) {
    if (!find_) return std::nullopt;
    BindText(find_, 1, name);
    std::optional<Account> out;
    if (sqlite3_step(find_) == SQLITE_ROW) {
        Account a;
        // Column numbers follow the SELECT list of find_ in Open; the two have to change together.
        a.Name = Column(find_, 0);
        a.Nickname = Column(find_, 1);
        a.Sex = sqlite3_column_int(find_, 2);
        a.HeadCode = Column(find_, 3);
        a.Location = Column(find_, 4);
        a.Points = sqlite3_column_int64(find_, 5);
        a.Credit = sqlite3_column_int64(find_, 6);
        a.Coins = sqlite3_column_int64(find_, 7);
        a.LevelTitle = Column(find_, 8);
        a.Logins = sqlite3_column_int64(find_, 9);
        a.Disconnects = sqlite3_column_int64(find_, 10);
        a.Wins = sqlite3_column_int64(find_, 11);
        a.Losses = sqlite3_column_int64(find_, 12);
        a.Badge = Column(find_, 13);
        a.UserKey = sqlite3_column_int64(find_, 14);
        out = a;
    }
    // Done by hand because Step discards rows. It is safe to reset now, as the account already
    // holds copies of the texts.
    sqlite3_reset(find_);
    sqlite3_clear_bindings(find_);
    return out;
}

// Insert-or-ignore, then count, then read back, so a new and a known name take the same path and
// the returned Logins includes this login: a new account comes back with 1. The three statements
// commit separately. No password row is written here; that is CreateAccount's job.
std::optional<Account> SqliteAccountStore::LoginOrCreate(const std::string& name) {
    if (!insert_) return std::nullopt;
    BindText(insert_, 1, name);
    sqlite3_bind_int64(insert_, 2, defaultCoins_);
    sqlite3_bind_int64(insert_, 3, NewUserNumber());
    if (!Step(insert_)) return std::nullopt;
    BindText(countLogin_, 1, name);
    if (!Step(countLogin_)) return std::nullopt;
    return Find(name);
}

// An unknown name updates no row and passes silently, and a database error is dropped too, since
// the caller gets no result.
void SqliteAccountStore::CountDisconnect(const std::string& name) {
    if (!countDisconnect_) return;
    BindText(countDisconnect_, 1, name);
    Step(countDisconnect_);
}

// Takes the coins and writes the penalty row in one transaction, so neither exists without the
// other. The row keeps the full charge even when the balance was smaller: 30 coins charged 50 end
// at 0, with 50 noted. A negative charge is refused, as it would add coins.
bool SqliteAccountStore::ChargePenalty(const PenaltyRow& row) {
    if (!db_ || row.Name.empty() || row.Coins < 0) return false;
    sqlite3_stmt* charge = charge_;
    sqlite3_stmt* note = notePenalty_;
    bool ok = charge && note && begin_ && Step(begin_);
    // Remembered apart from ok, which later steps overwrite: a rollback is due only if the
    // transaction was opened.
    const bool began = ok;
    if (ok) {
        BindText(charge, 1, row.Name);
        sqlite3_bind_int64(charge, 2, row.Coins);
        // An UPDATE that matches nothing still succeeds, so the change count is what shows that
        // the account exists.
        ok = Step(charge) && sqlite3_changes(db_) == 1;
    }
    if (ok) {
        BindText(note, 1, row.Name);
        sqlite3_bind_int64(note, 2, row.TableId);
        sqlite3_bind_int64(note, 3, row.HandNumber);
        sqlite3_bind_int64(note, 4, row.Coins);
        ok = Step(note);
    }
    if (ok) ok = Step(commit_);
    // Covers a failed commit too. A commit refused as busy leaves the transaction open, and the
    // next BEGIN on this connection would then fail.
    if (!ok && began) Step(rollback_);
    return ok;
}

// Applies the seats, adds the hand row, then the bonus rows, in one transaction. One seat with a
// missing account or a broken floor undoes the changes of the others as well, so the coins of a
// hand move together or not at all.
bool SqliteAccountStore::RecordHand(const HandRow& row) {
    if (!begin_ || !Step(begin_)) return false;
    bool ok = true;
    for (const SeatResult& s : row.Seats) {
        // An empty name is a seat without an account: no balance to change, though the seat still
        // gets its place in the hand row below.
        if (s.Name.empty()) continue;
        // The client counts the same way: a change of 0 is a win when the seat's total was
        // positive, else a loss.
        const bool win = s.CoinsChange > 0 || (s.CoinsChange == 0 && s.RoundValue >= 1);
        BindText(applySeat_, 1, s.Name);
        sqlite3_bind_int64(applySeat_, 2, s.CoinsChange);
        sqlite3_bind_int(applySeat_, 3, win ? 1 : 0);
        sqlite3_bind_int(applySeat_, 4, win ? 0 : 1);
        sqlite3_bind_int64(applySeat_, 5, s.PropsBonus);
        // Without a floor the parameter is NULL, which switches off the balance test in the
        // statement; the balance is then cut off at 0.
        if (row.BalanceFloor) sqlite3_bind_int64(applySeat_, 6, *row.BalanceFloor);
        else sqlite3_bind_null(applySeat_, 6);
        // No row changed: the account is missing or the floor would be broken.
        ok = ok && Step(applySeat_) && sqlite3_changes(db_) == 1;
    }
    if (ok) {
        sqlite3_bind_int64(insertHand_, 1, row.TableId);
        sqlite3_bind_int64(insertHand_, 2, row.HandNumber);
        sqlite3_bind_int(insertHand_, 3, row.Banker);
        sqlite3_bind_int(insertHand_, 4, row.Winner);
        sqlite3_bind_int(insertHand_, 5, row.Drawn ? 1 : 0);
        // Each seat takes two neighbouring parameters, name then coins: seat 0 uses 6 and 7, seat
        // 3 uses 12 and 13. The coins stored are the change without the bonus, which goes to
        // props_bonuses.
        for (int i = 0; i < 4; ++i) {
            if (row.Seats[i].Name.empty())
                sqlite3_bind_null(insertHand_, 6 + 2 * i);
            else
                BindText(insertHand_, 6 + 2 * i, row.Seats[i].Name);
            sqlite3_bind_int64(insertHand_, 7 + 2 * i, row.Seats[i].CoinsChange);
        }
        ok = Step(insertHand_);
    }
    // Has to be read before the loop, because each bonus insert replaces the connection's last row
    // id. If the hand insert did not happen, the value is stale, but ok is then false and the loop
    // does not run.
    const int64_t handId = sqlite3_last_insert_rowid(db_);
    for (int i = 0; ok && i < 4; ++i) {
        const SeatResult& s = row.Seats[i];
        if (s.Name.empty() || s.PropsBonus == 0) continue;
        sqlite3_bind_int64(insertBonus_, 1, handId);
        sqlite3_bind_int(insertBonus_, 2, i);
        BindText(insertBonus_, 3, s.Name);
        sqlite3_bind_int64(insertBonus_, 4, s.PropsBonus);
        ok = Step(insertBonus_);
    }
    if (ok && Step(commit_)) return true;
    Step(rollback_);
    return false;
}

// Inserts the name, or takes over its row if this server id holds it already or the lease has
// ended. With a 60000 ms lease given at 1000000, another id gets HeldElsewhere at 1059999 and
// Granted at 1060000. No change without an error means someone else holds the name.
SessionClaim SqliteAccountStore::ClaimSession(const std::string& name) {
    if (!claim_) return SessionClaim::Failed;
    const int64_t now = NowMs();
    BindText(claim_, 1, name);
    BindText(claim_, 2, serverId_);
    sqlite3_bind_int64(claim_, 3, now);
    sqlite3_bind_int64(claim_, 4, leaseMs_);
    if (!Step(claim_)) return SessionClaim::Failed;
    return sqlite3_changes(db_) == 1 ? SessionClaim::Granted : SessionClaim::HeldElsewhere;
}

// The server id in the WHERE protects a name that another server has taken over since: its row is
// left alone.
void SqliteAccountStore::ReleaseSession(const std::string& name) {
    if (!release_) return;
    BindText(release_, 1, name);
    BindText(release_, 2, serverId_);
    Step(release_);
}

// Moves the end of each lease under this id to now plus the lease time. It has to be called more
// often than the lease lasts, or other servers may take the names. Having no sessions to renew is
// still success.
bool SqliteAccountStore::RenewSessions() {
    if (!renew_) return false;
    BindText(renew_, 1, serverId_);
    sqlite3_bind_int64(renew_, 2, NowMs() + leaseMs_);
    return Step(renew_);
}

// Writes the account and its password hash together, so an account made here cannot be left
// without a password. The account goes first, since the password row refers to it.
NewAccount SqliteAccountStore::CreateAccount(const std::string& name, const std::string& nickname,
                                             const std::string& passwordHash) {
    if (!createAccount_ || !Step(begin_)) return NewAccount::Failed;
    BindText(createAccount_, 1, name);
    BindText(createAccount_, 2, nickname);
    sqlite3_bind_int64(createAccount_, 3, defaultCoins_);
    sqlite3_bind_int64(createAccount_, 4, NewUserNumber());
    NewAccount out = NewAccount::Failed;
    if (Step(createAccount_)) {
        // No change from INSERT OR IGNORE means the name exists; its nickname, coins and password
        // stay as they were.
        if (sqlite3_changes(db_) != 1) {
            out = NewAccount::NameTaken;
        } else {
            BindText(insertPassword_, 1, name);
            BindText(insertPassword_, 2, passwordHash);
            if (Step(insertPassword_)) out = NewAccount::Created;
        }
    }
    if (out == NewAccount::Created && Step(commit_)) return out;
    // Also ends the transaction in the NameTaken case, where nothing was written but the write
    // lock is held. A failed commit arrives here with out still at Created, which the next line
    // turns into Failed.
    Step(rollback_);
    return out == NewAccount::NameTaken ? out : NewAccount::Failed;
}

// Three outcomes: a hash; nullopt with *failed false when the name has no password row; nullopt
// with *failed true when the database could not answer. The pointer is written without a test, so
// it must not be null.
std::optional<std::string> SqliteAccountStore::PasswordHash(const std::string& name, bool* failed) {
    *failed = false;
    if (!passwordHash_) {
        *failed = true;
        return std::nullopt;
    }
    BindText(passwordHash_, 1, name);
    std::optional<std::string> out;
    const int rc = sqlite3_step(passwordHash_);
    if (rc == SQLITE_ROW) out = Column(passwordHash_, 0);
    else if (rc != SQLITE_DONE) *failed = true;
    sqlite3_reset(passwordHash_);
    sqlite3_clear_bindings(passwordHash_);
    return out;
}

// False covers an error, an unknown name and a hash that changed in the meantime. Of two callers
// that start from the same old hash, the second finds it gone and changes nothing.
bool SqliteAccountStore::ReplacePasswordHash(const std::string& name, const std::string& oldHash,
                                             const std::string& newHash) {
    if (!replaceHash_) return false;
    BindText(replaceHash_, 1, name);
    BindText(replaceHash_, 2, oldHash);
    BindText(replaceHash_, 3, newHash);
    return Step(replaceHash_) && sqlite3_changes(db_) == 1;
}

// Newest hand first. An empty list means the name has played no recorded hand or count is 0 or
// less; nullopt means the query failed.
std::optional<std::vector<HandSummary>> SqliteAccountStore::LastHands(const std::string& name, int count) {
    if (!lastHands_) return std::nullopt;
    BindText(lastHands_, 1, name);
    // SQLite reads a negative LIMIT as no limit at all, so a negative count is turned into 0 rows.
    sqlite3_bind_int(lastHands_, 2, count < 0 ? 0 : count);
    std::vector<HandSummary> out;
    int rc;
    while ((rc = sqlite3_step(lastHands_)) == SQLITE_ROW) {
        HandSummary h;
        h.FinishedAt = sqlite3_column_int64(lastHands_, 0);
        h.TableId = sqlite3_column_int64(lastHands_, 1);
        h.HandNumber = sqlite3_column_int64(lastHands_, 2);
        h.Seat = sqlite3_column_int(lastHands_, 3);
        h.CoinsChange = sqlite3_column_int64(lastHands_, 4);
        h.Drawn = sqlite3_column_int(lastHands_, 6) != 0;
        // Winner holds a seat number and is compared with the seat of this name. A drawn hand
        // counts as won by nobody, whatever the winner column holds.
        h.Won = !h.Drawn && sqlite3_column_int(lastHands_, 5) == h.Seat;
        h.PropsBonus = sqlite3_column_int64(lastHands_, 7);
        out.push_back(h);
    }
    sqlite3_reset(lastHands_);
    sqlite3_clear_bindings(lastHands_);
    // The loop also ends on an error; the rows read up to then are dropped so that a partial list
    // does not pass for the whole.
    if (rc != SQLITE_DONE) return std::nullopt;
    return out;
}

// Adds one failure for who and returns the new count with the hold already stored. With nowMs
// 1000000 and forgetMs 600000, a last failure at 399999 restarts the count at 1, while one at
// 400000 adds to it. A hold that is still running keeps the old count alive however long ago the
// last failure was.
std::optional<SigninFailures> SqliteAccountStore::NoteSigninFailure(const std::string& who, int64_t nowMs,
                                                                    int64_t forgetMs) {
    if (!noteFailure_) return std::nullopt;
    BindText(noteFailure_, 1, who);
    sqlite3_bind_int64(noteFailure_, 2, nowMs);
    sqlite3_bind_int64(noteFailure_, 3, forgetMs);
    std::optional<SigninFailures> out;
    if (sqlite3_step(noteFailure_) == SQLITE_ROW) {
        out = SigninFailures{sqlite3_column_int(noteFailure_, 0), sqlite3_column_int64(noteFailure_, 1)};
        // The RETURNING row arrives before the statement has finished; the second step completes
        // it and commits. If that fails, the failure was not stored, so the count is withdrawn.
        if (sqlite3_step(noteFailure_) != SQLITE_DONE) out.reset();
    }
    sqlite3_reset(noteFailure_);
    sqlite3_clear_bindings(noteFailure_);
    return out;
}

// Updates an existing row only, so NoteSigninFailure has to come first. For a name without a row
// nothing is held, yet the result is true, because the statement itself succeeded.
bool SqliteAccountStore::HoldSignin(const std::string& who, int64_t untilMs) {
    if (!holdSignin_) return false;
    BindText(holdSignin_, 1, who);
    sqlite3_bind_int64(holdSignin_, 2, untilMs);
    return Step(holdSignin_);
}

// No row gives 0, a time long past, so it reads as not held. Nullopt is kept for a database error,
// which leaves the caller to decide what to do when the answer is unknown.
std::optional<int64_t> SqliteAccountStore::SigninHeldUntil(const std::string& who) {
    if (!heldUntil_) return std::nullopt;
    BindText(heldUntil_, 1, who);
    std::optional<int64_t> out;
    const int rc = sqlite3_step(heldUntil_);
    if (rc == SQLITE_ROW) out = sqlite3_column_int64(heldUntil_, 0);
    else if (rc == SQLITE_DONE) out = 0;
    sqlite3_reset(heldUntil_);
    sqlite3_clear_bindings(heldUntil_);
    return out;
}

// Removes the whole row, so a running hold goes together with the count.
void SqliteAccountStore::ClearSigninFailures(const std::string& who) {
    if (!clearFailures_) return;
    BindText(clearFailures_, 1, who);
    Step(clearFailures_);
}

// Drops rows that are both older than forgetMs and past their hold, so the table does not keep a
// row for each name that ever failed. A hold still running protects its row.
void SqliteAccountStore::PruneSigninFailures(int64_t nowMs, int64_t forgetMs) {
    if (!pruneFailures_) return;
    sqlite3_bind_int64(pruneFailures_, 1, nowMs);
    sqlite3_bind_int64(pruneFailures_, 2, forgetMs);
    Step(pruneFailures_);
}

}  // namespace tg::server
