// The server's hold-backs and its log of refusals, on a clock of the test's own.
#include <gtest/gtest.h>

#include "server/net/hold_back.h"

namespace tg::server {
namespace {

TEST(HoldBack, FreeAttemptsThenDoublingHoldsUpToTheCapAndForgetting) {
    HoldBack<std::string> h(2, 5000);
    int64_t now = 0;
    EXPECT_EQ(h.NoteWrong("a", now), 0);
    EXPECT_EQ(h.NoteWrong("a", now), 0);
    EXPECT_EQ(h.HeldFor("a", now), 0);
    // Past the free ones: 1 s, 2 s, 4 s, then the cap.
    const int64_t holds[] = {1000, 2000, 4000, 5000, 5000};
    int64_t last = 0;
    for (const int64_t hold : holds) {
        last = now;
        EXPECT_EQ(h.NoteWrong("a", now), hold);
        EXPECT_EQ(h.HeldFor("a", now), hold);
        EXPECT_EQ(h.HeldFor("a", now + hold), 0);
        EXPECT_EQ(h.HeldFor("b", now), 0) << "another key is never held by a's attempts";
        now += hold;
    }
    // A hold that is on is never shortened by a later, shorter one.
    HoldBack<int> g(0, 60000);
    g.NoteWrong(1, 0);
    for (int i = 0; i < 5; ++i) g.NoteWrong(1, 0);
    EXPECT_EQ(g.HeldFor(1, 0), 32000);
    // Forgotten ten minutes after the last attempt, once no hold is on; pruned keys start free.
    h.Prune(last + HoldBack<std::string>::kForgetMs);
    EXPECT_EQ(h.Size(), 1u);
    h.Prune(last + HoldBack<std::string>::kForgetMs + 1);
    EXPECT_EQ(h.Size(), 0u);
    EXPECT_EQ(h.NoteWrong("a", now), 0);
}

TEST(RefusalLog, OneLineAnAddressAPeriodWithTheRestCounted) {
    RefusalLog log(60000);
    // The first refusal is told whole, at once; the next ones of the period only counted.
    EXPECT_EQ(log.Refused("10.0.0.1", "login refused (forged)", "login refused (forged)", 0),
              "login refused (forged) (from 10.0.0.1)");
    for (int i = 1; i <= 1000; ++i) EXPECT_EQ(log.Refused("10.0.0.1", "login refused (forged)", "x", i), "");
    EXPECT_EQ(log.Refused("10.0.0.1", "rejoin refused (no seat to return to)", "y", 2000), "");
    EXPECT_NE(log.Refused("10.0.0.2", "login refused (forged)", "login refused (forged)", 2000), "")
        << "another address has a line of its own";
    EXPECT_TRUE(log.Due(59999).empty());
    // At the end of the period: one line for what was counted, none for a quiet address.
    const auto due = log.Due(60000);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0], "1001 more refused from 10.0.0.1 in the last 60 s: 1000 login refused (forged), "
                      "1 rejoin refused (no seat to return to)");
    // Still refusing: counted again, told at the end of the next period.
    EXPECT_EQ(log.Refused("10.0.0.1", "login refused (forged)", "x", 61000), "");
    EXPECT_TRUE(log.Due(119999).empty());
    EXPECT_EQ(log.Due(120000).size(), 1u);
    // Quiet for a whole period: forgotten, and the next refusal is told at once again.
    EXPECT_TRUE(log.Due(180000).empty());
    EXPECT_EQ(log.Addresses(), 0u);
    EXPECT_NE(log.Refused("10.0.0.1", "login refused (forged)", "login refused (forged)", 180001), "");
}

}  // namespace
}  // namespace tg::server
