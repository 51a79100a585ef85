// The PostgreSQL account store: several servers share one player base. Every statement is
// prepared on the connection; a hand is one transaction whose seats are locked in name order,
// so two servers recording hands of the same people wait for each other instead of
// deadlocking. A lost connection is opened again on the next call.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/store/account_store.h"

struct pg_conn;
struct pg_result;

namespace tg::server {

class PgAccountStore final : public AccountStore {
 public:
    PgAccountStore() = default;
    ~PgAccountStore() override;
    PgAccountStore(const PgAccountStore&) = delete;
    PgAccountStore& operator=(const PgAccountStore&) = delete;

    // Connects (options.Location is the URI), creates the tables when missing and prepares the
    // statements; false with a reason on failure.
    bool Open(const StoreOptions& options, std::string* error);

    std::optional<Account> LoginOrCreate(const std::string& name) override;
    std::optional<Account> Find(const std::string& name) override;
    void CountDisconnect(const std::string& name) override;
    bool RecordHand(const HandRow& row) override;
    bool ChargePenalty(const PenaltyRow& row) override;
    SessionClaim ClaimSession(const std::string& name) override;
    void ReleaseSession(const std::string& name) override;
    bool RenewSessions() override;
    const std::string& ServerId() const override { return options_.ServerId; }
    NewAccount CreateAccount(const std::string& name, const std::string& nickname,
                             const std::string& passwordHash) override;
    std::optional<std::string> PasswordHash(const std::string& name, bool* failed) override;
    bool ReplacePasswordHash(const std::string& name, const std::string& oldHash,
                             const std::string& newHash) override;
    std::optional<std::vector<HandSummary>> LastHands(const std::string& name, int count) override;
    std::optional<SigninFailures> NoteSigninFailure(const std::string& who, int64_t nowMs, int64_t forgetMs) override;
    bool HoldSignin(const std::string& who, int64_t untilMs) override;
    std::optional<int64_t> SigninHeldUntil(const std::string& who) override;
    void ClearSigninFailures(const std::string& who) override;
    void PruneSigninFailures(int64_t nowMs, int64_t forgetMs) override;

 private:
    using Param = std::optional<std::string>;
    // Connected with the statements prepared, connecting again if the connection was lost.
    bool Ready(std::string* error = nullptr);
    bool Setup(std::string* error);
    // Runs a prepared statement; the result (never nullptr) is the caller's to PQclear.
    pg_result* Run(const char* statement, const std::vector<Param>& params);
    bool Simple(const char* sql);
    // BEGIN (connecting again first when the connection turned out dead); COMMIT when `commit`
    // and it succeeds, else ROLLBACK; false when nothing was committed.
    bool Begin();
    bool Finish(bool commit);
    // One try of a hand's transaction; *retry is set when the database asks for another
    // (a deadlock or a serialization failure).
    bool TryRecordHand(const HandRow& row, bool* retry);

    StoreOptions options_;
    pg_conn* conn_ = nullptr;
    bool prepared_ = false;
    bool inTransaction_ = false;
    std::set<std::string> pendingReleases_;  // names whose release the database missed
    static constexpr int64_t kReconnectGapMs = 3000;
    int64_t nextReconnectMs_ = 0;  // steady clock; no reconnect before it
};

}  // namespace tg::server
