/*
 * Turns a request's path and JSON body into an Answer. Handle finds the endpoint, reads its
 * fields, checks the name and runs the endpoint's method; SignIn and ChangePassword then pass
 * through CheckPassword, Figures and Watch through TokenHolder. Wrong attempts are counted in the
 * store under "a:" plus the address and "n:" plus the name, and HeldBack reads the holds that
 * NoteWrong sets. Store calls are made under storeLock_, which is not held while passwords are
 * hashed or a game server is picked. HeldBack and NoteWrong take that lock themselves, so they
 * must be called without it.
 */
#include "signin/signin_service.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <map>

#include "server/net/hold_back.h"
#include "wire/account_name.h"
#include "wire/hmac.h"

namespace tg::signin {

using nlohmann::json;

namespace {

// With the replace handler, malformed UTF-8 in a value comes out as U+FFFD; the default handler
// would throw and turn the answer into a 500.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

Answer Error(int status, const std::string& error, const std::string& reason = "") {
    json j = {{"error", error}};
    if (!reason.empty()) j["reason"] = reason;
    return {status, Dump(j)};
}

// One text for an unknown name and for a wrong password, so that the answer does not tell which it
// was. The hold is carried out by the caller of Handle.
Answer WrongNameOrPassword(int64_t hold) {
    Answer a = Error(401, "wrong name or password");
    a.HoldMs = hold;
    return a;
}

Answer StoreAway() { return Error(503, "the accounts cannot be reached now; try again later"); }

// The body's fields: one JSON object whose members are exactly `names`, every one a string.
// Empty when it is so; else the reason, which names fields and never quotes a value.
std::string ReadFields(std::string_view body, std::initializer_list<const char*> names,
                       std::map<std::string, std::string>* out) {
    // The false turns exceptions off; bad JSON gives a discarded value instead.
    const json j = json::parse(body.begin(), body.end(), nullptr, false);
    if (j.is_discarded()) return "the body is not JSON";
    if (!j.is_object()) return "the body is not a JSON object";
    for (const char* name : names) {
        const auto it = j.find(name);
        if (it == j.end()) return std::string("\"") + name + "\" is missing";
        if (!it->is_string()) return std::string("\"") + name + "\" is not a string";
        (*out)[name] = it->get<std::string>();
    }
    // All the names were found by now, so a different count means extra members. A member written
    // twice counts once, with its last value.
    if (j.size() != names.size()) return "the body has fields this request does not take";
    return "";
}

}  // namespace

// One request's checked input, as the endpoint methods get it. Path is the endpoint's name without
// its slash, a view of a literal in the endpoint table. Asking for a field the endpoint does not
// list throws from at(), which Handle answers with 500.
struct SigninService::Attempt {
    std::map<std::string, std::string> Fields;
    std::string Address;
    std::string_view Path;
    const std::string& operator[](const char* name) const { return Fields.at(name); }
};

// The dummy hash takes its cost from settings_, so settings_ has to be declared before dummyHash_
// in the class. StartSodium must have run before this constructor.
SigninService::SigninService(server::AccountStore& store, SigninSettings settings)
    : store_(store), settings_(std::move(settings)), dummyHash_(MakeDummyHash(settings_.Cost)) {}

int64_t SigninService::Now() const {
    // A clock given in the settings replaces the system's. Holds and expiries are all reckoned
    // from this one function, in milliseconds since the Unix epoch.
    if (settings_.NowMs) return settings_.NowMs();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void SigninService::Log(const std::string& line) const {
    if (settings_.Log) settings_.Log(line);
}

// The checks run from cheap to dear: path, size, JSON, the name's form, and the password work
// last. Exceptions from an endpoint method end here as a 500.
Answer SigninService::Handle(std::string_view path, std::string_view body, const std::string& address) {
    try {
        struct Endpoint {
            const char* Path;
            std::initializer_list<const char*> Fields;
            Answer (SigninService::*Run)(const Attempt&);
        };
        // A new request needs a row here. Its fields are exactly the members the body must have,
        // and "name" has to be among them, because Handle reads it for every endpoint.
        static const Endpoint kEndpoints[] = {
            {"/register", {"name", "password", "nickname"}, &SigninService::Register},
            {"/signin", {"name", "password"}, &SigninService::SignIn},
            {"/password", {"name", "old_password", "new_password"}, &SigninService::ChangePassword},
            {"/figures", {"name", "token"}, &SigninService::Figures},
            {"/watch", {"name", "token", "player"}, &SigninService::Watch},
        };
        const Endpoint* endpoint = nullptr;
        for (const Endpoint& e : kEndpoints)
            if (path == e.Path) endpoint = &e;
        if (!endpoint) return Error(404, "no such request");
        // Checked here too, so that the limit holds whatever server calls Handle.
        if (body.size() > kMaxBodyBytes)
            return Error(413, "the body is larger than " + std::to_string(kMaxBodyBytes) + " bytes");
        Attempt a;
        a.Address = address;
        // Skips the slash: "/figures" becomes "figures", as TokenHolder puts it into the log.
        a.Path = endpoint->Path + 1;
        if (const std::string why = ReadFields(body, endpoint->Fields, &a.Fields); !why.empty())
            return Error(400, "malformed request", why);
        // The name's form first: nothing is hashed or looked up for a name no account can have.
        if (const std::string_view why = wire::AccountNameProblem(a["name"]); !why.empty())
            return Error(400, "bad name", "the name " + std::string(why));
        {
            std::lock_guard<std::mutex> lock(storeLock_);
            const int64_t now = Now();
            // There is no timer: old failures are cleared by whichever request comes first once 60
            // seconds have passed since the last clearing.
            if (now >= nextPruneMs_) {
                store_.PruneSigninFailures(now, settings_.ForgetMs);
                nextPruneMs_ = now + 60000;
            }
        }
        // The lock above is released by now, as it must be, since the endpoint methods take it
        // again.
        return (this->*endpoint->Run)(a);
    } catch (const std::exception&) {
        // Out of memory, or a library's exception: the request fails, the service goes on.
        return Error(500, "the request could not be handled");
    }
}

// Nothing means the attempt may go on. A null name asks about the address alone.
std::optional<Answer> SigninService::HeldBack(const std::string& address, const std::string* name) {
    std::lock_guard<std::mutex> lock(storeLock_);
    const int64_t now = Now();
    int64_t until = 0;
    for (const std::string& who : {"a:" + address, name ? "n:" + *name : std::string()}) {
        if (who.empty()) continue;
        const auto held = store_.SigninHeldUntil(who);
        // When the store cannot say whether there is a hold, the attempt is refused rather than
        // let through.
        if (!held) return StoreAway();
        // The later of the two holds counts: an address held until 8000 and a name held until
        // 10500 give 10500.
        until = std::max(until, *held);
    }
    // A hold that ends at this very millisecond is over.
    if (until <= now) return std::nullopt;
    Answer a = Error(429, "too many wrong attempts; try again later");
    a.RetryAfterMs = until - now;
    // The body is opened again to add the wait, so that clients can read it in milliseconds there;
    // with now at 10000 and the hold ending at 10500 it says 500.
    json j = json::parse(a.Body);
    j["retry_after_ms"] = a.RetryAfterMs;
    a.Body = Dump(j);
    return a;
}

// Counts one wrong attempt against the address and, when a name is given, against the name too,
// and returns the longer hold for the answer's HoldMs. A null name leaves the name's count alone.
int64_t SigninService::NoteWrong(const std::string& address, const std::string* name, const char* what) {
    std::lock_guard<std::mutex> lock(storeLock_);
    const int64_t now = Now();
    int64_t hold = 0;
    int count = 0;
    for (const std::string& who : {"a:" + address, name ? "n:" + *name : std::string()}) {
        if (who.empty()) continue;
        const auto f = store_.NoteSigninFailure(who, now, settings_.ForgetMs);
        // A count the store could not write is passed over; the other one still applies, and with
        // neither the hold stays 0.
        if (!f) continue;
        const int64_t h = server::HoldAfterFailures(f->Count, settings_.FreeFailures, settings_.MaxHoldMs);
        // Kept in the store as a moment in time, so it binds the next attempt even when this
        // answer is not delayed.
        if (h > 0) store_.HoldSignin(who, now + h);
        hold = std::max(hold, h);
        count = std::max(count, f->Count);
    }
    // Logs the larger of the two counts: 2 for the address and 5 for the name are written as "5 in
    // a row".
    std::string line = std::string(what) + " from " + address;
    if (name) line += " for " + *name;
    line += " (" + std::to_string(count) + " in a row)";
    if (hold > 0) line += "; held back " + std::to_string(hold) + " ms";
    Log(line);
    return hold;
}

// Nothing means the password is right, and *stored then has the hash it was checked against.
// SignIn ties the token to that string, and ChangePassword replaces the hash on the strength of
// it.
std::optional<Answer> SigninService::CheckPassword(const std::string& address, const std::string& name,
                                                   const std::string& password, std::string* stored) {
    // Asked before the hash is verified, so a held-back attempt does not cost an Argon2id run.
    if (auto held = HeldBack(address, &name)) return held;
    bool failed = false;
    std::optional<std::string> hash;
    {
        // The lock covers the lookup alone; the slow verification happens after it, so other
        // requests reach the store meanwhile.
        std::lock_guard<std::mutex> lock(storeLock_);
        hash = store_.PasswordHash(name, &failed);
    }
    // Told apart from a name without a hash, since an outage must not count as a wrong attempt.
    if (failed) return StoreAway();
    // A name without a password is checked against the dummy, so that it costs what a wrong
    // password costs and its answer says the same.
    const bool right = VerifyPassword(hash ? *hash : dummyHash_, password) && hash;
    if (!right) return WrongNameOrPassword(NoteWrong(address, &name, "wrong name or password"));
    *stored = *hash;
    return std::nullopt;
}

Answer SigninService::Register(const Attempt& a) {
    const std::string& name = a["name"];
    if (const std::string why = PasswordProblem(a["password"]); !why.empty())
        return Error(400, "bad password", "the password " + why);
    if (const std::string why = NicknameProblem(a["nickname"]); !why.empty())
        return Error(400, "bad nickname", "the nickname " + why);
    // Asking for taken names counts as wrong attempts of the address, so that the names in use
    // cannot be listed quickly either.
    if (auto held = HeldBack(a.Address, nullptr)) return *held;
    // Made before the lock is taken, because it is slow; the work is spent even when the name
    // turns out to be taken.
    const auto hash = HashPassword(a["password"], settings_.Cost);
    if (!hash) return Error(500, "the request could not be handled");
    server::NewAccount made;
    {
        std::lock_guard<std::mutex> lock(storeLock_);
        // Whether the name is free is learnt from this one call. A separate lookup beforehand
        // would leave a gap in which another request could take the name.
        made = store_.CreateAccount(name, a["nickname"], *hash);
    }
    if (made == server::NewAccount::Failed) return StoreAway();
    if (made == server::NewAccount::NameTaken) {
        Answer answer = Error(409, "the name is taken");
        // Counted against the address alone, so asking for someone's name does not hold back its
        // owner.
        answer.HoldMs = NoteWrong(a.Address, nullptr, "register of a taken name");
        return answer;
    }
    Log("registered " + name + " from " + a.Address);
    return {201, Dump({{"name", name}})};
}

Answer SigninService::SignIn(const Attempt& a) {
    const std::string& name = a["name"];
    // A password no account can have is refused before anything is hashed or looked up.
    if (const std::string why = PasswordProblem(a["password"]); !why.empty())
        return Error(400, "bad password", "the password " + why);
    std::string stored;
    if (auto failed = CheckPassword(a.Address, name, a["password"], &stored)) return *failed;
    std::optional<server::Account> account;
    {
        std::lock_guard<std::mutex> lock(storeLock_);
        // A right password clears the name's count but not the address's; otherwise one working
        // account would let an address wipe out its wrong attempts on other names.
        store_.ClearSigninFailures("n:" + name);
        account = store_.Find(name);
    }
    // The name had a password hash a moment ago, so a missing account is treated as trouble with
    // the store.
    if (!account) return StoreAway();
    std::string why;
    // Called without storeLock_, as picking may wait on a directory connection. With no function
    // set there is no server, and the answer is 503.
    const auto server = settings_.PickGameServer ? settings_.PickGameServer(&why) : std::nullopt;
    if (!server) {
        // The reason goes to the log; the client is told no more than to try again.
        Log("sign-in of " + name + " from " + a.Address + ": no game server (" + why + ")");
        return Error(503, "no game server can take a player now; try again later");
    }
    // Keys and tokens count in seconds while Now gives milliseconds: 1700000000999 becomes
    // 1700000000.
    const int64_t now = Now() / 1000;
    const int64_t keyExpires = now + wire::kDefaultKeyLifetimeSeconds;
    const int64_t tokenExpires = now + kTokenLifetimeSeconds;
    json profile = {{"name", account->Name},           {"nickname", account->Nickname},
                    {"coins", account->Coins},         {"points", account->Points},
                    {"wins", account->Wins},           {"losses", account->Losses},
                    {"logins", account->Logins},       {"level", account->LevelTitle},
                    {"location", account->Location},   {"user_number", account->UserKey}};
    json j = {{"key", wire::LoginKeyFor(settings_.Secret, name, keyExpires)},
              {"key_expires_at", keyExpires},
              {"server", *server},
              {"token", FiguresToken(settings_.Secret, name, stored, tokenExpires)},
              {"token_expires_at", tokenExpires},
              {"profile", profile}};
    Log("signed in " + name + " from " + a.Address + "; sent to " + *server);
    return {200, Dump(j)};
}

Answer SigninService::ChangePassword(const Attempt& a) {
    const std::string& name = a["name"];
    if (const std::string why = PasswordProblem(a["old_password"]); !why.empty())
        return Error(400, "bad password", "the old password " + why);
    if (const std::string why = PasswordProblem(a["new_password"]); !why.empty())
        return Error(400, "bad password", "the new password " + why);
    std::string stored;
    if (auto failed = CheckPassword(a.Address, name, a["old_password"], &stored)) return *failed;
    // A new salt makes a new string even when the new password equals the old one, so earlier
    // figures tokens stop working in that case too.
    const auto hash = HashPassword(a["new_password"], settings_.Cost);
    if (!hash) return Error(500, "the request could not be handled");
    bool replaced;
    {
        std::lock_guard<std::mutex> lock(storeLock_);
        store_.ClearSigninFailures("n:" + name);
        // The hash that was verified goes along, so of two changes that both passed with the same
        // old password, the second finds another hash in place and does not overwrite the first.
        replaced = store_.ReplacePasswordHash(name, stored, *hash);
    }
    // Not replaced: another change came first (or the store went away); this one did not land.
    if (!replaced) return Error(409, "the password was changed meanwhile; sign in again");
    Log("changed the password of " + name + " from " + a.Address);
    return {200, Dump({{"name", name}})};
}

// Nothing means the token is good and *account is filled, and *hands too when the caller passed
// it. Watch passes null, as it needs no hands.
std::optional<Answer> SigninService::TokenHolder(const Attempt& a, std::optional<server::Account>* account,
                                                std::optional<std::vector<server::HandSummary>>* hands) {
    const std::string& name = a["name"];
    // Only the address is asked about, so wrong passwords tried on a name by others do not stop
    // its token holder from reading.
    if (auto held = HeldBack(a.Address, nullptr)) return *held;
    bool failed = false;
    std::optional<std::string> stored;
    const int64_t now = Now();
    {
        // The hash, the account and the hands are read under one lock, so no other request of this
        // service can change the password between the check and the reads.
        std::lock_guard<std::mutex> lock(storeLock_);
        stored = store_.PasswordHash(name, &failed);
        if (!failed && stored && CheckFiguresToken(settings_.Secret, name, *stored, a["token"], now / 1000)) {
            *account = store_.Find(name);
            if (hands) *hands = store_.LastHands(name, settings_.LastHands);
            // The token was good here, so a missing account or list of hands is the store's
            // failure and leads to 503, not to a wrong attempt.
            if (!*account || (hands && !*hands)) failed = true;
        }
    }
    if (failed) return StoreAway();
    // Reached with an unknown name or with a bad token; both get the same answer.
    if (!*account) {
        Answer answer = Error(401, "the token is not valid (expired, or the password changed); sign in again");
        // The joined text is a temporary that lives until the call ends, long enough for the
        // c_str() pointer.
        answer.HoldMs = NoteWrong(a.Address, nullptr, (std::string(a.Path) + " with a wrong token").c_str());
        return answer;
    }
    return std::nullopt;
}

Answer SigninService::Figures(const Attempt& a) {
    const std::string& name = a["name"];
    std::optional<server::Account> account;
    std::optional<std::vector<server::HandSummary>> hands;
    if (auto refused = TokenHolder(a, &account, &hands)) return *refused;
    // Starts as an array, so a player without hands gets [] rather than null.
    json last = json::array();
    // hands has a value here: TokenHolder refuses when it could not fill it.
    for (const server::HandSummary& h : *hands)
        last.push_back({{"finished_at", h.FinishedAt}, {"table", h.TableId},   {"hand", h.HandNumber},
                        {"seat", h.Seat},              {"change", h.CoinsChange}, {"won", h.Won},
                        {"drawn", h.Drawn},            {"props_bonus", h.PropsBonus}});
    json j = {{"name", name},
              {"balance", account->Coins},
              {"hands_played", account->Wins + account->Losses},
              {"wins", account->Wins},
              {"last_hands", last}};
    return {200, Dump(j)};
}

Answer SigninService::Watch(const Attempt& a) {
    const std::string& name = a["name"];
    const std::string& player = a["player"];
    // The watched player's name is checked before the token, so a malformed one costs no lookup
    // and no wrong attempt.
    if (const std::string_view why = wire::AccountNameProblem(player); !why.empty())
        return Error(400, "bad player", "the player's name " + std::string(why));
    // A spectator takes a seat's view under its own name; the seat's holder has the seat itself.
    if (player == name) return Error(400, "bad player", "a player cannot watch their own seat");
    std::optional<server::Account> watcher;
    // The watcher's account is not used further; filling it is how TokenHolder shows that the
    // token was good.
    if (auto refused = TokenHolder(a, &watcher, nullptr)) return *refused;
    std::optional<server::Account> watched;
    {
        std::lock_guard<std::mutex> lock(storeLock_);
        // Looked up after the token check, so that whether a player exists is told to token
        // holders alone.
        watched = store_.Find(player);
    }
    if (!watched) return Error(404, "no such player");
    std::string why;
    const auto server = settings_.PickGameServer ? settings_.PickGameServer(&why) : std::nullopt;
    if (!server) return Error(503, "no game server can take a spectator now; try again later");
    const int64_t expires = Now() / 1000 + wire::kDefaultKeyLifetimeSeconds;
    // The spectator key is made over the watcher's name and this number, and the answer carries
    // the same number beside the key.
    const uint64_t number = static_cast<uint64_t>(watched->UserKey);
    Log(name + " from " + a.Address + " may watch " + player + " on " + *server);
    return {200, Dump({{"key", wire::SpectatorKeyFor(settings_.Secret, name, number, expires)},
                       {"key_expires_at", expires},
                       {"server", *server},
                       {"player", player},
                       {"user_number", number}})};
}

}  // namespace tg::signin
