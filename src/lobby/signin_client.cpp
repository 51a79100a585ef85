/*
 * Posts JSON to the sign-in service over TLS, sorts the result into an outcome with words for the
 * player, and reads successful bodies into checked structs. Post verifies the service either
 * against a given CA file or by a pin: the fingerprint stored for the address goes into a
 * PinCheck, the verify callback compares it during the handshake, and one seen for the first time
 * is stored afterwards. Stop can end a running Post from another thread; the two share stopped_
 * and running_ under lock_. The Read functions take a reply's body and refuse it with a reason
 * when a required field is missing or malformed.
 */
#include "signin_client.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "server_choice.h"

namespace lobby {

using nlohmann::json;

namespace {

// Makes one level only, so the parent must exist. A path that is there already counts as success
// only if it is a folder, and it keeps the mode it has.
bool MakeFolder(const std::string& path, std::string* why) {
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    }
    *why = "cannot make the folder " + path + ": " + std::strerror(errno);
    return false;
}

// The pin check of one connection, reached from OpenSSL's verify callback through the
// context's app data.
struct PinCheck {
    std::string Expected;  // empty: first use
    std::string Seen;      // the leaf's fingerprint, once the handshake got that far
    // Lets Post tell a changed certificate from any other failed handshake, which the error from
    // httplib would not show.
    bool Mismatch = false;
};

// Returns 1 to let the handshake go on and 0 to fail it. OpenSSL's own verdict is ignored because
// the pin decides: a self-signed certificate passes on first use or when its fingerprint matches.
// Repeated calls for one certificate do no harm, as each works out the same fingerprint.
int VerifyPin(int /*preverified*/, X509_STORE_CTX* store) {
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* check = ssl ? static_cast<PinCheck*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))) : nullptr;
    if (!check) return 0;
    // The chain above the service's own certificate is not what is pinned.
    if (X509_STORE_CTX_get_error_depth(store) != 0) return 1;
    X509* cert = X509_STORE_CTX_get_current_cert(store);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!cert || X509_digest(cert, EVP_sha256(), digest, &size) != 1) return 0;
    check->Seen = FingerprintText(digest, size);
    if (check->Expected.empty() || check->Expected == check->Seen) return 1;
    check->Mismatch = true;
    return 0;  // the handshake fails here: the request is never written
}

// Turns control characters into blanks, so that text from the service stays on one line. The cast
// to unsigned matters: where char is signed, the bytes of UTF-8 text would be negative, fall below
// 0x20 and be blanked too.
std::string Clean(std::string text, std::size_t max) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    if (text.size() > max) text = text.substr(0, max) + "…";
    return text;
}

// Gives nullopt for a missing field and for one of another type, including a fraction or a number
// in quotes, so callers need no exception handling.
std::optional<int64_t> Int(const json& j, const char* name) {
    const auto it = j.find(name);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int64_t>();
}

// A string longer than max bytes is refused, not cut, so a key or token is never passed on in
// part.
std::optional<std::string> Str(const json& j, const char* name, std::size_t max = 256) {
    const auto it = j.find(name);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    std::string s = it->get<std::string>();
    if (s.size() > max) return std::nullopt;
    return s;
}

// True for an empty string as well, so callers check the length themselves.
bool IsLowerHex(const std::string& s) {
    return s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The words for an answer that is not a success.
void Explain(SigninReply& r, const SigninAddress& address) {
    const std::string service = "登录服务 " + address.Text();
    switch (r.Outcome) {
        case SigninOutcome::Done:
            r.Words.clear();
            break;
        case SigninOutcome::WrongNameOrPassword:
            r.Words = "用户名或密码错误 · wrong name or password";
            break;
        case SigninOutcome::HeldBack:
            r.Words = "错误次数过多，请 " + std::to_string(r.RetryAfterSeconds) + " 秒后再试 · held back: try again in " +
                      std::to_string(r.RetryAfterSeconds) + " s";
            break;
        case SigninOutcome::NameTaken:
            r.Words = "该用户名已有账号 · that name has an account already";
            break;
        case SigninOutcome::NoSuchPlayer:
            r.Words = "没有这个玩家 · there is no player of that name";
            break;
        case SigninOutcome::Refused: {
            std::string reason;
            // The body's "reason" comes first, then its "error", then the bare status. A text over
            // the 256 bytes Str allows counts as absent, and the next choice is tried.
            if (auto s = Str(r.Body, "reason")) reason = *s;
            else if (auto e = Str(r.Body, "error")) reason = *e;
            else reason = "status " + std::to_string(r.Status);
            r.Words = "登录服务拒绝了请求 · the sign-in service refused: " + Clean(reason, 200);
            break;
        }
        case SigninOutcome::ServiceTrouble:
            r.Words = service + " 暂时无法服务，请稍后再试 · the sign-in service cannot serve now; try again later";
            break;
        case SigninOutcome::Unreachable:
            r.Words = "无法连接" + service + " · the sign-in service cannot be reached";
            break;
        case SigninOutcome::CertificateChanged:
            r.Words = service + " 的证书与第一次见到的不同，密码没有发送 · the sign-in service's certificate is not the one "
                      "seen before; the password was not sent";
            break;
        case SigninOutcome::CertificateUntrusted:
            r.Words = service + " 的证书不可信，密码没有发送 · the sign-in service's certificate is not signed by the "
                      "given CA or does not name the host; the password was not sent";
            break;
        case SigninOutcome::BadAnswer:
            r.Words = service + " 的答复无法读懂 · the sign-in service's answer cannot be read";
            break;
        case SigninOutcome::Stopped:
            r.Words = "已取消 · stopped";
            break;
    }
}

}  // namespace

// Makes the folders it needs and returns the path, or an empty string with the reason. A relative
// XDG_CONFIG_HOME is passed over in favour of HOME, but an absolute one that cannot be made is an
// error and HOME is not tried.
std::string ConfigFolder(std::string* why) {
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') {
        base = x;
        if (!MakeFolder(base, why)) return "";
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.config";
        if (!MakeFolder(base, why)) return "";
    } else {
        *why = "neither XDG_CONFIG_HOME nor HOME names a folder";
        return "";
    }
    const std::string folder = base + "/tablegame";
    return MakeFolder(folder, why) ? folder : "";
}

std::optional<SigninAddress> ParseSigninAddress(const std::string& text) {
    const auto s = ParseServerAddress(text);
    if (!s) return std::nullopt;
    return SigninAddress{s->Host, s->Port};
}

// Writes upper-case hex pairs joined by colons: the bytes 0x0A 0xF3 become "0A:F3", and a SHA-256
// digest takes 95 characters. Pins are stored and compared as this text, so another format would
// make every stored pin a mismatch.
std::string FingerprintText(const unsigned char* digest, std::size_t size) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        if (i) out += ':';
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

// Each line holds an address, one blank and the fingerprint, and the first line for the address
// wins. A missing file reads as having no pins, which Post takes for first use.
std::optional<std::string> PinFile::Find(const std::string& address) const {
    std::ifstream in(path_);
    std::string line;
    for (int n = 0; n < 10000 && std::getline(in, line); ++n) {
        const auto blank = line.find(' ');
        if (blank != std::string::npos && line.compare(0, blank, address) == 0 && blank == address.size())
            return line.substr(blank + 1);
    }
    return std::nullopt;
}

// Replaces the pin for one address by copying the other lines and adding the new one at the end.
// When it fails, the old file is still in place.
bool PinFile::Keep(const std::string& address, const std::string& fingerprint, std::string* why) const {
    std::ostringstream kept;
    {
        std::ifstream in(path_);
        std::string line;
        // The blank after the address is part of the match; without it, storing a pin for host:80
        // would also drop the one for host:8080.
        for (int n = 0; n < 10000 && std::getline(in, line); ++n)
            if (line.rfind(address + " ", 0) != 0 && !line.empty()) kept << line << "\n";
    }
    kept << address << " " << fingerprint << "\n";
    // The new text goes to a file beside the old one and is renamed over it, so a reader finds
    // either the old pins or the new ones, not half a file.
    const std::string fresh = path_ + ".new";
    // With this mask a newly made file is open to its owner only. The mask belongs to the whole
    // process, so it is put back right after the write.
    const mode_t old = ::umask(077);
    std::ofstream out(fresh, std::ios::trunc);
    out << kept.str();
    out.close();
    ::umask(old);
    // The stream is tested after close, so a failed flush, as on a full disk, is noticed before
    // the rename can replace the good file.
    if (!out || std::rename(fresh.c_str(), path_.c_str()) != 0) {
        ::unlink(fresh.c_str());
        *why = "cannot write the pin file " + path_;
        return false;
    }
    return true;
}

SigninClient::SigninClient(SigninAddress address, SigninTrust trust, SigninTimeouts timeouts)
    : address_(std::move(address)), trust_(std::move(trust)), timeouts_(timeouts) {}

// Stop does not wait for a running Post, which still uses the members after its send returns; the
// thread in Post must have left it before the object is destroyed.
SigninClient::~SigninClient() { Stop(); }

// Post does not clear the flag, so a Post begun after this returns Stopped without connecting.
void SigninClient::Stop() {
    std::lock_guard<std::mutex> lock(lock_);
    stopped_ = true;
    // running_ points to a local of Post. Holding the lock keeps Post from clearing the pointer
    // and destroying the client during this call.
    if (running_) static_cast<httplib::SSLClient*>(running_)->stop();
}

// Makes a client and connection of its own for each call. The outcome is settled in order: changed
// pin, Stop, certificate trouble, oversized answer, failed transfer, and only then the HTTP
// status.
SigninReply SigninClient::Post(const std::string& path, const json& body) {
    SigninReply r;
    // Declared before the client, so that it outlives the SSL context that holds a pointer to it.
    PinCheck pin;
    std::optional<PinFile> pins;
    httplib::SSLClient cli(address_.Host, address_.Port);
    // With a CA file, pins stays empty and VerifyPin is not installed, so the pin steps after the
    // send do nothing.
    if (!trust_.CaFile.empty()) {
        cli.set_ca_cert_path(trust_.CaFile.c_str());
        cli.enable_server_certificate_verification(true);
    } else {
        // httplib's own check stays off, so that the SSL objects it makes inherit the context's
        // callback, which compares the service's certificate with the pin during the handshake.
        cli.enable_server_certificate_verification(false);
        pins.emplace(trust_.PinPath);
        pin.Expected = pins->Find(address_.Text()).value_or("");
        SSL_CTX* ctx = cli.ssl_context();
        if (!ctx) {
            r.Outcome = SigninOutcome::Unreachable;
            Explain(r, address_);
            return r;
        }
        SSL_CTX_set_app_data(ctx, &pin);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, VerifyPin);
    }
    cli.set_keep_alive(false);
    // A redirect is not followed, so the body, which may hold a password, goes to this address
    // only.
    cli.set_follow_location(false);
    // httplib takes whole seconds and the rest in microseconds: 2500 ms becomes 2 and 500000.
    cli.set_connection_timeout(timeouts_.ConnectMs / 1000, (timeouts_.ConnectMs % 1000) * 1000);
    cli.set_read_timeout(timeouts_.ReadMs / 1000, (timeouts_.ReadMs % 1000) * 1000);
    cli.set_write_timeout(timeouts_.WriteMs / 1000, (timeouts_.WriteMs % 1000) * 1000);

    httplib::Request req;
    req.method = "POST";
    req.path = path;
    req.body = body.dump();
    req.set_header("Content-Type", "application/json");
    req.set_header("Accept-Encoding", "identity");
    std::string answer;
    bool tooLarge = false;
    // Returning false makes httplib break off the transfer, and send then fails; tooLarge records
    // why. An answer of exactly kMaxAnswerBytes is still accepted.
    req.content_receiver = [&](const char* data, std::size_t size, uint64_t, uint64_t) {
        if (answer.size() + size > kMaxAnswerBytes) {
            tooLarge = true;
            return false;
        }
        answer.append(data, size);
        return true;
    };
    httplib::Response res;
    httplib::Error error = httplib::Error::Success;
    {
        // The check and the registration share one lock: an earlier Stop is seen here, and a later
        // one finds running_ set. The lock is let go before send, which blocks, or Stop could not
        // get in.
        std::lock_guard<std::mutex> lock(lock_);
        if (stopped_) {
            r.Outcome = SigninOutcome::Stopped;
            Explain(r, address_);
            return r;
        }
        running_ = &cli;
    }
    const bool sent = cli.send(req, res, error);
    bool stopped;
    {
        std::lock_guard<std::mutex> lock(lock_);
        running_ = nullptr;
        stopped = stopped_;
    }
    // What was sent is wiped: it may hold a password.
    std::fill(req.body.begin(), req.body.end(), '\0');

    // Comes first because the failed handshake also makes send fail, which would otherwise read as
    // Unreachable. The pin file's path is added to show where the old pin is kept.
    if (pin.Mismatch) {
        r.Outcome = SigninOutcome::CertificateChanged;
        r.Words.clear();
        Explain(r, address_);
        r.Words += " (" + pins->Path() + ")";
        return r;
    }
    // A first certificate is stored even if the request went wrong after it was seen. If storing
    // fails, only the log says so, and the reply stands.
    if (pins && pin.Expected.empty() && !pin.Seen.empty()) {
        std::string why;
        if (pins->Keep(address_.Text(), pin.Seen, &why))
            std::fprintf(stderr, "lobby: pinned the sign-in service %s's certificate %s in %s\n",
                         address_.Text().c_str(), pin.Seen.c_str(), pins->Path().c_str());
        else
            std::fprintf(stderr, "lobby: %s\n", why.c_str());
    }
    // Tested before the errors, since a stopped transfer fails as well. An answer that was
    // complete when Stop came is dropped too.
    if (stopped) {
        r.Outcome = SigninOutcome::Stopped;
    } else if (error == httplib::Error::SSLServerVerification || error == httplib::Error::SSLLoadingCerts) {
        r.Outcome = SigninOutcome::CertificateUntrusted;
    } else if (tooLarge) {
        r.Outcome = SigninOutcome::BadAnswer;
    } else if (!sent || error != httplib::Error::Success) {
        r.Outcome = SigninOutcome::Unreachable;
    } else {
        r.Status = res.status;
        // The false makes a parse failure give a discarded value instead of an exception. Anything
        // but an object is replaced by an empty one, whatever the status, so an HTML page sent
        // with a 502 ends as BadAnswer.
        r.Body = json::parse(answer, nullptr, false);
        if (r.Body.is_discarded() || !r.Body.is_object()) {
            r.Body = json::object();
            r.Outcome = SigninOutcome::BadAnswer;
        } else if (res.status == 200 || res.status == 201) {
            r.Outcome = SigninOutcome::Done;
        } else if (res.status == 401) {
            r.Outcome = SigninOutcome::WrongNameOrPassword;
        } else if (res.status == 429) {
            r.Outcome = SigninOutcome::HeldBack;
            // A missing delay counts as 1000 ms, and the value is held between zero and one day.
            const int64_t ms = std::min<int64_t>(std::max<int64_t>(Int(r.Body, "retry_after_ms").value_or(1000), 0),
                                                 int64_t{24} * 3600 * 1000);
            // Rounds up so the player is not told to retry too early: 1500 ms gives 2 s, and 0
            // still gives 1 s.
            r.RetryAfterSeconds = std::max<int64_t>(1, (ms + 999) / 1000);
        } else if (res.status == 409) {
            r.Outcome = SigninOutcome::NameTaken;
        } else if (res.status == 404 && path == "/watch") {
            // On other paths a 404 goes on to the 4xx branch and becomes Refused.
            r.Outcome = SigninOutcome::NoSuchPlayer;
        } else if (res.status >= 400 && res.status < 500) {
            r.Outcome = SigninOutcome::Refused;
        } else if (res.status >= 500 && res.status < 600) {
            r.Outcome = SigninOutcome::ServiceTrouble;
        } else {
            // Catches the statuses left over, such as a 302.
            r.Outcome = SigninOutcome::BadAnswer;
        }
    }
    Explain(r, address_);
    return r;
}

// The key, its expiry, the server, the token and a profile object are required. The token's expiry
// and the profile's fields are optional and fall back to 0 or an empty string.
std::optional<SignedIn> ReadSignedIn(const json& body, std::string* why) {
    SignedIn s;
    const auto key = Str(body, "key", 64);
    const auto expires = Int(body, "key_expires_at");
    const auto server = Str(body, "server");
    const auto token = Str(body, "token", 128);
    const auto profile = body.find("profile");
    if (!key || key->size() != 32 || !IsLowerHex(*key) || !expires || !server || !token ||
        profile == body.end() || !profile->is_object()) {
        *why = "the sign-in's answer lacks its key, server, token or profile";
        return std::nullopt;
    }
    const auto address = ParseServerAddress(*server);
    if (!address) {
        *why = "the sign-in's answer names no game server as HOST:PORT";
        return std::nullopt;
    }
    s.Key = *key;
    s.KeyExpiresAt = *expires;
    s.ServerHost = address->Host;
    s.ServerPort = address->Port;
    s.Token = *token;
    s.TokenExpiresAt = Int(body, "token_expires_at").value_or(0);
    s.Name = Str(*profile, "name", 64).value_or("");
    s.Nickname = Str(*profile, "nickname", 128).value_or("");
    s.UserNumber = Int(*profile, "user_number").value_or(0);
    return s;
}

// Strict about the three totals and the presence of the list, lenient about each hand: a missing
// number in a hand becomes 0 and a missing flag false.
std::optional<Figures> ReadFigures(const json& body, std::string* why) {
    Figures f;
    const auto balance = Int(body, "balance"), played = Int(body, "hands_played"), wins = Int(body, "wins");
    const auto last = body.find("last_hands");
    if (!balance || !played || !wins || last == body.end() || !last->is_array()) {
        *why = "the figures lack the balance, the hands or the wins";
        return std::nullopt;
    }
    f.Balance = *balance;
    f.HandsPlayed = *played;
    f.Wins = *wins;
    for (const json& h : *last) {
        // Counts the hands kept, so entries skipped below for not being objects do not use up the
        // limit.
        if (f.LastHands.size() >= kMaxFiguresHands) break;
        if (!h.is_object()) continue;
        FiguresHand x;
        x.FinishedAt = Int(h, "finished_at").value_or(0);
        x.Table = Int(h, "table").value_or(0);
        x.Hand = Int(h, "hand").value_or(0);
        x.Seat = static_cast<int>(Int(h, "seat").value_or(0));
        x.Change = Int(h, "change").value_or(0);
        x.PropsBonus = Int(h, "props_bonus").value_or(0);
        const auto won = h.find("won"), drawn = h.find("drawn");
        // The type is tested before get, which would throw on a value that is not a boolean.
        x.Won = won != h.end() && won->is_boolean() && won->get<bool>();
        x.Drawn = drawn != h.end() && drawn->is_boolean() && drawn->get<bool>();
        f.LastHands.push_back(x);
    }
    return f;
}

// The key must carry the same user number as the body, so a key for another player is refused.
std::optional<WatchKey> ReadWatchKey(const json& body, std::string* why) {
    WatchKey w;
    const auto key = Str(body, "key", 64);
    const auto expires = Int(body, "key_expires_at");
    const auto server = Str(body, "server");
    const auto number = Int(body, "user_number");
    // A missing server and a malformed one both end as an empty address, so one test below covers
    // them.
    const auto address = server ? ParseServerAddress(*server) : std::nullopt;
    // "w" + the number + "." + 32 hex digits (protocol.md, section 3.1).
    const std::string expected = number ? "w" + std::to_string(*number) + "." : "";
    // For user number 42 the key must start with "w42." and be 36 bytes long. The longest possible
    // number makes 53, within the 64 allowed above. Requiring a positive number also keeps the
    // later cast to unsigned exact.
    if (!key || !expires || !address || !number || *number <= 0 || key->rfind(expected, 0) != 0 ||
        key->size() != expected.size() + 32 || !IsLowerHex(key->substr(expected.size()))) {
        *why = "the spectator key's answer lacks its key, server or user number";
        return std::nullopt;
    }
    w.Key = *key;
    w.KeyExpiresAt = *expires;
    w.ServerHost = address->Host;
    w.ServerPort = address->Port;
    w.Player = Str(body, "player", 64).value_or("");
    w.UserNumber = static_cast<uint64_t>(*number);
    return w;
}

}  // namespace lobby
