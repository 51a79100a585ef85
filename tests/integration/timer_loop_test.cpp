// The 50 ms loop on virtual time: pacing in both directions, the login step, the keep-alive,
// the deferral and hold mechanisms and the countdowns.

#include <gtest/gtest.h>

#include "fakes.h"

namespace tg::test {
namespace {

// Runs a whole client against a fake socket, lobby and clock, and checks what its loop sends,
// dispatches, holds back and counts down. The fixture starts and logs in before each of its tests;
// a test then changes client state inside rig.Event or delivers packets, advances the clock with
// rig.pump.RunFor, and compares the packets sent, their times and the client's state. Tests of the
// login and of the sleeping loop build their own Rig, because they need other starting conditions.
// The sleep tests play one scenario with and without the event hooks and demand equal results.
class TimerLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.Start();
        rig.LogIn();
        // The loop's own packets carry this mask as their seat, so the keep-alive and continue
        // tests expect 2 in v.Seat.
        client().R.Table.Seats[0].SeatMask = 2;
    }
    Client& client() { return *rig.client; }
    // Takes a packet count noted earlier and returns copies of what was sent after it, which keeps
    // the login traffic out of a test's checks. The count must not exceed the present number of
    // packets.
    std::vector<wire::PacketBytes> SentSince(std::size_t from) {
        auto all = rig.socket.SentPackets();
        return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
    }

    // Dispatch times of server packets, observed through the session key each one carries.
    std::vector<int64_t> RecordDispatchTimes(int count, int64_t runMs) {
        // A dispatch shows only as a change of the key, so packets in a row need different keys to
        // be told apart. The result is shorter than count if runMs passes first; callers check its
        // size before indexing.
        std::vector<int64_t> times;
        uint16_t lastKey = client().Net.SessionKey;
        for (int64_t t = 0; t < runMs; ++t) {
            // Steps of 1 ms make each recorded time exact; a coarser step would round it up and
            // blur the 50 ms spacing.
            rig.pump.RunFor(1);
            if (client().Net.SessionKey != lastKey) {
                lastKey = client().Net.SessionKey;
                times.push_back(rig.pump.NowMs());
            }
            if (static_cast<int>(times.size()) == count) break;
        }
        return times;
    }

    Rig rig;
};

TEST_F(TimerLoopTest, QueuedMessagesLeaveOnePerTickInOrder) {
    const std::size_t before = rig.socket.SentPackets().size();
    const std::size_t timesBefore = rig.socket.SendTimes.size();
    rig.Event([&] {
        for (int i = 0; i < 10; ++i)
            client().Net.Send(wire::msg::ClientMessage(7, 2, {static_cast<int16_t>(i), 0, 0, 0}));
    });
    rig.pump.RunFor(1000);
    auto sent = SentSince(before);
    std::vector<int> order;
    for (const auto& p : sent) {
        const auto v = wire::msg::ReadClient(p);
        if (v.Command == 7) order.push_back(v.Values[0]);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    std::vector<int64_t> gaps;
    for (std::size_t i = timesBefore + 1; i < timesBefore + 10; ++i)
        gaps.push_back(rig.socket.SendTimes[i] - rig.socket.SendTimes[i - 1]);
    EXPECT_EQ(gaps, std::vector<int64_t>(9, 50));
}

TEST_F(TimerLoopTest, BurstIsDispatchedOnConsecutiveTicksStartingTwoTicksLater) {
    rig.pump.RunFor(10);  // between ticks
    const int64_t arrival = rig.pump.NowMs();
    std::vector<uint8_t> burst;
    for (uint8_t k = 1; k <= 3; ++k) {
        auto p = wire::msg::ReadyMark("bob");
        // Keys 1, 2 and 3 differ so that RecordDispatchTimes sees each packet of the burst on its
        // own.
        wire::msg::PutSessionKey(p, k);
        burst.insert(burst.end(), p.begin(), p.end());
    }
    rig.socket.Deliver(burst);
    const auto times = RecordDispatchTimes(3, 1000);
    ASSERT_EQ(times.size(), 3u);
    // The first tick after the arrival only counts; the second one dispatches.
    EXPECT_GT(times[0], arrival + 50);
    // For an arrival 10 ms after a tick, the next ticks come 40 and 90 ms later; dispatch on the
    // second gives 90, inside the range above 50 and up to 100.
    EXPECT_LE(times[0], arrival + 100);
    EXPECT_EQ(times[1], times[0] + 50);
    EXPECT_EQ(times[2], times[1] + 50);
}

TEST_F(TimerLoopTest, ArrivalsOnEveryTickHoldTheReceiveStepBack) {
    auto p = wire::msg::ReadyMark("bob");
    wire::msg::PutSessionKey(p, 9);
    std::vector<uint8_t> bytes(p.begin(), p.end());
    // One byte every 50 ms, always between two ticks.
    for (int i = 0; i < 272; ++i)
        rig.socket.Deliver({bytes[static_cast<std::size_t>(i)]}, 25 + 50 * i);
    // The last byte arrives at 25 + 50 * 271 = 13575 ms. Stopping 10 ms later leaves room for one
    // tick at most, and the receive step needs two without a new arrival.
    rig.pump.RunFor(25 + 50 * 271 + 10);
    EXPECT_NE((client().Net.SessionKey & 0xFF), 9);  // the packet is complete but waits
    // 100 ms always holds two ticks, the one that counts and the one that dispatches.
    rig.pump.RunFor(100);
    EXPECT_EQ((client().Net.SessionKey & 0xFF), 9);
}

TEST(TimerLoopLogin, LoginGoesOutOnceConnectedAfterTellingTheLobby) {
    Rig rig;
    rig.Start();
    // Ticks have run at 50, 100 and 150 ms by now; the fourth, at 200 ms, is the one that sends,
    // as SendTimes confirms below.
    rig.pump.RunFor(150);
    EXPECT_TRUE(rig.socket.SentPackets().empty());  // the login step waits four ticks
    rig.pump.RunFor(100);
    const auto sent = rig.socket.SentPackets();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], rig.client->R.Settings.LoginPacket);
    EXPECT_EQ(rig.socket.SendTimes[0], 200);
    // Comparing the whole list also proves that the lobby was told just once.
    EXPECT_EQ(rig.lobby.MessagesTo("可喜棋苑"), std::vector<int>{22});
    EXPECT_TRUE(rig.client->R.Settings.LoginInFlight);
    EXPECT_TRUE(rig.client->R.Loop.ConnectionWatch);
    EXPECT_FALSE(rig.client->R.Loop.LoginPending);
}

TEST(TimerLoopLogin, LoginStepWaitsForTheConnectionLettingOtherEventsRun) {
    Rig rig;
    rig.socket.ConnectDelayMs = 2000;
    rig.Start();
    bool otherEventRan = false;
    // 1000 ms lies between the tick at 200 ms, where the login step falls due, and the connection
    // at 2000 ms, so this event lands in the middle of the wait.
    rig.pump.At(1000, [&] { otherEventRan = true; });
    rig.pump.RunFor(2500);
    EXPECT_TRUE(otherEventRan);
    ASSERT_EQ(rig.socket.SentPackets().size(), 1u);
    EXPECT_GE(rig.socket.SendTimes[0], 2000);
}

TEST_F(TimerLoopTest, KeepAliveEveryFiveSecondsAfterTheLoginReply) {
    const std::size_t before = rig.socket.SentPackets().size();
    rig.pump.RunFor(15000);
    int keepAlives = 0;
    for (const auto& p : SentSince(before)) {
        const auto v = wire::msg::ReadClient(p);
        if (v.Command != wire::cmd::KeepAlive) continue;
        ++keepAlives;
        EXPECT_EQ(v.Seat, 2);
    }
    // Any stretch of 15000 ms holds three firings of a 5000 ms timer, wherever in its period the
    // login left it.
    EXPECT_EQ(keepAlives, 3);
}

TEST_F(TimerLoopTest, DeferredCommandsWaitAtTheHeadUntilReleased) {
    client().R.Loop.DeferIncoming = true;
    // Switched off here so that finding it enabled further down proves the loop turned it on again
    // while the command was deferred.
    client().F.Main.TimerKeepAlive.SetEnabled(false);
    auto left = wire::msg::UserLeft("bob");  // another seat's leave
    wire::msg::PutSessionKey(left, 21);
    auto behind = wire::msg::ReadyMark("carol");
    wire::msg::PutSessionKey(behind, 23);
    rig.socket.DeliverPacket(left);
    rig.socket.DeliverPacket(behind);
    rig.pump.RunFor(1000);
    EXPECT_NE((client().Net.SessionKey & 0xFF), 21);
    EXPECT_NE((client().Net.SessionKey & 0xFF), 23);
    // The leave stays at the head of the buffer and the ready mark cannot overtake it, so both
    // packets of 272 bytes are still there.
    EXPECT_EQ(client().Net.ReceiveWaiting(), 2 * 272);
    EXPECT_TRUE(client().F.Main.TimerKeepAlive.Enabled());
    client().R.Loop.DeferIncoming = false;
    // Four ticks are enough to dispatch both packets. The key of the second overwrites that of the
    // first, so only 23 can be seen afterwards.
    rig.pump.RunFor(200);
    EXPECT_EQ((client().Net.SessionKey & 0xFF), 23);
    EXPECT_EQ(client().Net.ReceiveWaiting(), 0);
}

TEST_F(TimerLoopTest, HeldPropsPacketsAreCapturedOnce) {
    const std::size_t before = rig.socket.SentPackets().size();
    rig.Event([&] {
        // Arms the hold for one packet: the first of the two identical packets goes to HeldPacketA
        // and clears the flag, and the second is sent as usual.
        client().R.Loop.HoldArmedA = true;
        for (int i = 0; i < 2; ++i) {
            auto p = wire::msg::Blank(wire::cmd::PropsMessageB, 0);
            wire::PutValue(p, 0, 1035);  // 1035 \ 8 = 129
            client().Net.SendRawPacket(p);
        }
    });
    // Longer than two packets need at one per tick, so a count of one cannot come from a packet
    // still queued.
    rig.pump.RunFor(200);
    int sent45 = 0;
    for (const auto& p : SentSince(before))
        sent45 += wire::msg::ReadClient(p).Command == wire::cmd::PropsMessageB;
    EXPECT_EQ(sent45, 1);
    EXPECT_FALSE(client().R.Loop.HoldArmedA);
    ASSERT_TRUE(client().R.Loop.HeldPacketA);
    EXPECT_EQ(wire::msg::ReadClient(*client().R.Loop.HeldPacketA).Command, wire::cmd::PropsMessageB);
}

TEST_F(TimerLoopTest, TurnCountdownRunsOutAndTimesOutOnce) {
    Client& c = client();
    rig.Event([&] {
        c.R.Table.TurnSeconds = 8;
        c.R.Table.TurnCountdown = 8;
        c.R.Table.ActionLock = 0;
        c.R.Loop.TurnCountdownOn = true;
        // Starting the step count at zero gives the first second its full length, so each reading
        // below falls just after a change.
        c.R.Loop.TurnStepCount = 0;
    });
    std::vector<std::string> shown;
    for (int s = 0; s < 8; ++s) {
        rig.pump.RunFor(1000);
        shown.push_back(c.F.Main.Number->Caption);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"7", "6", "5", "4", "3", "2", "1", "0"}));
    EXPECT_EQ(c.F.Main.Number->ForeColor, 0xFF0000u);
    EXPECT_EQ(c.R.Auto.TimeoutCount, 0);
    // Showing 0 is not yet the timeout: that comes one second later, in the ninth second of a
    // countdown of 8, and also reloads TurnCountdown with the 8 seconds.
    rig.pump.RunFor(1000);
    EXPECT_EQ(c.R.Auto.TimeoutCount, 1);
    EXPECT_EQ(c.R.Table.ActionLock, 3);
    EXPECT_EQ(c.R.Table.TurnCountdown, 8);
    EXPECT_FALSE(c.R.Loop.TurnCountdownOn);
    // With TurnCountdownOn cleared, further seconds must not add a second timeout.
    rig.pump.RunFor(3000);
    EXPECT_EQ(c.R.Auto.TimeoutCount, 1);
}

TEST_F(TimerLoopTest, ContinueCountdownClearsTheTableAndAsksToContinue) {
    Client& c = client();
    rig.Event([&] {
        c.R.Table.TurnCountdown = 2;
        c.R.Loop.ContinueCountdownOn = true;
        c.R.Loop.ContinueStepCount = 0;
        c.R.Loop.TableCleared = false;
    });
    const std::size_t before = rig.socket.SentPackets().size();
    // Two seconds take the countdown from 2 to 0, and it is still on; as with the turn countdown,
    // it expires one second after reaching zero.
    rig.pump.RunFor(2000);
    EXPECT_TRUE(c.R.Loop.ContinueCountdownOn);
    // Passes the third second by 100 ms, which gives two more ticks for the answer to go out.
    rig.pump.RunFor(1100);
    EXPECT_FALSE(c.R.Loop.ContinueCountdownOn);
    EXPECT_TRUE(c.R.Loop.TableCleared);
    EXPECT_EQ(c.R.Buttons.ButtonLocked[2], -1);
    int continues = 0;
    for (const auto& p : SentSince(before)) {
        const auto v = wire::msg::ReadClient(p);
        if (v.Command != wire::cmd::TableStatus) continue;
        ++continues;
        EXPECT_EQ(v.Seat, 2);
        EXPECT_EQ(v.Values[3], 1);
        EXPECT_EQ(v.Values[0], 0);
    }
    EXPECT_EQ(continues, 1);
}

TEST_F(TimerLoopTest, PullCountdownShowsSecondsThenSendsTheDefault) {
    struct Case {
        int16_t phase;
        int16_t defaultAnswer;
    };
    // Both phases run on the same rig, so the second case also shows that a finished countdown can
    // be armed again.
    for (const Case& k : {Case{1, 2}, Case{2, 6}}) {
        Client& c = client();
        rig.Event([&] {
            c.R.Loop.PullPhase = k.phase;
            // 200 ticks of 50 ms are ten seconds. The caption shows whole seconds, 20 ticks each,
            // rounded down: 199 / 20 gives 9.
            c.R.Loop.PullTicks = 200;
        });
        const std::size_t before = rig.socket.SentPackets().size();
        rig.pump.RunFor(50);
        EXPECT_EQ(c.F.Main.Number->Caption, "9");  // 199 ticks left
        // With the tick above this makes 200, so the count is used up, yet the phase still stands;
        // the default answer follows within the next three ticks.
        rig.pump.RunFor(199 * 50);
        EXPECT_EQ(c.F.Main.Number->Caption, "0");
        EXPECT_EQ(c.R.Loop.PullPhase, k.phase);
        rig.pump.RunFor(150);
        EXPECT_EQ(c.R.Loop.PullPhase, 0);
        int answers = 0;
        for (const auto& p : SentSince(before)) {
            const auto v = wire::msg::ReadClient(p);
            if (v.Command != wire::cmd::BankerPull) continue;
            ++answers;
            EXPECT_EQ(v.Values[0], k.defaultAnswer);
        }
        EXPECT_EQ(answers, 1);
    }
}

TEST_F(TimerLoopTest, DeadSocketStartsTheReconnectRunWhenAllowed) {
    rig.socket.PeerClose();
    rig.pump.RunFor(200);
    EXPECT_FALSE(client().R.Loop.LoggedIn);
    EXPECT_TRUE(client().R.Rejoin.RunActive);
    EXPECT_FALSE(rig.host.ended);
}

TEST_F(TimerLoopTest, DeadSocketWithTheLobbyGoneEndsTheProgram) {
    // The one difference from the test before: with no lobby window left, the same dead socket
    // ends the program where it otherwise starts a reconnect run.
    rig.lobby.windows.clear();
    rig.socket.PeerClose();
    rig.pump.RunFor(200);
    EXPECT_TRUE(rig.host.ended);
}

// Between events the loop sleeps through the ticks in which it would only count. A table that
// never sleeps (its shell calls no hooks around events) must do exactly what a sleeping one
// does: the same packets out at the same times, the same things shown, the silence limit on
// the same tick.
struct Trace {
    // The send time is part of the pair, so two traces are equal only if the packets match in both
    // bytes and timing.
    std::vector<std::pair<int64_t, wire::PacketBytes>> sent;
    std::vector<std::string> seen;  // what the table showed, once a second
    int ticks = 0;
};

// A seated table whose loop sleeps or not, counting its ticks.
void Prepare(Rig& rig, bool sleeps, int& ticks) {
    Client& c = *rig.client;
    if (!sleeps) c.Rt.BeforeEvent = c.Rt.AfterEvent = nullptr;
    auto tick = c.F.Main.TimerBong.OnTick;
    // Wraps the loop's own handler, which still runs on each tick. It goes in before SeatTable so
    // that the ticks of seating count too, and the counter must outlive the ticking because it is
    // held by reference.
    c.F.Main.TimerBong.OnTick = [&ticks, tick] {
        ++ticks;
        tick();
    };
    rig.SeatTable(0);
}

Trace PlayScript(bool sleeps) {
    Trace trace;
    Rig rig;
    Prepare(rig, sleeps, trace.ticks);
    Client& c = *rig.client;
    // Ten looks a second: the countdown, the last discard's blinking, the table's message.
    const auto look = [&](int64_t ms) {
        for (int64_t t = 0; t < ms; t += 100) {
            // The last step is cut to what remains, so a look advances the clock by exactly ms:
            // 777 becomes seven steps of 100 and one of 77.
            rig.pump.RunFor(std::min<int64_t>(100, ms - t));
            const MainFormView& m = c.F.Main;
            const int16_t last = c.R.Table.LastDiscardImage;
            trace.seen.push_back(std::to_string(rig.pump.NowMs()) + " " + m.Number->Caption +
                                 (m.Number->Visible ? "+" : "-") +
                                 (last >= 0 && m.MJ_Image[static_cast<std::size_t>(last)]->Visible ? " shown " : " hidden ") +
                                 (m.Sysmsg[0]->Items.empty() ? "" : m.Sysmsg[0]->Items.back()));
        }
    };
    const std::size_t before = rig.socket.SentPackets().size();
    // A hand (its dice, whose animation runs a random number of frames, left out): the deal,
    // the other seats' draws and discards with gaps of every length, then an offer the user
    // lets run out (the table answers by itself), a quiet minute, and a banker pull offer
    // whose countdown runs out too.
    rig.Event([&] {
        c.R.Loop.HandInProgress = true;
        c.R.Loop.BlinkEnabled = true;
    });
    look(3000);
    rig.socket.DeliverPacket(wire::msg::DealTiles(1, {0x89, 0x81, 0x45, 0x21, 0x17, 0x82, 0x83,
                                                      0x84, 0x46, 0x47, 0x22, 0x23}));
    // Not a multiple of 50, so the packets that follow do not all arrive on the tick grid.
    rig.pump.RunFor(537);
    const int gaps[] = {13, 777, 1250, 3021, 49, 6000};
    for (int k = 0; k < 6; ++k) {
        const uint8_t mask = static_cast<uint8_t>(k % 2 ? 2 : 8);
        rig.socket.DeliverPacket(wire::msg::DrawTile(mask, 0));
        // The discard follows its draw after half the gap: 7 ms for a gap of 13, but 3001 ms for
        // 6000, enough for a long sleep in between.
        rig.pump.RunFor(gaps[k] / 2 + 1);
        rig.socket.DeliverPacket(wire::msg::Discard(mask, static_cast<uint8_t>(0x11 + k), false, false));
        look(gaps[k]);
    }
    rig.socket.DeliverPacket(wire::msg::DrawTile(1, 0x48));
    look(1100);
    rig.socket.DeliverPacket(wire::msg::ClaimOffer(1, 0x01, 3));
    look(60000);
    rig.socket.DeliverPacket(wire::msg::BankerPull(1, 1, false));
    look(10000);
    const auto all = rig.socket.SentPackets();
    // SendTimes runs parallel to the packets, so one index serves both; starting at before leaves
    // out the traffic of seating.
    for (std::size_t i = before; i < all.size(); ++i) trace.sent.emplace_back(rig.socket.SendTimes[i], all[i]);
    return trace;
}

// When a table whose server fell silent in the middle of a hand gives up.
int64_t SilentServerGivenUpAt(bool sleeps) {
    Rig rig;
    int ticks = 0;
    Prepare(rig, sleeps, ticks);
    Client& c = *rig.client;
    rig.Event([&] { c.R.Loop.HandInProgress = true; });
    // Advances one tick length at a time, so the result tells on which tick the table gave up.
    // After ten minutes without that it returns -1, which fails the lower bound in the test.
    for (int64_t t = 0; t < 600000; t += 50) {
        rig.pump.RunFor(50);
        if (!c.R.Loop.HandInProgress) return rig.pump.NowMs();  // it left the table
    }
    return -1;
}

TEST(TimerLoopSleep, SleepingChangesNothingTheTableDoesAndSavesMostTicks) {
    const Trace awake = PlayScript(false);
    const Trace sleeping = PlayScript(true);
    EXPECT_EQ(sleeping.sent, awake.sent);
    EXPECT_EQ(sleeping.seen, awake.seen);
    EXPECT_FALSE(awake.sent.empty());  // the table did answer the offer by itself
    // The sleeping loop must get by with less than a fifth of the ticks.
    EXPECT_LT(sleeping.ticks * 5, awake.ticks);
}

// The planner learns what the steps would show from the records, not from the controls: a
// countdown caption or a chat button picture that something else writes over while the loop
// sleeps through a pull countdown changes neither its ticks nor the answer it sends at the end.
TEST(TimerLoopSleep, ControlsWrittenOverChangeNoPlan) {
    enum class Over { Nothing, Caption, ChatPicture };
    struct Run {
        int ticks = 0;
        std::vector<int64_t> answeredAt;
    };
    const auto run = [](Over over) {
        Run out;
        Rig rig;
        Prepare(rig, true, out.ticks);
        Client& c = *rig.client;
        rig.Event([&] {
            c.R.Loop.BlinkEnabled = true;
            c.R.Loop.PullPhase = 1;
            c.R.Loop.PullTicks = 200;
        });
        rig.pump.RunFor(3525);  // halfway between two of the countdown's seconds
        rig.Event([&] {
            if (over == Over::Caption) c.F.Main.Number->Caption = "x";
            if (over == Over::ChatPicture) c.F.Main.AnNiu[1]->Picture = c.R.Pictures.ButtonPictureIds[3];
        });
        const std::size_t before = rig.socket.SentPackets().size();
        rig.pump.RunFor(8000);
        const auto sent = rig.socket.SentPackets();
        for (std::size_t i = before; i < sent.size(); ++i)
            if (wire::msg::ReadClient(sent[i]).Command == wire::cmd::BankerPull)
                out.answeredAt.push_back(rig.socket.SendTimes[i]);
        return out;
    };
    const Run plain = run(Over::Nothing);
    ASSERT_EQ(plain.answeredAt.size(), 1u);  // the countdown ran out within the run
    for (const Over over : {Over::Caption, Over::ChatPicture}) {
        SCOPED_TRACE(static_cast<int>(over));
        const Run written = run(over);
        EXPECT_EQ(written.ticks, plain.ticks);
        EXPECT_EQ(written.answeredAt, plain.answeredAt);
    }
}

TEST(TimerLoopSleep, SilentServerIsGivenUpOnTheSameTick) {
    const int64_t awake = SilentServerGivenUpAt(false);
    // 5,000 steps of two 50 ms ticks are 500,000 ms, which lies between this bound and the 600,000
    // ms at which the helper stops looking.
    EXPECT_GT(awake, 400000);  // 5,000 silent receive steps, two ticks apart
    EXPECT_EQ(SilentServerGivenUpAt(true), awake);
}

}  // namespace
}  // namespace tg::test
