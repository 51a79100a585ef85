// Two real servers sharing one PostgreSQL player base (started by the test): a name logged in at
// one is refused at the other until it leaves there, or until the lease of a server that died
// with the name runs out.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "protocol_client.h"
#include "temp_folder.h"
#include "temp_postgres.h"

namespace tg::test {
namespace {

namespace msg = wire::msg;

// Logs `name` in and returns the login reply's verdict (1 accepted, 2 refused at the start),
// or -1 when no reply came.
int LoginVerdict(WireClient& c, int port, const std::string& name) {
    if (!c.Connect(port)) return -1;
    c.Send(msg::Login(name, ServerProcess::KeyFor(name)));
    const int64_t end = NowMs() + 5000;
    while (NowMs() < end) {
        const auto p = c.Receive(static_cast<int>(end - NowMs()));
        if (!p) return -1;
        const msg::ServerView v = msg::ReadServer(*p);
        if (v.Command == wire::cmd::LoginReply) return v.Values[3];
    }
    return -1;
}

TEST(SharedStoreServers, ANameIsLoggedInAtOneServerAtATime) {
    testing::TempPostgres pg;
    std::string why;
    if (!pg.Start(&why)) {
        if (why.find("not installed") != std::string::npos) GTEST_SKIP() << why;
        FAIL() << why;
    }
    const std::string uri = pg.CreateDatabase("tianjin");
    ASSERT_FALSE(uri.empty());
    const std::vector<std::string> store = {"--store", uri, "--store-password-file", pg.PasswordFile(),
                                            "--session-lease-seconds", "5", "--fast"};
    const TempFolder stateA("tg-sessions-a"), stateB("tg-sessions-b");
    auto a = std::make_unique<ServerProcess>(stateA.Path());
    auto b = std::make_unique<ServerProcess>(stateB.Path());
    std::vector<std::string> storeA = store;
    storeA.insert(storeA.end(), {"--rejoin-window-ms", "2000"});
    ASSERT_TRUE(a->Start(storeA)) << a->Log();
    ASSERT_TRUE(b->Start(store)) << b->Log();

    WireClient atA, atB;
    ASSERT_EQ(LoginVerdict(atA, a->Port(), "ann"), msg::kLoginAccepted) << a->Log();
    EXPECT_EQ(LoginVerdict(atB, b->Port(), "ann"), msg::kLoginStartFailed);
    EXPECT_NE(b->Log().find("login of ann refused: logged in at another server"), std::string::npos) << b->Log();
    atB.Close();
    // Someone else is not held up; the account is the same one at both servers.
    WireClient bobAtB;
    EXPECT_EQ(LoginVerdict(bobAtB, b->Port(), "bob"), msg::kLoginAccepted) << b->Log();
    std::string out;
    ASSERT_TRUE(pg.Sql("SELECT logins FROM accounts WHERE name = 'ann'", &out, "tianjin"));
    EXPECT_EQ(out, "1\n");

    // ann's line to A drops: A keeps her name while her seat waits for the rejoin (2 s here),
    // which must find her at A, then gives it up and B lets her in.
    atA.Close();
    const int64_t droppedAt = NowMs();
    WireClient tooSoon;
    EXPECT_EQ(LoginVerdict(tooSoon, b->Port(), "ann"), msg::kLoginStartFailed);
    tooSoon.Close();
    int verdict = -1;
    for (int i = 0; i < 100 && verdict != msg::kLoginAccepted; ++i) {
        WireClient again;
        verdict = LoginVerdict(again, b->Port(), "ann");
        if (verdict == msg::kLoginAccepted) {
            // Still connected: B holds her now. B then dies without a word.
            b->Kill(SIGKILL);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(verdict, msg::kLoginAccepted) << b->Log();
    EXPECT_GE(NowMs() - droppedAt, 2000) << "the name was given up before the seat stopped waiting";

    // Until B's lease runs out (5 s), A refuses her; then A takes the name over.
    WireClient early;
    EXPECT_EQ(LoginVerdict(early, a->Port(), "ann"), msg::kLoginStartFailed);
    early.Close();
    const int64_t deadline = NowMs() + 12000;
    verdict = -1;
    while (NowMs() < deadline && verdict != msg::kLoginAccepted) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        WireClient later;
        verdict = LoginVerdict(later, a->Port(), "ann");
    }
    EXPECT_EQ(verdict, msg::kLoginAccepted) << a->Log();
}

// A URI with a password is refused before anything starts, and the password is not shown.
TEST(SharedStoreServers, APasswordInTheStoreUriIsRefused) {
    const TempFolder state("tg-sessions-uri");
    ServerProcess s(state.Path());
    EXPECT_FALSE(s.Start({"--store", "postgresql://tg:s3cret@db.example/tianjin"}));
    const std::string log = s.Log();
    EXPECT_NE(log.find("contains a password"), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}

}  // namespace
}  // namespace tg::test
