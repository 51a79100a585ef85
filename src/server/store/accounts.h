// The SQLite account store: accounts, finished hands and sessions in one file, the default for
// a server on its own. Every statement is prepared; a hand is one transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/store/account_store.h"

// Declared here so that files including this header do not need sqlite3.h; pointers to incomplete
// types are enough for the members.
struct sqlite3;
struct sqlite3_stmt;

namespace tg::server {

// Owns the connection and its prepared statements. Methods share those statements without a lock,
// so two threads must not use one object at the same time.
class SqliteAccountStore final : public AccountStore {
 public:
    SqliteAccountStore() = default;
    ~SqliteAccountStore() override;
    // A copy would hold the same raw pointers, and both destructors would free them.
    SqliteAccountStore(const SqliteAccountStore&) = delete;
    SqliteAccountStore& operator=(const SqliteAccountStore&) = delete;

    // Opens (and creates) the database file; false with a reason on failure. Servers that
    // share the file under one id share their sessions (see StoreOptions::ServerId).
    bool Open(const std::string& path, int64_t defaultCoins, std::string* error,
              const std::string& serverId = "local", int leaseSeconds = 60);

    std::optional<Account> LoginOrCreate(const std::string& name) override;
    std::optional<Account> Find(const std::string& name) override;
    void CountDisconnect(const std::string& name) override;
    bool RecordHand(const HandRow& row) override;
    bool ChargePenalty(const PenaltyRow& row) override;
    SessionClaim ClaimSession(const std::string& name) override;
    void ReleaseSession(const std::string& name) override;
    bool RenewSessions() override;
    // A reference to the member, valid as long as the store lives. It reads "local" until Open
    // sets another id.
    const std::string& ServerId() const override { return serverId_; }
    NewAccount CreateAccount(const std::string& name, const std::string& nickname,
                             const std::string& passwordHash) override;
    std::optional<std::string> PasswordHash(const std::string& name, bool* failed) override;
    bool ReplacePasswordHash(const std::string& name, const std::string& oldHash,
                             const std::string& newHash) override;
    std::optional<std::vector<HandSummary>> LastHands(const std::string& name, int count) override;
    // Times for the sign-in methods come from the caller in milliseconds; they have to share one
    // clock, since they are compared with stored ones.
    std::optional<SigninFailures> NoteSigninFailure(const std::string& who, int64_t nowMs, int64_t forgetMs) override;
    bool HoldSignin(const std::string& who, int64_t untilMs) override;
    std::optional<int64_t> SigninHeldUntil(const std::string& who) override;
    void ClearSigninFailures(const std::string& who) override;
    void PruneSigninFailures(int64_t nowMs, int64_t forgetMs) override;

 private:
    bool Exec(const char* sql);
    sqlite3_stmt* Prepare(const char* sql);

    // Set by Open, closed by the destructor after the statements are finalized.
    sqlite3* db_ = nullptr;
    // Starting balance for accounts made by LoginOrCreate and CreateAccount; existing accounts are
    // not touched when it changes.
    int64_t defaultCoins_ = 10000;
    std::string serverId_ = "local";
    // Length of a session lease in milliseconds, converted from the seconds given to Open.
    int64_t leaseMs_ = 60000;
    // From here on, prepared statements: null until Open fills them, which is what the methods
    // test for. Each use has to end with a reset.
    sqlite3_stmt* find_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* countLogin_ = nullptr;
    sqlite3_stmt* countDisconnect_ = nullptr;
    sqlite3_stmt* applySeat_ = nullptr;
    sqlite3_stmt* insertHand_ = nullptr;
    sqlite3_stmt* insertBonus_ = nullptr;
    sqlite3_stmt* charge_ = nullptr;
    sqlite3_stmt* notePenalty_ = nullptr;
    sqlite3_stmt* claim_ = nullptr;
    sqlite3_stmt* release_ = nullptr;
    sqlite3_stmt* renew_ = nullptr;
    // The three transaction statements. SQLite does not nest BEGIN, so each begin_ needs its
    // commit_ or rollback_ before another method starts one.
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    sqlite3_stmt* createAccount_ = nullptr;
    sqlite3_stmt* insertPassword_ = nullptr;
    sqlite3_stmt* passwordHash_ = nullptr;
    sqlite3_stmt* replaceHash_ = nullptr;
    sqlite3_stmt* lastHands_ = nullptr;
    sqlite3_stmt* noteFailure_ = nullptr;
    sqlite3_stmt* holdSignin_ = nullptr;
    sqlite3_stmt* heldUntil_ = nullptr;
    sqlite3_stmt* clearFailures_ = nullptr;
    sqlite3_stmt* pruneFailures_ = nullptr;
};

}  // namespace tg::server
