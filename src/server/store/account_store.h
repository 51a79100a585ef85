// Accounts, the record of finished hands and who is logged in where, behind one small interface
// with two back ends: a SQLite file (the default, one server) and PostgreSQL (several servers
// sharing one player base). Both prepare every statement and write a hand's balances, counts
// and rows in one transaction, so a crash leaves either the whole hand or none of it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tg::server {

struct Account {
    std::string Name;        // the login name (UTF-8)
    std::string Nickname;    // UTF-8
    int Sex = 1;
    std::string HeadCode = "m1";
    std::string Location;    // UTF-8
    int64_t Points = 0, Credit = 0, Coins = 0;
    std::string LevelTitle;  // UTF-8
    int64_t Logins = 0, Disconnects = 0, Wins = 0, Losses = 0;
    std::string Badge;       // UTF-8
    int64_t UserKey = 0;
};

struct SeatResult {
    std::string Name;       // empty for a seat that is not stored (a bot)
    int64_t CoinsChange = 0;
    int64_t RoundValue = 0;  // decides a win or a loss when the change is 0
    // A props table's bonus for the hand: added to the balance with the change, but neither to
    // the points nor to the win/loss count (the client counts those from the change alone).
    int64_t PropsBonus = 0;
};

struct HandRow {
    int64_t TableId = 0;
    int64_t HandNumber = 0;
    int Banker = 0;
    int Winner = -1;
    bool Drawn = false;
    std::array<SeatResult, 4> Seats;
    // The lowest balance a stored seat may end the hand with, checked by the seat's UPDATE in
    // the database: when any seat would end below it the whole hand is rolled back and
    // RecordHand fails. Unset: no floor, a loss larger than the balance leaves it negative
    // (the client shows such a balance as 0).
    std::optional<int64_t> BalanceFloor;
};

// A person who left a table during a hand pays the table's penalty.
struct PenaltyRow {
    std::string Name;
    int64_t TableId = 0;
    int64_t HandNumber = 0;
    int64_t Coins = 0;  // taken from the balance, which does not go below 0
};

// One finished hand as one of its people played it (the sign-in service's figures).
struct HandSummary {
    int64_t FinishedAt = 0;  // Unix seconds
    int64_t TableId = 0;
    int64_t HandNumber = 0;
    int Seat = 0;
    int64_t CoinsChange = 0;
    int64_t PropsBonus = 0;  // a props table's bonus for the seat, beside the change
    bool Won = false;  // the hand's winner was this seat
    bool Drawn = false;
};

enum class NewAccount {
    Created,
    NameTaken,  // an account of that name exists, with a password or without one
    Failed,     // the database failed
};

// What the store knows of a wrong sign-in attempt's maker (an address, a name).
struct SigninFailures {
    int Count = 0;            // wrong attempts in a row, this one included
    int64_t HeldUntilMs = 0;  // the hold already on (the caller's clock); 0 for none
};

enum class SessionClaim {
    Granted,        // the name is this server's now (or was already)
    HeldElsewhere,  // another server holds it and its lease has not run out
    Failed,         // the database failed: treat as refused
};

class AccountStore {
 public:
    virtual ~AccountStore() = default;

    // The account, created with the default coins when the name is new; its login count is
    // raised by one. Nothing when the database fails.
    virtual std::optional<Account> LoginOrCreate(const std::string& name) = 0;
    virtual std::optional<Account> Find(const std::string& name) = 0;
    virtual void CountDisconnect(const std::string& name) = 0;

    // Applies a finished hand: balances, points, win/loss counts, one row in `hands` and one in
    // `props_bonuses` for each stored seat with a props bonus, in one transaction. False (and
    // nothing written) when any step fails: a database error, a stored seat whose account does
    // not exist, or a balance that would end below the hand's floor.
    virtual bool RecordHand(const HandRow& row) = 0;
    // Takes the penalty from the balance and keeps a row of it in `penalties`, in one
    // transaction. False (and nothing written) when the account is unknown or a step fails.
    virtual bool ChargePenalty(const PenaltyRow& row) = 0;

    // A name is logged in at one server at a time. The claim holds a lease that the server
    // renews (RenewSessions, a few times per lease); a lease that ran out (its server crashed
    // or lost the database) is taken over by the next claim. Claiming a name this server
    // already holds renews it.
    virtual SessionClaim ClaimSession(const std::string& name) = 0;
    // Gives the name up if this server holds it; nothing otherwise.
    virtual void ReleaseSession(const std::string& name) = 0;
    // Extends the lease of every name this server holds; false when the database failed.
    virtual bool RenewSessions() = 0;
    virtual const std::string& ServerId() const = 0;

    // The sign-in service's side. Passwords are stored as the hash string the service made
    // (Argon2id), in a table of their own beside the accounts, so that databases made before it
    // gain the table when they are opened and keep their accounts as they were.

    // A new account with a password: the default coins, the nickname given. NameTaken when an
    // account of that name exists already, also one made by a game login without a password
    // (nobody can claim it by registering).
    virtual NewAccount CreateAccount(const std::string& name, const std::string& nickname,
                                     const std::string& passwordHash) = 0;
    // The stored hash; nothing for an unknown name or an account without a password, and nothing
    // with *failed set when the database failed.
    virtual std::optional<std::string> PasswordHash(const std::string& name, bool* failed) = 0;
    // Replaces the hash only while it is still oldHash, so that of two changes at once only one
    // lands. False when it was not replaced (another hash stands, or the database failed).
    virtual bool ReplacePasswordHash(const std::string& name, const std::string& oldHash,
                                     const std::string& newHash) = 0;
    // The name's last `count` hands, the latest first; nothing when the database failed.
    virtual std::optional<std::vector<HandSummary>> LastHands(const std::string& name, int count) = 0;

    // Wrong sign-in attempts by who made them, kept in the store so that every sign-in service
    // sharing it counts them together. `who` is the caller's key ("a:ADDRESS", "n:NAME"), times
    // are the caller's milliseconds. A count whose last failure is older than forgetMs and whose
    // hold is over starts again from 1.
    virtual std::optional<SigninFailures> NoteSigninFailure(const std::string& who, int64_t nowMs,
                                                            int64_t forgetMs) = 0;
    // Holds `who` back until untilMs (or longer, when a longer hold is on already).
    virtual bool HoldSignin(const std::string& who, int64_t untilMs) = 0;
    // The end of the hold on `who`, 0 when none was ever set; nothing when the database failed.
    virtual std::optional<int64_t> SigninHeldUntil(const std::string& who) = 0;
    virtual void ClearSigninFailures(const std::string& who) = 0;
    // Forgets every maker whose last failure is older than forgetMs and whose hold is over.
    virtual void PruneSigninFailures(int64_t nowMs, int64_t forgetMs) = 0;
};

struct StoreOptions {
    // A SQLite file path, or a PostgreSQL URI ("postgresql://..." or "postgres://...") without
    // a password in it.
    std::string Location;
    // PostgreSQL only: a file whose first line is the password; empty: libpq's own sources
    // (PGPASSWORD, ~/.pgpass) or none.
    std::string PasswordFile;
    int64_t DefaultCoins = 10000;
    // Who holds a session. Empty: "local" for SQLite (one server per file, so a restarted
    // server gets its names back at once), host:pid:random for PostgreSQL.
    std::string ServerId;
    int LeaseSeconds = 60;
};

// True when the location names a PostgreSQL database rather than a SQLite file.
bool IsPostgresLocation(const std::string& location);

// A new account's user number (1..10^9), which its spectators' keys name: drawn from the
// system's generator, so that numbers follow no order anyone could count along.
int64_t NewUserNumber();

// Opens the store the location names and creates its tables when they are missing; nothing,
// with a reason (never containing a password), on failure.
std::unique_ptr<AccountStore> OpenAccountStore(const StoreOptions& options, std::string* error);

}  // namespace tg::server
