// The server's silence rule, on a real loopback socket against a server run in this process
// with a short silence limit. A seated client sends nothing but its moves during a hand, and
// nothing at all once it has timed out and the table plays its seat; such a hand can run past
// the limit, and the person must still be there for the settlement. A client that then stays
// silent after the hand is closed as before.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "in_process_server.h"
#include "protocol_client.h"

namespace tg::test {
namespace {

namespace msg = wire::msg;
namespace cmd = wire::cmd;

// Packets go out at once and bots play at once (fast tables); only the person's decision
// time, four times the silence limit, makes the hand long.
constexpr int kSilenceMs = 500;

server::ServerSettings ShortSilence() {
    server::ServerSettings s = FastTables();
    s.Seed = 7;
    s.SilenceTimeoutMs = kSilenceMs;
    return s;
}

TEST(ServerSilence, TimedOutSeatKeepsItsConnectionThroughALongHandAndIsClosedWhenSilentAfterIt) {
    InProcessServer server("silence", ShortSilence());
    ASSERT_TRUE(server.Started());
    WireClient client;
    ASSERT_TRUE(client.Connect(server.Port()));
    const int64_t loggedIn = NowMs();
    ASSERT_TRUE(client.Send(msg::Login("quiet", ServerProcess::KeyFor("quiet"))));

    // The person answers nothing: the first offer times out, the table plays the seat at bot
    // pace for the rest of the hand, and the client sends no keep-alive meanwhile.
    int settlements = 0;
    bool dealt = false;
    while (settlements < 4) {
        const auto p = client.Receive(20000);
        ASSERT_TRUE(p.has_value()) << "connection closed " << NowMs() - loggedIn << " ms after the login, "
                                   << settlements << " settlement records in";
        const int command = msg::ReadServer(*p).Command;
        dealt = dealt || command == cmd::DealTiles;
        if (command == cmd::SettlementRecord) ++settlements;
    }
    const int64_t handOver = NowMs();
    EXPECT_TRUE(dealt);
    // The hand ran well past the silence limit, so the old rule would have closed the seat.
    EXPECT_GT(handOver - loggedIn, 2 * kSilenceMs);

    // Still silent after the settlement: nothing covers that, and the limit applies again.
    EXPECT_TRUE(client.ServerClosed(kSilenceMs + 3000));
    EXPECT_GE(NowMs() - handOver, kSilenceMs - 100);
}

}  // namespace
}  // namespace tg::test
