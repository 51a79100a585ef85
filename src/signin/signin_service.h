#pragma once
// The sign-in service's answers, apart from HTTP: a request is its path, its body (JSON) and the
// address it came from; the answer a status, a JSON body, and how long to hold the answer back
// before sending it. The HTTP layer (main.cpp) only carries them, so that the tests and the fuzz
// target drive exactly what the network reaches.
//
// Every endpoint is a POST of one JSON object of strings:
//   /register  {name, password, nickname}      201 the account is made
//   /signin    {name, password}                200 a login key, the game server, a figures token
//                                                  and the profile
//   /password  {name, old_password, new_password}   200 the password is changed
//   /figures   {name, token}                   200 balance, hands played, wins, the last hands
//   /watch     {name, token, player}           200 a spectator key for the token's holder to
//                                                  watch the named player's seat
// Errors: 400 malformed (with the reason; never quoting a password), 401 wrong name or password
// (the same words and the same work for both), 404 no such endpoint (or no such player to
// watch), 409 the name is taken,
// 413 the body is too large, 429 held back (retry_after_ms), 503 the store or the directory is
// away.
//
// The service keeps nothing of its own between requests: the accounts, the password hashes and
// the counts of wrong attempts are the store's, the login keys and tokens are MACs under the
// shared secret, so that any number of services on one store answer alike.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "server/store/account_store.h"
#include "signin/passwords.h"

namespace tg::signin {

struct SigninSettings {
    std::string Secret;  // the game servers' login secret
    HashCost Cost = HashCost::Interactive();
    // The game server a signed-in player is sent to, as HOST:PORT; nothing with the reason when
    // none can be named now.
    std::function<std::optional<std::string>(std::string* why)> PickGameServer;
    // The wall clock in ms (the keys' expiry, the holds); the system's when unset.
    std::function<int64_t()> NowMs;
    // One line per event; no password, key or token ever goes into one. Nothing when unset.
    std::function<void(const std::string&)> Log;
    int FreeFailures = 5;        // wrong attempts in a row an address or a name may make unheld
    int64_t MaxHoldMs = 60000;   // the longest hold
    int64_t ForgetMs = 600000;   // a count is forgotten this long after its last wrong attempt
    int LastHands = 10;          // hands in the figures
};

struct Answer {
    int Status = 200;
    std::string Body;     // JSON
    int64_t HoldMs = 0;   // hold the answer back this long (a wrong attempt that started a hold)
    int64_t RetryAfterMs = 0;  // 429: when to try again
};

class SigninService {
 public:
    // The store is shared by every worker; the service takes its own lock around each call into
    // it (never around hashing, which is the slow part).
    SigninService(server::AccountStore& store, SigninSettings settings);

    Answer Handle(std::string_view path, std::string_view body, const std::string& address);

    static constexpr std::size_t kMaxBodyBytes = 4096;

 private:
    struct Attempt;
    Answer Register(const Attempt& a);
    Answer SignIn(const Attempt& a);
    Answer ChangePassword(const Attempt& a);
    Answer Figures(const Attempt& a);
    Answer Watch(const Attempt& a);
    // The account of the token's holder (and its last hands, when asked for); an answer when
    // the token is not genuine, the attempt is held, or the store is away.
    std::optional<Answer> TokenHolder(const Attempt& a, std::optional<server::Account>* account,
                                      std::optional<std::vector<server::HandSummary>>* hands);
    // The holds on the address and the name; an answer when the attempt may not go on.
    std::optional<Answer> HeldBack(const std::string& address, const std::string* name);
    // Checks the password against the name's stored hash (or the dummy); the stored hash in
    // *stored when it matched. An answer when the attempt failed (wrong, held, store away).
    std::optional<Answer> CheckPassword(const std::string& address, const std::string& name,
                                        const std::string& password, std::string* stored);
    // Counts a wrong attempt for the address (and the name) and starts their holds; the
    // answer's hold.
    int64_t NoteWrong(const std::string& address, const std::string* name, const char* what);
    int64_t Now() const;
    void Log(const std::string& line) const;

    server::AccountStore& store_;
    SigninSettings settings_;
    std::string dummyHash_;
    std::mutex storeLock_;
    int64_t nextPruneMs_ = 0;  // guarded by storeLock_
};

}  // namespace tg::signin
