#pragma once
// The lobby's side of the sign-in service (docs/signin.md): HTTPS posts of JSON, the service's
// certificate checked before anything is sent, and its answers read into what the lobby needs
// (the login key and the game server, the figures, a spectator key) or into words a player
// understands.
//
// The certificate is checked one of two ways:
//   - against a CA file (--signin-ca): the chain must end at that CA and name the host;
//   - else pinned on first use: the SHA-256 fingerprint of the service's certificate is kept in
//     the pin file, one line per service ("HOST:PORT AB:CD:..."); a later connection that meets
//     another certificate is ended during the TLS handshake, before a byte of the request goes
//     out.
// A request blocks until it is answered or times out; the lobby makes them on a worker thread
// (signin_window.h), and Stop() ends one under way from another thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lobby {

// $XDG_CONFIG_HOME/tablegame (else ~/.config/tablegame), made mode 0700 when missing; empty
// with the reason when there is none to be had.
std::string ConfigFolder(std::string* why);

struct SigninAddress {
    std::string Host;
    int Port = 0;
    std::string Text() const { return Host + ":" + std::to_string(Port); }
};
// "HOST:PORT", the port 1..65535, the host printable without blanks.
std::optional<SigninAddress> ParseSigninAddress(const std::string& text);

// "AB:CD:..." as `openssl x509 -fingerprint -sha256` writes it; what the service prints.
std::string FingerprintText(const unsigned char* digest, std::size_t size);

// The pinned fingerprints, one line per service address.
class PinFile {
  public:
    explicit PinFile(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }
    // The fingerprint pinned for the address; nothing when none is (or the file is unreadable).
    std::optional<std::string> Find(const std::string& address) const;
    // Pins the fingerprint for the address (replacing no other line): written to a new file
    // of mode 0600 and renamed over the old one. False with the reason.
    bool Keep(const std::string& address, const std::string& fingerprint, std::string* why) const;

  private:
    std::string path_;
};

struct SigninTrust {
    std::string CaFile;   // set: checked against this CA (and the host name)
    std::string PinPath;  // else: pinned in this file
};

struct SigninTimeouts {
    int ConnectMs = 5000;
    // A wrong password may be held back by the service for up to a minute before it answers.
    int ReadMs = 75000;
    int WriteMs = 5000;
};

// What became of a request, in the terms the lobby acts on.
enum class SigninOutcome {
    Done,                  // 200 or 201
    WrongNameOrPassword,   // 401
    HeldBack,              // 429: RetryAfterSeconds
    NameTaken,             // 409
    NoSuchPlayer,          // 404 from /watch
    Refused,               // another 4xx: the service's reason
    ServiceTrouble,        // 5xx: the store or the game servers are away
    Unreachable,           // no connection, or no answer in time
    CertificateChanged,    // not the pinned certificate: nothing was sent
    CertificateUntrusted,  // not signed by the CA file, or not for this host: nothing was sent
    BadAnswer,             // not the JSON object the service answers with, or too large
    Stopped,               // Stop() was called
};

struct SigninReply {
    SigninOutcome Outcome = SigninOutcome::BadAnswer;
    int Status = 0;
    nlohmann::json Body;  // the answer's object (Done, and the errors the service explains)
    int64_t RetryAfterSeconds = 0;
    std::string Words;  // for the player: what went wrong and what to do (empty for Done)
};

class SigninClient {
  public:
    SigninClient(SigninAddress address, SigninTrust trust, SigninTimeouts timeouts = {});
    ~SigninClient();
    SigninClient(const SigninClient&) = delete;
    SigninClient& operator=(const SigninClient&) = delete;

    // POSTs the object to the path and reads the answer (at most kMaxAnswerBytes).
    SigninReply Post(const std::string& path, const nlohmann::json& body);
    // Ends the request under way (from any thread) and refuses the ones after it.
    void Stop();

    const SigninAddress& Address() const { return address_; }
    static constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

  private:
    SigninAddress address_;
    SigninTrust trust_;
    SigninTimeouts timeouts_;
    std::mutex lock_;
    bool stopped_ = false;
    void* running_ = nullptr;  // the httplib client of the request under way, under lock_
};

// What a sign-in hands back.
struct SignedIn {
    std::string Name;
    std::string Nickname;
    std::string Key;  // the login key for the table's line
    int64_t KeyExpiresAt = 0;  // Unix seconds
    std::string ServerHost;
    int ServerPort = 0;
    std::string Token;  // for the figures and a spectator key
    int64_t UserNumber = 0;
    int64_t TokenExpiresAt = 0;  // Unix seconds; 0 when the answer did not say
};
std::optional<SignedIn> ReadSignedIn(const nlohmann::json& body, std::string* why);

struct FiguresHand {
    int64_t FinishedAt = 0;
    int64_t Table = 0, Hand = 0, Change = 0;
    int64_t PropsBonus = 0;  // a props table's bonus, beside the change (0 elsewhere)
    int Seat = 0;
    bool Won = false, Drawn = false;
};
struct Figures {
    int64_t Balance = 0, HandsPlayed = 0, Wins = 0;
    std::vector<FiguresHand> LastHands;  // at most kMaxFiguresHands, the latest first
};
inline constexpr std::size_t kMaxFiguresHands = 20;
std::optional<Figures> ReadFigures(const nlohmann::json& body, std::string* why);

// A spectator key from /watch, for the watched player's user number.
struct WatchKey {
    std::string Key;
    int64_t KeyExpiresAt = 0;
    std::string ServerHost;
    int ServerPort = 0;
    std::string Player;
    uint64_t UserNumber = 0;
};
std::optional<WatchKey> ReadWatchKey(const nlohmann::json& body, std::string* why);

// All a sign-in brought: the session, the spectator key when one was asked for, the figures.
struct SigninResult {
    SignedIn Session;
    std::optional<WatchKey> Watch;
    std::optional<Figures> PlayerFigures;  // nothing when they could not be read (FiguresTrouble)
    std::string FiguresTrouble;
};

}  // namespace lobby
