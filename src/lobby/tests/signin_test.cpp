// The lobby's sign-in: its HTTPS client against services of the test's own (the real sign-in
// service's answers on a SQLite store, or canned ones), the certificate pinned or checked
// against a CA, the answers turned into words, the sign-in window's fields and errors, the
// password's ways in (a private file, a pipe) and its absence from the lobby's log.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "hand_report.h"
#include "lobby_options.h"
#include "lobby_window.h"
#include "secret_file.h"
#include "server/store/account_store.h"
#include "signin/certificate.h"
#include "signin/passwords.h"
#include "signin/signin_service.h"
#include "signin_client.h"
#include "signin_window.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The whole file, byte for byte. A file that cannot be opened gives an empty string and no error,
// so a check that some text is absent also needs a check that other text is there.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is destroyed at the end of its statement, so the text is flushed and the
// file closed before the mode is set. chmod sets the mode exactly, whatever the umask; the tests
// of private files depend on that.
void WriteFile(const std::string& path, const std::string& text, int mode) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ::chmod(path.c_str(), mode);
}

// Polls `done` while running this thread's Qt events, so that signals coming from other threads
// through the event loop are delivered during the wait. `done` runs in the calling thread, and
// anything it shares with a service's threads needs its own lock.
bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        // Returns as soon as no event is left, even before its 20 ms are over; the short sleep
        // below keeps the loop from spinning.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) return true;
        ::usleep(2000);
    }
    // One more look after the deadline: the condition may have come true during the last sleep.
    return done();
}

// An HTTPS service on a loopback port with a certificate of its own (made as the sign-in
// service makes its own), answering with `answer`; it counts what reached it.
class Service {
  public:
    using Answer = std::function<void(const httplib::Request&, httplib::Response&)>;
    // When the constructor returns, the port is known and the server thread has been started and
    // waited for, so a test can connect at once.
    Service(const std::string& folder, Answer answer) : answer_(std::move(answer)) {
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0700);
        bool made = false;
        std::string why;
        // EXPECT and not ASSERT: gtest's fatal assertions return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(tg::signin::EnsureCertificate(folder, &files_, &made, &why)) << why;
        Fingerprint = tg::signin::CertificateFingerprint(files_.Cert, &why);
        server_ = std::make_unique<httplib::SSLServer>(files_.Cert.c_str(), files_.Key.c_str());
        server_->Post(R"(/[a-z]*)", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // Handlers run on the server's threads while the test reads the lists, hence the
                // lock. The request is noted before it is answered, so one whose answer comes
                // late, or is never read, still counts.
                std::lock_guard<std::mutex> lock(lock_);
                paths_.push_back(req.path);
                bodies_ += req.body + "\n";
            }
            // Outside the lock's block: an answer that sleeps must not hold up Paths() in the
            // test's thread.
            answer_(req, res);
        });
        // Bound here and not in the thread: the system picks the free port, and Port has to hold
        // it before Address() is used.
        Port = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // Waits for the server to run, so that the destructor's stop() does not meet a server that
        // is still starting.
        WaitFor([this] { return server_->is_running(); }, 5000);
    }
    // stop() makes listen_after_bind() return, which lets the thread end. The join must come
    // before the members go: the handlers use them through `this`, and destroying a thread that is
    // still joinable ends the program.
    ~Service() {
        server_->stop();
        thread_.join();
    }
    // A copy made under the lock, so the caller can go through it while further requests arrive.
    std::vector<std::string> Paths() {
        std::lock_guard<std::mutex> lock(lock_);
        return paths_;
    }
    std::string Bodies() {
        std::lock_guard<std::mutex> lock(lock_);
        return bodies_;
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(Port); }
    const std::string& CertFile() const { return files_.Cert; }

    int Port = 0;
    // The fingerprint of this service's own certificate, which the tests compare with what the
    // lobby wrote to its pin file.
    std::string Fingerprint;

  private:
    Answer answer_;
    tg::signin::CertificateFiles files_;
    std::unique_ptr<httplib::SSLServer> server_;
    // The lock and the lists declared below are destroyed before this thread object; the join in
    // the destructor has ended their use by then.
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::string> paths_;
    std::string bodies_;
};

// Gives the same answer whatever the request holds. The lambda keeps copies of both arguments, so
// it may outlive this call.
Service::Answer Canned(int status, std::string body) {
    return [status, body](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "application/json");
    };
}

// The real service's answers, on a SQLite store of the test's own.
struct RealAnswers {
    explicit RealAnswers(const std::string& folder) {
        // libsodium has to be initialised before its functions are used, so this stands ahead of
        // the store and the service.
        tg::signin::StartSodium();
        tg::server::StoreOptions o;
        o.Location = folder + "/accounts.sqlite";
        std::string why;
        Store = tg::server::OpenAccountStore(o, &why);
        EXPECT_TRUE(Store) << why;
        tg::signin::SigninSettings s;
        s.Secret = "the-lobby-test-secret";
        // Password hashing is slow by design; the lowest cost keeps each registration and sign-in
        // of the tests short.
        s.Cost = tg::signin::HashCost::Minimum();
        // A fixed address that the service only hands on. No test here connects to it; the
        // window's test looks for its port, 8123, in the session.
        s.PickGameServer = [](std::string*) { return std::optional<std::string>("127.0.0.1:8123"); };
        Signin = std::make_unique<tg::signin::SigninService>(*Store, std::move(s));
    }
    // The lambda keeps `this`, so this object has to outlive the Service that answers with it. The
    // tests declare it first, and so it is destroyed last.
    Service::Answer Answer() {
        return [this](const httplib::Request& req, httplib::Response& res) {
            const tg::signin::Answer a = Signin->Handle(req.path, req.body, req.remote_addr);
            res.status = a.Status;
            res.set_content(a.Body, "application/json");
        };
    }
    // Declared ahead of Signin, which is built on it: members are destroyed in reverse order, so
    // the service goes before its store.
    std::unique_ptr<tg::server::AccountStore> Store;
    std::unique_ptr<tg::signin::SigninService> Signin;
};

class SigninTest : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test's body. With an empty folder name,
    // Path("pins") would be "/pins", in the root of the file system.
    void SetUp() override { ASSERT_FALSE(dir_.Path().empty()); }
    std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }
    // Without a trust of its own a client gets the test's pin file, so the clients of one test
    // share their pins. A trust that names a CA file is passed on as it is, with no pin file
    // added.
    lobby::SigninClient Client(const Service& s, lobby::SigninTrust trust = {}, lobby::SigninTimeouts t = {}) {
        if (trust.CaFile.empty() && trust.PinPath.empty()) trust.PinPath = Path("pins");
        return lobby::SigninClient(*lobby::ParseSigninAddress(s.Address()), trust, t);
    }
    // gtest builds a new fixture object for each test, so no pins, accounts or names carry over
    // from one test to the next.
    tg::test::TempFolder dir_{"tg-lobby-signin"};
};

const json kSignIn = {{"name", "alice"}, {"password", "the right password"}};

// Goes through a pin's life in order: stored at the first contact, matched at the second,
// contradicted by another certificate. Then the same two services are judged by a CA file instead
// of a pin.
TEST_F(SigninTest, TheCertificateIsPinnedOnFirstUseAndAnotherOneGetsNothing) {
    Service first(Path("first"), Canned(200, R"({"name":"alice"})"));
    Service other(Path("other"), Canned(200, R"({"name":"alice"})"));
    // A precondition: were the two certificates the same, the mismatch below could not happen.
    ASSERT_NE(first.Fingerprint, other.Fingerprint);

    auto client = Client(first);
    EXPECT_EQ(client.Post("/signin", kSignIn).Outcome, lobby::SigninOutcome::Done);
    // A new PinFile object on the same path: the pin has to be on disk, not only in the client's
    // memory.
    EXPECT_EQ(lobby::PinFile(Path("pins")).Find(first.Address()), first.Fingerprint);
    EXPECT_EQ(client.Post("/signin", kSignIn).Outcome, lobby::SigninOutcome::Done) << "the pinned one again";
    EXPECT_EQ(first.Paths().size(), 2u);

    // The other service stands where the first one was pinned: the handshake ends before a byte
    // of the request goes out.
    std::string why;
    // Stores the first service's fingerprint under the second one's address, so the next client
    // expects a certificate that this address will not show.
    ASSERT_TRUE(lobby::PinFile(Path("pins")).Keep(other.Address(), first.Fingerprint, &why)) << why;
    const lobby::SigninReply r = Client(other).Post("/signin", kSignIn);
    EXPECT_EQ(r.Outcome, lobby::SigninOutcome::CertificateChanged);
    EXPECT_NE(r.Words.find("password was not sent"), std::string::npos) << r.Words;
    EXPECT_TRUE(other.Paths().empty()) << "the other certificate's service got a request";
    // A mismatch must leave the old pin in place. If the new fingerprint were written over it, the
    // next try would succeed and the password would go out after all.
    EXPECT_EQ(lobby::PinFile(Path("pins")).Find(other.Address()), first.Fingerprint) << "the pin was replaced";
    EXPECT_EQ(lobby::PinFile(Path("pins")).Find(first.Address()), first.Fingerprint);

    // Against a CA file: the service's own self-signed certificate is its CA; the other's is not.
    EXPECT_EQ(Client(first, {first.CertFile(), ""}).Post("/signin", kSignIn).Outcome, lobby::SigninOutcome::Done);
    // No pin path is given here, so the CA file alone decides, and the pin kept for this address
    // above plays no part.
    const lobby::SigninReply untrusted = Client(other, {first.CertFile(), ""}).Post("/signin", kSignIn);
    EXPECT_EQ(untrusted.Outcome, lobby::SigninOutcome::CertificateUntrusted);
    EXPECT_NE(untrusted.Words.find("password was not sent"), std::string::npos) << untrusted.Words;
    EXPECT_TRUE(other.Paths().empty());
    struct stat st {};
    ASSERT_EQ(::stat(Path("pins").c_str(), &st), 0);
    // No permission bit for group or others: a mode of 0600 gives 0 under this mask, 0640 would
    // give 040.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

// Every answer a service (or something posing as one) may give becomes an outcome and words a
// player can act on; nothing it sends makes the lobby hold more than the cap.
TEST_F(SigninTest, AnswersBecomeWordsAPlayerUnderstands) {
    // One canned answer and what has to come of it. Words is only a piece that the reply's text
    // must contain, so the rest of the wording may change.
    struct Case {
        const char* What;
        int Status;
        std::string Body;
        lobby::SigninOutcome Outcome;
        const char* Words;
    };
    using O = lobby::SigninOutcome;
    // The wait is given in whole seconds, rounded up and at least 1: 2500 ms becomes 3 s, while a
    // missing or a negative value becomes 1 s. The control character in a reason comes out as a
    // space. A status of 200 does not help a body that is not a JSON object or is too long.
    const Case cases[] = {
        {"a wrong password", 401, R"({"error":"wrong name or password"})", O::WrongNameOrPassword, "wrong name or password"},
        {"held back", 429, R"({"error":"too many","retry_after_ms":2500})", O::HeldBack, "try again in 3 s"},
        {"held back, no time given", 429, R"({"error":"too many"})", O::HeldBack, "try again in 1 s"},
        {"held back for ever", 429, R"({"retry_after_ms":-5})", O::HeldBack, "try again in 1 s"},
        {"a taken name", 409, R"({"error":"the name is taken"})", O::NameTaken, "has an account already"},
        {"the store away", 503, R"({"error":"later"})", O::ServiceTrouble, "try again later"},
        {"a bad password", 400, R"({"error":"bad password","reason":"the password is shorter than 8 bytes"})",
         O::Refused, "the password is shorter than 8 bytes"},
        {"a reason with control characters", 400, "{\"reason\":\"a\\u0007b\"}", O::Refused, "a b"},
        {"not JSON", 200, "<html>", O::BadAnswer, "cannot be read"},
        {"not an object", 200, "[1,2]", O::BadAnswer, "cannot be read"},
        {"an answer past the cap", 200, "{\"x\":\"" + std::string(100000, 'x') + "\"}", O::BadAnswer, "cannot be read"},
        {"a status nobody sends", 302, "{}", O::BadAnswer, "cannot be read"},
    };
    // Each round starts a service of its own and ends it before the next one begins, since they
    // share a folder.
    for (const Case& c : cases) {
        Service s(Path("canned"), Canned(c.Status, c.Body));
        const lobby::SigninReply r = Client(s).Post("/signin", kSignIn);
        EXPECT_EQ(r.Outcome, c.Outcome) << c.What;
        EXPECT_NE(r.Words.find(c.Words), std::string::npos) << c.What << ": " << r.Words;
        // Checked for every case, since an answer refused for its length must not be carried along
        // in the reply's Body either.
        EXPECT_LE(r.Body.dump().size(), lobby::SigninClient::kMaxAnswerBytes) << c.What;
    }

    // Nobody there, and somebody who never answers: unreachable, within the time-outs.
    int closedPort = 0;
    {
        // Started only to learn a port that is closed again: the end of the block stops the
        // service, and a connection to the port then finds nobody listening.
        Service gone(Path("gone"), Canned(200, "{}"));
        closedPort = gone.Port;
    }
    lobby::SigninClient nobody({"127.0.0.1", closedPort}, {"", Path("pins")});
    EXPECT_EQ(nobody.Post("/signin", kSignIn).Outcome, O::Unreachable);
    // Answers after 1500 ms. The limits checked below, 1400 and 1200 ms, are shorter, so a call
    // that meets them cannot have waited for this answer.
    Service slow(Path("slow"), [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.set_content("{}", "application/json");
    });
    QElapsedTimer t;
    t.start();
    // The 300 ms among the time-outs is far below the service's 1500 ms, so the call gives up
    // while the handler still sleeps.
    const lobby::SigninReply late = Client(slow, {}, {1000, 300, 1000}).Post("/signin", kSignIn);
    EXPECT_EQ(late.Outcome, O::Unreachable);
    EXPECT_LT(t.elapsed(), 1400);
    // Stop() from another thread ends a request under way.
    auto stopping = std::make_unique<lobby::SigninClient>(*lobby::ParseSigninAddress(slow.Address()),
                                                          lobby::SigninTrust{"", Path("pins")});
    // Post() blocks this thread, so Stop() has to come from another one. The 200 ms give the
    // request time to get under way first.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stopping->Stop();
    });
    t.restart();
    EXPECT_EQ(stopping->Post("/signin", kSignIn).Outcome, O::Stopped);
    // About 200 ms are expected. The client has its default time-outs here, and the outcome has to
    // be Stopped, not Unreachable.
    EXPECT_LT(t.elapsed(), 1200);
    // The thread uses `stopping` by reference and has to be over before that goes.
    stopper.join();
}

// What the lobby takes from an answer goes into the table's line: a key or a server that is not
// one is refused whole.
TEST_F(SigninTest, AnswersAreTakenWholeOrNotAtAll) {
    const json good = {{"key", std::string(32, 'a')},
                       {"key_expires_at", 1800000600},
                       {"server", "10.0.0.7:8123"},
                       {"token", "f" + std::string(40, '0')},
                       {"profile", {{"name", "alice"}, {"nickname", "Alice"}, {"user_number", 4242}}}};
    std::string why;
    const auto s = lobby::ReadSignedIn(good, &why);
    ASSERT_TRUE(s) << why;
    EXPECT_EQ(s->ServerHost, "10.0.0.7");
    EXPECT_EQ(s->ServerPort, 8123);
    EXPECT_EQ(s->UserNumber, 4242);
    // Each entry breaks one thing. The first two keys have the right length of 32 and fail on
    // their characters; the third has good characters and is one too long. `$` separates the
    // fields of the table's line, so a key or host that held one would shift everything behind it.
    const std::pair<const char*, json> broken[] = {
        {"key", "AAAA" + std::string(28, 'a')},         {"key", "a$" + std::string(30, 'a')},
        {"key", std::string(33, 'a')},                  {"server", "10.0.0.7"},
        {"server", "10.0.0.7:0"},                       {"server", "a$b:1"},
        {"key_expires_at", "soon"},                     {"profile", "alice"},
    };
    // Each round starts again from the good answer and changes one field, so a refusal can only be
    // due to that field.
    for (const auto& [field, value] : broken) {
        json j = good;
        j[field] = value;
        EXPECT_FALSE(lobby::ReadSignedIn(j, &why)) << field << " = " << value;
    }

    // A spectator's key carries the watched player's number in front: w4242. has to agree with
    // user_number 4242. The expiry of 1 lies far in the past and is accepted, so reading checks
    // the form of the answer and not the time.
    const json watch = {{"key", "w4242." + std::string(32, 'b')}, {"key_expires_at", 1},
                        {"server", "10.0.0.7:8123"}, {"player", "bob"}, {"user_number", 4242}};
    ASSERT_TRUE(lobby::ReadWatchKey(watch, &why)) << why;
    // In turn: the number of another player, no number at all, and a secret part one character
    // short.
    for (const json& key : {json("w4243." + std::string(32, 'b')), json(std::string(32, 'b')),
                            json("w4242." + std::string(31, 'b'))}) {
        json j = watch;
        j["key"] = key;
        EXPECT_FALSE(lobby::ReadWatchKey(j, &why)) << key;
    }

    // A list that is too long is cut, not refused. Only the entry with i == 0 is won, so the check
    // of LastHands[0] shows that the front of the list, where the latest hands are, is what stays.
    json figures = {{"balance", 10}, {"hands_played", 3}, {"wins", 1}, {"last_hands", json::array()}};
    for (int i = 0; i < 50; ++i) figures["last_hands"].push_back({{"change", i}, {"won", i == 0}});
    const auto f = lobby::ReadFigures(figures, &why);
    ASSERT_TRUE(f) << why;
    EXPECT_EQ(f->LastHands.size(), lobby::kMaxFiguresHands);
    EXPECT_TRUE(f->LastHands[0].Won);
    // A missing balance, unlike too many hands, makes the whole answer unusable.
    figures.erase("balance");
    EXPECT_FALSE(lobby::ReadFigures(figures, &why));
}

// The password comes from the window, a private file or a pipe; never the command line.
TEST_F(SigninTest, ThePasswordNeverComesFromTheCommandLine) {
    std::string why;
    // The two files differ only in their mode, so the refusal of the second is due to its group
    // read bit. The line end is not part of the password.
    WriteFile(Path("pw-private"), "the right password\n", 0600);
    WriteFile(Path("pw-open"), "the right password\n", 0640);
    EXPECT_EQ(lobby::ReadPrivatePasswordFile(Path("pw-private"), why), "the right password");
    EXPECT_FALSE(lobby::ReadPrivatePasswordFile(Path("pw-open"), why));
    EXPECT_NE(why.find("chmod 600"), std::string::npos) << why;
    // The message is meant to be shown, so it must not quote what the file holds.
    EXPECT_EQ(why.find("right password"), std::string::npos) << why;

    // Writes first and reads afterwards in the same thread, which works because these short texts
    // fit into the pipe's buffer. With `close` the reader meets the end of the input after the
    // text; without it the writer stays there, silent, and only the time-out can end the read.
    const auto fromPipe = [](const std::string& text, bool close, int timeoutMs, std::string& why) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        EXPECT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        if (close) ::close(fds[1]);
        auto got = lobby::ReadPasswordFromDescriptor(fds[0], timeoutMs, why);
        ::close(fds[0]);
        if (!close) ::close(fds[1]);
        return got;
    };
    // Only the first line counts, without its \r\n; what follows it is not used.
    EXPECT_EQ(fromPipe("piped password\r\nmore", true, 1000, why), "piped password");
    // The end of the input before any byte is a failure, not an empty password.
    EXPECT_FALSE(fromPipe("", true, 1000, why));
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(fromPipe("no line end", false, 200, why)) << "a writer that never ends its line";
    // The time-out was 200 ms; the rest is room for a slow machine.
    EXPECT_LT(t.elapsed(), 1000);
    // A line of 5000 bytes is refused for its length, although it is complete and the writer has
    // closed the pipe.
    EXPECT_FALSE(fromPipe(std::string(5000, 'p') + "\n", true, 1000, why));

    // Turns both results into one string, "ok" or the reason for the refusal, so that a single
    // table can hold accepted and refused lines.
    const auto parse = [](std::vector<std::string> args) {
        std::string why;
        auto o = lobby::ParseLobbyOptions(args, why);
        return o ? std::string("ok") : why;
    };
    struct Line {
        std::vector<std::string> Args;
        const char* Verdict;
    };
    // Headless, there is no window to ask in, so the password has to come from a file or a pipe,
    // and either of those needs --user. Sign-in supplies key and server, which rules out
    // --secret-file, --server and --spectate beside it; a password source or --report without
    // --signin is refused as well.
    const Line lines[] = {
        {{"--signin", "h:1", "--user", "alice", "--password-file", "f", "--headless"}, "ok"},
        {{"--signin", "h:1", "--user", "alice", "--password-stdin", "--watch", "bob"}, "ok"},
        {{"--signin", "h:1"}, "ok"},  // the window asks for name and password
        {{"--signin", "h:1", "--user", "alice", "--password", "secret"}, "never goes on the command line"},
        {{"--signin", "h:1", "--headless"}, "nobody can type it"},
        {{"--signin", "h:1", "--password-file", "f"}, "needs --user"},
        {{"--signin", "h:1", "--user", "a", "--password-file", "f", "--password-stdin"}, "not both"},
        {{"--signin", "h:1", "--secret-file", "s"}, "--signin takes neither"},
        {{"--signin", "h:1", "--server", "h:2"}, "--signin takes neither"},
        {{"--signin", "h:1", "--spectate", "12"}, "--signin takes neither"},
        {{"--signin", "h:1", "--user", "alice", "--watch", "alice"}, "their own seat"},
        {{"--signin", "h"}, "--signin takes HOST:PORT"},
        {{"--server", "h:2", "--user", "a", "--key", "k", "--password-file", "f"}, "need --signin"},
        {{"--server", "h:2", "--user", "a", "--key", "k", "--report"}, "need --signin"},
        {{"--signin", "h:1", "--user", "alice", "--password-file", "f", "--headless", "--report"}, "ok"},
    };
    for (const Line& l : lines) {
        const std::string verdict = parse(l.Args);
        EXPECT_NE(verdict.find(l.Verdict), std::string::npos) << l.Args.back() << ": " << verdict;
    }
}

// The line a sign-in makes: the service's key and server, or its spectator key and the watched
// number; the rest from the lobby's options.
TEST_F(SigninTest, TheTablesLineCarriesWhatTheServiceHanded) {
    std::string why;
    auto o = lobby::ParseLobbyOptions({"--signin", "h:1", "--location", "天津", "--props"}, why);
    ASSERT_TRUE(o) << why;
    lobby::SigninResult r;
    // The nickname Alice and the token t do not appear in the line expected below: the table gets
    // the name, the key and the server, but not what the lobby itself uses to talk to the sign-in
    // service.
    r.Session = {"alice", "Alice", std::string(32, 'k'), 0, "10.0.0.7", 8123, "t", 7};
    EXPECT_EQ(lobby::SignedInLine(*o, r, why),
              "alice$" + std::string(32, 'k') + "$10.0.0.7$8123$天津$0$$$$$$$$1$0$");
    // The session is still set, and the watch key takes precedence: key, host and port now come
    // from it and its number 99 ends the line, while the name stays that of the player who signed
    // in.
    r.Watch = lobby::WatchKey{"w99." + std::string(32, 'w'), 0, "10.0.0.8", 9000, "bob", 99};
    o = lobby::ParseLobbyOptions({"--signin", "h:1", "--watch", "bob"}, why);
    ASSERT_TRUE(o) << why;
    EXPECT_EQ(lobby::SignedInLine(*o, r, why), "alice$w99." + std::string(32, 'w') + "$10.0.0.8$9000$$99");
}

// The window: its fields, its errors in words, the name remembered and the password not, a
// window that stays alive while the service holds an answer back, and a log without secrets.
TEST_F(SigninTest, TheSigninWindowSignsInRegistersAndSaysWhatWentWrong) {
    RealAnswers real(dir_.Path());
    // Atomic because the test changes it while the service's threads read it. It is declared ahead
    // of the service, whose handler uses it by reference.
    std::atomic<int> holdMs{0};
    Service s(Path("svc"), [&, answer = real.Answer()](const httplib::Request& req, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs.load()));
        answer(req, res);
    });
    fs::create_directories(Path("config"));
    // The line end in the file must not show up in the name field, which is checked below.
    WriteFile(Path("config/signin-name"), "carol\n", 0600);
    lobby::SigninWindowSetup setup;
    setup.Address = *lobby::ParseSigninAddress(s.Address());
    setup.Trust.PinPath = Path("config/signin-pins");
    setup.NameFile = Path("config/signin-name");
    lobby::SigninWindow w(setup);
    std::optional<lobby::SigninResult> signedIn;
    int failures = 0;
    QObject::connect(&w, &lobby::SigninWindow::SignedIn, [&](const lobby::SigninResult& r) { signedIn = r; });
    QObject::connect(&w, &lobby::SigninWindow::Failed, [&](const QString&, int) { ++failures; });

    EXPECT_EQ(w.NameField()->text(), "carol") << "the name remembered from last time";
    EXPECT_EQ(w.PasswordField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(w.NicknameField()->isEnabled());
    // Stays checked for the tries that follow; the nickname is asked for only when registering.
    w.RegisterBox()->setChecked(true);
    EXPECT_TRUE(w.NicknameField()->isEnabled());

    // What the service would refuse is said at once, without a request.
    struct Local {
        const char* Name;
        const char* Password;
        const char* Nickname;
        const char* Words;
    };
    // Each entry is wrong in one field and good in the others, so the words have to name that
    // field. "short" has 5 characters where at least 8 are needed.
    for (const Local& l : {Local{"#bot", "long enough", "N", "the name"}, Local{"alice", "short", "N", "at least 8"},
                           Local{"alice", "long enough", "", "needs a nickname"}}) {
        w.NameField()->setText(l.Name);
        w.PasswordField()->setText(l.Password);
        w.NicknameField()->setText(l.Nickname);
        w.SigninButton()->click();
        EXPECT_TRUE(w.StatusText().contains(l.Words)) << l.Words << ": " << w.StatusText().toStdString();
    }
    EXPECT_TRUE(s.Paths().empty());
    // A refusal made by the window itself is reported through Failed too, once for each of the
    // three clicks.
    EXPECT_EQ(failures, 3);

    // Registered and signed in, the service holding each answer back a while: the window's
    // event loop runs on meanwhile, its fields off.
    char logName[] = "/tmp/tg-lobby-signin-log.XXXXXX";
    // mkstemp creates the file and writes its final name into logName, which is then used to read
    // and remove it.
    const int logFd = ::mkstemp(logName);
    // Keeps the real stderr for later. Replacing descriptor 2 itself catches what the whole
    // process writes there, from whichever thread or library it comes.
    const int savedErr = ::dup(2);
    ::dup2(logFd, 2);
    holdMs = 300;
    w.NameField()->setText("alice");
    w.PasswordField()->setText("alice's good password");
    w.NicknameField()->setText("爱丽丝");
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    // The click has to return while the first answer is still held back; the two checks after it
    // see the window in that state.
    w.SigninButton()->click();
    EXPECT_TRUE(w.Busy());
    EXPECT_FALSE(w.SigninButton()->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return signedIn.has_value(); }));
    tick.stop();
    // Three requests held for 300 ms each take about 900 ms, room for some 45 ticks of 20 ms. A
    // window that waited inside the click would give hardly any.
    EXPECT_GT(ticks, 20) << "the window stood still while the service answered";
    // The exact list: registration is followed by a sign-in and a request for the figures, and the
    // three local refusals above have left no trace.
    EXPECT_EQ(s.Paths(), (std::vector<std::string>{"/register", "/signin", "/figures"}));
    EXPECT_EQ(signedIn->Session.Name, "alice");
    EXPECT_EQ(signedIn->Session.ServerPort, 8123);
    ASSERT_TRUE(signedIn->PlayerFigures);
    EXPECT_EQ(signedIn->PlayerFigures->HandsPlayed, 0);
    // A new account starts with a balance of 10000 and no hands played.
    EXPECT_TRUE(lobby::DescribeFigures(*signedIn->PlayerFigures).contains("balance 10000"));
    EXPECT_TRUE(w.PasswordField()->text().isEmpty());
    // The new name has replaced carol; it is stored only as a name, with a line end.
    EXPECT_EQ(ReadAll(Path("config/signin-name")), "alice\n");

    // A wrong password: the words, the password field emptied for the next try.
    holdMs = 0;
    w.RegisterBox()->setChecked(false);
    w.PasswordField()->setText("not alice's password");
    w.SigninButton()->click();
    // Waits for Busy() to end and not for SignedIn, which a wrong password does not bring;
    // `signedIn` still holds the first result.
    ASSERT_TRUE(WaitFor([&] { return !w.Busy(); }));
    EXPECT_TRUE(w.StatusText().contains("wrong name or password")) << w.StatusText().toStdString();
    EXPECT_TRUE(w.PasswordField()->text().isEmpty());

    ::fflush(stderr);
    ::dup2(savedErr, 2);
    ::close(savedErr);
    ::close(logFd);
    const std::string log = ReadAll(logName);
    ::unlink(logName);
    // Shows that the log was really caught. Without it, the searches below would also succeed on
    // an empty file.
    EXPECT_NE(log.find("signed in as alice"), std::string::npos) << log;
    // The key and the token count as secrets as much as the passwords, the mistyped one included.
    // Each is looked for in the log and in every file of the config folder, among them the
    // remembered name and the pins.
    for (const std::string& secret : {std::string("alice's good password"), std::string("not alice's password"),
                                      signedIn->Session.Key, signedIn->Session.Token}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds a secret: " << log;
        for (const auto& f : fs::directory_iterator(Path("config")))
            EXPECT_EQ(ReadAll(f.path()).find(secret), std::string::npos) << f.path();
    }
}

// After the sign-in the lobby window shows the figures, launches with the line it was handed,
// and asks for a new sign-in once the key is about to run out instead of launching.
TEST_F(SigninTest, TheLobbyWindowTakesTheSeatAndAsksAgainWhenTheKeyRunsOut) {
    lobby::LobbySetup setup;
    setup.Title = "lobby-signin-test";
    // A program that ends at once by itself: only the launch matters here.
    setup.ClientProgram = "/bin/true";
    lobby::LobbyWindow w(setup);
    EXPECT_FALSE(w.JoinButton()->isEnabled()) << "nothing to launch before the sign-in";
    int asked = 0;
    QObject::connect(&w, &lobby::LobbyWindow::SigninNeeded, [&] { ++asked; });
    const std::string line = "alice$" + std::string(32, 'k') + "$127.0.0.1$8123$$0$$$$$$$$$$";
    // The key has 30 seconds left. The seat is taken and the button enabled all the same; the time
    // is looked at only when the player joins.
    w.TakeSeat(line, QDateTime::currentSecsSinceEpoch() + 30, "用户 alice");
    w.ShowFigures("余额 balance 10000");
    EXPECT_TRUE(w.JoinButton()->isEnabled());
    EXPECT_EQ(w.FiguresText(), "余额 balance 10000");
    EXPECT_EQ(w.SummaryText(), "用户 alice");
    std::string why;
    EXPECT_FALSE(w.JoinGame(why));
    EXPECT_NE(why.find("sign in again"), std::string::npos) << why;
    // The refusal has to ask for a sign-in as well as give its reason, since a caller that only
    // read `why` would have no new key.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(w.ClientRunning());
    // The same line with 600 seconds left is launched, so it was the time left and nothing in the
    // line that stopped the first try.
    w.TakeSeat(line, QDateTime::currentSecsSinceEpoch() + 600, "用户 alice");
    EXPECT_TRUE(w.JoinGame(why)) << why;
    EXPECT_TRUE(w.ClientRunning());
    w.StopClient(1000);
    // Still the one request from before: joining with a key that lasts asks for nothing.
    EXPECT_EQ(asked, 1);
}

// Every hand of the figures on a line of its own, its own result at its end, the latest few only.
TEST(SigninFigures, EachOfTheLastHandsHasALineOfItsOwn) {
    lobby::Figures f;
    f.Balance = 9984, f.HandsPlayed = 7, f.Wins = 1;
    // Built in local time, and the expected lines are in local time too, so the test does not
    // depend on the machine's time zone.
    const QDateTime at(QDate(2027, 1, 3), QTime(21, 35));
    // Latest first, a minute apart: k = 0 is hand 7 with +12, k = 1 is hand 6 with -3, k = 4 is
    // hand 3 with -6. Seven are more than are shown, so the oldest have to drop out.
    for (int k = 0; k < 7; ++k) {
        lobby::FiguresHand h;
        h.FinishedAt = at.toSecsSinceEpoch() - 60 * k;
        h.Table = 1, h.Hand = 7 - k;
        h.Change = k == 0 ? 12 : -2 - k;
        h.Won = k == 0;
        f.LastHands.push_back(h);
    }
    const QStringList lines = lobby::DescribeFigures(f).split(QLatin1Char('\n'));
    // Two lines stand before the hands. The check is fatal because the lines are then used by
    // index.
    ASSERT_EQ(lines.size(), 2 + static_cast<int>(lobby::kShownHands));
    EXPECT_EQ(lines[0], QStringLiteral("余额 balance 9984 · 已打 hands played 7 · 胜 wins 1"));
    EXPECT_EQ(lines[2], QStringLiteral("  01-03 21:35  桌 table 1 第 7 局 · +12 和 won"));
    EXPECT_EQ(lines[3], QStringLiteral("  01-03 21:34  桌 table 1 第 6 局 · -3"));
    // The last line is hand 3, so hands 2 and 1 were left out and the totals in the first line
    // still count all seven.
    EXPECT_EQ(lines.back(), QStringLiteral("  01-03 21:31  桌 table 1 第 3 局 · -6"));
}

// --report's hand lines: each stored hand told once, oldest first, with the balance it left
// (the figures' balance less what the later hands brought), the props bonus beside the change.
TEST(HandReport, EachNewHandIsToldOnceOldestFirstWithTheBalanceItLeft) {
    const auto hand = [](int64_t table, int64_t number, int64_t at, int64_t change, int64_t bonus) {
        lobby::FiguresHand h;
        h.Table = table, h.Hand = number, h.FinishedAt = at, h.Change = change, h.PropsBonus = bonus;
        return h;
    };
    lobby::Figures f;
    // Traced backwards: hand 4 left 10495. It brought -5 and a bonus of 500, so hand 3 left 10000;
    // that one brought 20, so hand 2 left 9980; that one brought -20, so hand 1 left 10000. The
    // bonus is counted beside the change, not within it.
    f.Balance = 10495;
    // The latest first, as the service sends them.
    f.LastHands = {hand(3, 4, 400, -5, 500), hand(3, 3, 300, 20, 0), hand(3, 2, 200, -20, 0), hand(3, 1, 100, 0, 0)};
    struct Case {
        const char* What;
        // The last hand already told, by table, number and finishing time; nullopt when there is
        // none.
        std::optional<lobby::HandMark> Last;
        std::vector<std::string> Lines;
    };
    const Case cases[] = {
        {"nothing told yet", std::nullopt,
         {"hand 1: alice +0 coins, balance 10000", "hand 2: alice -20 coins, balance 9980",
          "hand 3: alice +20 coins, balance 10000", "hand 4: alice -5 coins (props bonus +500), balance 10495"}},
        {"two told", lobby::HandMark{3, 2, 200},
         {"hand 3: alice +20 coins, balance 10000", "hand 4: alice -5 coins (props bonus +500), balance 10495"}},
        {"all told", lobby::HandMark{3, 4, 400}, {}},
        // The same table and number at another time: a server that started again counts anew.
        {"a mark of an earlier run", lobby::HandMark{3, 4, 40},
         {"hand 1: alice +0 coins, balance 10000", "hand 2: alice -20 coins, balance 9980",
          "hand 3: alice +20 coins, balance 10000", "hand 4: alice -5 coins (props bonus +500), balance 10495"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        // HandsSince picks the hands, puts them in order and works out each balance;
        // FormatHandLine only writes down what it is given.
        for (const lobby::ToldHand& t : lobby::HandsSince(f, c.Last))
            lines.push_back(lobby::FormatHandLine("alice", t.Hand, t.BalanceAfter));
        EXPECT_EQ(lines, c.Lines) << c.What;
    }
    // A balance without any hands: there is nothing to tell, even with no mark.
    lobby::Figures none;
    none.Balance = 10000;
    EXPECT_TRUE(lobby::HandsSince(none, std::nullopt).empty());
    // The bonus: shown when there is one, and on a props table always.
    struct Shown {
        int64_t Bonus;
        bool PropsTable;
        const char* Line;
    };
    // A bonus other than 0 is shown on any table, with its sign. A bonus of 0 is left out, except
    // on a props table, where it reads +0. The balance is printed as passed in and is not
    // recalculated from change and bonus.
    const Shown shown[] = {
        {-200, false, "hand 12: bob +1500 coins (props bonus -200), balance 11300"},
        {0, false, "hand 12: bob +1500 coins, balance 11300"},
        {0, true, "hand 12: bob +1500 coins (props bonus +0), balance 11300"},
        {500, true, "hand 12: bob +1500 coins (props bonus +500), balance 11300"},
    };
    for (const Shown& s : shown)
        EXPECT_EQ(lobby::FormatHandLine("bob", hand(1, 12, 0, 1500, s.Bonus), 11300, s.PropsTable), s.Line);
}

// The reporter against the real service's answers: a hand the store took is told once with the
// balance; a token a minute from its end is renewed with the password file first (a request with
// an expired token would count as a wrong one); without a password file the report ends there,
// sending nothing.
TEST_F(SigninTest, TheHandReporterTellsEachStoredHandAndRenewsItsToken) {
    fs::create_directories(Path("real"));
    RealAnswers real(Path("real"));
    ASSERT_TRUE(real.Store);
    Service s(Path("svc"), real.Answer());
    // Uses the test's pin file, so the service is already pinned when the reporters connect with
    // the same file.
    auto client = Client(s);
    const json account = {{"name", "alice"}, {"password", "alice's good password"}};
    ASSERT_EQ(client.Post("/register", {{"name", "alice"}, {"password", "alice's good password"}, {"nickname", "A"}}).Outcome,
              lobby::SigninOutcome::Done);
    const lobby::SigninReply signedIn = client.Post("/signin", account);
    ASSERT_EQ(signedIn.Outcome, lobby::SigninOutcome::Done);
    std::string why;
    lobby::SigninResult result;
    result.Session = *lobby::ReadSignedIn(signedIn.Body, &why);
    // The first reporter is to work with this token as it stands, so the token must not be near
    // its end yet.
    ASSERT_GT(result.Session.TokenExpiresAt, QDateTime::currentSecsSinceEpoch() + 500) << "the token's expiry";
    // The starting point: a balance of 10000 and no hands, so that whatever is stored from now on
    // counts as new.
    result.PlayerFigures = lobby::Figures{10000, 0, 0, {}};
    WriteFile(Path("password"), "alice's good password\n", 0600);

    // Puts a finished hand straight into the store, with alice in the first seat and the others
    // empty; no game is played. The fatal check in it leaves only this lambda, not the test.
    const auto record = [&](int64_t hand, int64_t change) {
        tg::server::HandRow row;
        row.TableId = 1;
        row.HandNumber = hand;
        row.Winner = change > 0 ? 0 : 1;
        row.Seats = {tg::server::SeatResult{"alice", change, change, 0}, tg::server::SeatResult{},
                     tg::server::SeatResult{}, tg::server::SeatResult{}};
        ASSERT_TRUE(real.Store->RecordHand(row));
    };
    const lobby::SigninAddress address = *lobby::ParseSigninAddress(s.Address());
    const lobby::SigninTrust trust{"", Path("pins")};
    {
        lobby::HandReporter reporter(address, trust, Path("password"), false);
        std::vector<std::string> lines;
        QObject::connect(&reporter, &lobby::HandReporter::Line, [&](const QString& l) { lines.push_back(l.toStdString()); });
        // Comes before the hand is stored: Begin() sets what counts as already known, and the hand
        // has to be new compared with that.
        reporter.Begin(result);
        record(1, 40);
        reporter.Check();
        ASSERT_TRUE(WaitFor([&] { return lines.size() == 1; })) << lines.size();
        EXPECT_EQ(lines[0], "hand 1: alice +40 coins, balance 10040");
        // Nothing new: nothing told.
        const std::size_t asked = s.Paths().size();
        reporter.Check();
        // No line is expected, so the wait watches for the request to reach the service instead.
        ASSERT_TRUE(WaitFor([&] { return s.Paths().size() > asked; }));
        record(2, -15);
        reporter.Check();
        // The second line has to be hand 2; had hand 1 been told again, it would stand in its
        // place. The balance is 10040 - 15 = 10025.
        ASSERT_TRUE(WaitFor([&] { return lines.size() == 2; })) << lines.size();
        EXPECT_EQ(lines[1], "hand 2: alice -15 coins, balance 10025");

        // The token a minute from its end: a new sign-in first, then the figures.
        const lobby::SigninReply figures =
            client.Post("/figures", {{"name", "alice"}, {"token", result.Session.Token}});
        ASSERT_EQ(figures.Outcome, lobby::SigninOutcome::Done);
        // Brings the starting point up to hands 1 and 2, so the next reporter has only hand 3 left
        // to tell.
        result.PlayerFigures = lobby::ReadFigures(figures.Body, &why);
        ASSERT_TRUE(result.PlayerFigures) << why;
        // Only the lobby's own note of the expiry is changed; the service still accepts the token.
        // The renewal therefore has to come from the lobby looking at the time, not from a refused
        // request.
        result.Session.TokenExpiresAt = QDateTime::currentSecsSinceEpoch() + 30;
        lobby::HandReporter renewing(address, trust, Path("password"), false);
        QObject::connect(&renewing, &lobby::HandReporter::Line, [&](const QString& l) { lines.push_back(l.toStdString()); });
        renewing.Begin(result);
        const std::size_t before = s.Paths().size();
        record(3, 5);
        renewing.Check();
        ASSERT_TRUE(WaitFor([&] { return lines.size() == 3; })) << lines.size();
        EXPECT_EQ(lines[2], "hand 3: alice +5 coins, balance 10030");
        const std::vector<std::string> paths = s.Paths();
        // Only the paths added since `before`, in order: the sign-in has to precede the figures,
        // and no request with the old token may come ahead of it.
        EXPECT_EQ(std::vector<std::string>(paths.begin() + static_cast<long>(before), paths.end()),
                  (std::vector<std::string>{"/signin", "/figures"}));
    }
    // Without a password file a token near its end ends the report, and nothing is sent.
    lobby::HandReporter ending(address, trust, "", false);
    int told = 0;
    QObject::connect(&ending, &lobby::HandReporter::Line, [&](const QString&) { ++told; });
    // `result` still has the expiry of about 30 seconds ahead and figures from before hand 3, so a
    // report that went on would have a hand to tell.
    ending.Begin(result);
    const std::size_t before = s.Paths().size();
    ending.Check();
    // A condition that never comes true makes this a plain wait of 500 ms with the event loop
    // running, time enough for an unwanted request or line to show up. Its result is of no
    // interest.
    WaitFor([] { return false; }, 500);
    EXPECT_EQ(s.Paths().size(), before);
    EXPECT_EQ(told, 0);
}

}  // namespace
