// A dropped line and the end of a hand, on simulated time: the seat of a person whose line is
// down is held across the end of the hand and the continue cycle until the rejoin window runs
// out, and a client that comes back between hands is shown the table as it is then. The people
// are small clients in the test that answer every offer at once; a table is seeded, so two
// tables built alike play the same hand move for move, which is how a test learns when the
// hand it drops a line in will end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "recording_host.h"
#include "server/table/table.h"
#include "wire/messages.h"

namespace tg::server {
namespace {

namespace msg = wire::msg;
namespace cmd = wire::cmd;

constexpr int64_t kStep = 50;

struct Client : PlainPlayer {
    std::string Name;
    int Conn = 0;  // -1 while its line is down
    uint16_t Session = 0;
    std::vector<wire::PacketBytes> Got;  // since it last (re)connected
};

// What a seat was sent (its spectators are offered the same), with when.
struct Sent {
    int64_t At = 0;
    wire::PacketBytes Packet{};
    int Command() const { return msg::ReadServer(Packet).Command; }
};

bool IsHandOver(const wire::PacketBytes& p) {
    const msg::ServerView v = msg::ReadServer(p);
    return v.Command == cmd::TableStatus && v.Values[3] == 0;
}

class Room {
 public:
    // `people` people at seats 0.., the rest bots.
    Room(int people, int rejoinWindowMs, uint64_t seed = 7) : table_(1, Settings(people, rejoinWindowMs), host_, seed) {
        for (int i = 0; i < people; ++i) {
            Client c;
            c.Name = i == 0 ? "ann" : "bob";
            c.Conn = nextConn_++;
            c.Session = static_cast<uint16_t>(0x2000 + i);
            Account a;
            a.Name = a.Nickname = c.Name;
            a.Coins = 1000000;
            c.Seat = table_.SeatPerson(c.Conn, a, c.Session, now_);
            clients_.push_back(c);
        }
    }

    // Runs in 50 ms steps until `done` holds (true) or `limitMs` more have passed (false).
    bool RunUntil(const std::function<bool()>& done, int64_t limitMs = 600000) {
        for (const int64_t until = now_ + limitMs; now_ <= until; now_ += kStep) {
            table_.Tick(now_);
            Deliver();
            if (done()) return true;
        }
        return false;
    }
    void RunFor(int64_t ms) {
        const int64_t until = now_ + ms;
        RunUntil([&] { return now_ >= until; });
    }

    void Drop(std::size_t i) {
        table_.OnDisconnect(clients_[i].Seat, now_);
        clients_[i].Conn = -1;
    }
    // A rejoin on a new connection with the keys the client holds; true when the table took it.
    bool Back(std::size_t i) {
        Client& c = clients_[i];
        const int seat = table_.SeatForRejoin(c.Name, c.Reconnect, c.Session, now_);
        if (seat < 0) return false;
        c.Conn = nextConn_++;
        c.Got.clear();
        table_.Rejoin(seat, c.Conn, now_);
        Deliver();
        return true;
    }

    // What seat s was sent, from its first packet.
    const std::vector<Sent>& SentTo(int s) {
        Deliver();
        return sent_[s];
    }
    // When seat s was first sent a packet that `match` holds for; -1: not yet.
    int64_t FirstSent(int s, const std::function<bool(const wire::PacketBytes&)>& match) {
        for (const Sent& x : SentTo(s))
            if (match(x.Packet)) return x.At;
        return -1;
    }
    // Where seat s was first sent `command` from index `from` on; npos: not yet.
    std::size_t Index(int s, int command, std::size_t from = 0) {
        const auto& list = SentTo(s);
        for (std::size_t k = from; k < list.size(); ++k)
            if (list[k].Command() == command) return k;
        return std::string::npos;
    }
    int CountSent(int s, int command, std::size_t from = 0) {
        const auto& list = SentTo(s);
        return static_cast<int>(std::count_if(list.begin() + static_cast<std::ptrdiff_t>(std::min(from, list.size())),
                                              list.end(), [&](const Sent& x) { return x.Command() == command; }));
    }
    bool LogHas(const std::string& text) const {
        return std::any_of(host_.log.begin(), host_.log.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    Client& At(std::size_t i) { return clients_[i]; }
    Table& GetTable() { return table_; }
    const RecordingHost& Host() const { return host_; }
    int64_t Now() const { return now_; }

 private:
    static TableSettings Settings(int people, int rejoinWindowMs) {
        TableSettings s;
        s.Bots = 4 - people;
        s.PaceMs = 100;
        s.BotChat = false;
        s.RejoinWindowMs = rejoinWindowMs;
        return s;
    }

    void Deliver() {
        for (auto& [seat, list] : host_.seats) {
            for (const wire::PacketBytes& p : list) sent_[seat].push_back({now_, p});
            list.clear();
        }
        for (bool more = true; more;) {
            more = false;
            for (Client& c : clients_) {
                if (c.Conn < 0) continue;
                std::vector<wire::PacketBytes> got;
                got.swap(host_.inbox[c.Conn]);
                for (const wire::PacketBytes& p : got) {
                    c.Got.push_back(p);
                    if (auto answer = c.Answer(p)) {
                        table_.OnPacket(c.Seat, *answer, now_);
                        more = true;
                    }
                }
            }
        }
        for (auto& [seat, list] : host_.seats) {
            for (const wire::PacketBytes& p : list) sent_[seat].push_back({now_, p});
            list.clear();
        }
    }

    RecordingHost host_;
    Table table_;
    std::vector<Client> clients_;
    std::map<int, std::vector<Sent>> sent_;
    int nextConn_ = 1;
    int64_t now_ = 0;
};

// The first hand's end, seen from seat 0: when its first tally went out.
int64_t HandEnd(Room& room) {
    return room.FirstSent(0, [](const wire::PacketBytes& p) { return msg::ReadServer(p).Command == cmd::SeatTally; });
}

// ann's line drops a few moves into the first hand; returns when.
int64_t DropMidHand(Room& room) {
    EXPECT_TRUE(room.RunUntil([&] { return room.At(0).Discards >= 3; }));
    room.Drop(0);
    return room.Now();
}

// When ann's line drops in the first hand and when that hand then ends, learnt from a table
// built alike (the same seed and people, a window too long to matter): it plays the same
// moves at the same times.
struct Foresight {
    int64_t DropAt = 0, HandEndsAt = 0;
};
Foresight Foresee(int people) {
    Room twin(people, 3600000);
    Foresight f;
    f.DropAt = DropMidHand(twin);
    EXPECT_TRUE(twin.RunUntil([&] { return HandEnd(twin) >= 0; }));
    f.HandEndsAt = HandEnd(twin);
    return f;
}

std::vector<int> Commands(const std::vector<wire::PacketBytes>& list) {
    std::vector<int> out;
    for (const wire::PacketBytes& p : list) out.push_back(msg::ReadServer(p).Command);
    return out;
}

// When the client comes back, it is shown the table as it is then: between hands the hand as it
// ended, then its end as the others had it and the continue prompt (which a live seat was sent
// once); in the next hand that hand, restored; at the next hand's start (the banker pull) its
// start.
TEST(TableRejoin, AClientBackAfterTheHandEndedIsShownTheTableAsItIsNow) {
    struct Case {
        const char* What;
        bool DropAfterTheEnd;  // the line drops once the hand's end has reached the client
        // When the client comes back, looked at every step after the first hand's end (`end`:
        // the index of the end's first tally among what seat 0 was sent).
        std::function<bool(Room&, std::size_t end)> BackWhen;
        std::vector<int> Head;  // the commands the rejoin starts with
        bool GetsTheEnd;        // ... followed by the end of the first hand
    };
    const std::vector<int> restore = {cmd::RejoinReply, cmd::TableRestore, cmd::SeatRestore, cmd::SeatRestore,
                                      cmd::SeatRestore, cmd::SeatRestore};
    const Case cases[] = {
        {"in the continue cycle", false, [](Room& r, std::size_t end) { return r.Now() >= r.SentTo(0)[end].At + 3000; },
         restore, true},
        {"its line dropped after the end reached it", true,
         [](Room& r, std::size_t end) { return r.Now() >= r.SentTo(0)[end].At + 3000; },
         {cmd::RejoinReply, cmd::ReadyMark, cmd::ReadyMark, cmd::ReadyMark}, false},
        {"at the next hand's banker pull", false,
         [](Room& r, std::size_t end) {
             const std::size_t start = r.Index(0, cmd::HandStart, end);
             return start != std::string::npos && r.Index(0, cmd::WildcardThrow, start) == std::string::npos;
         },
         {cmd::RejoinReply, cmd::TableStatus, cmd::HandStart}, false},
        {"in the next hand", false,
         [](Room& r, std::size_t end) {
             const std::size_t deal = r.Index(0, cmd::DealTiles, end);
             return deal != std::string::npos && r.CountSent(0, cmd::Discard, deal) >= 6;
         },
         restore, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Room room(1, 120000);
        if (c.DropAfterTheEnd) {
            // A client in the middle of its continue countdown.
            room.At(0).PressContinue = false;
            ASSERT_TRUE(room.RunUntil([&] { return HandEnd(room) >= 0; }));
            room.RunFor(1000);
            room.Drop(0);
        } else {
            DropMidHand(room);
        }
        ASSERT_TRUE(room.RunUntil([&] { return HandEnd(room) >= 0; }));
        const std::size_t tally = room.Index(0, cmd::SeatTally);
        const std::size_t endAt = std::min(room.Index(0, cmd::RevealHands), tally);
        ASSERT_TRUE(room.RunUntil([&] { return c.BackWhen(room, tally); }));
        ASSERT_FALSE(room.GetTable().Closed());
        const std::size_t sentBefore = room.SentTo(0).size();
        ASSERT_TRUE(room.Back(0)) << "the seat was let go";

        const Client& ann = room.At(0);
        const std::vector<int> got = Commands(ann.Got);
        ASSERT_GE(got.size(), c.Head.size());
        EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(c.Head.size())), c.Head);
        if (c.Head[1] == cmd::TableStatus) {
            EXPECT_EQ(msg::ReadServer(ann.Got[1]).Values[3], 2) << "not the game-started status";
            EXPECT_EQ(msg::ReadReconnectKey(ann.Got[1]), ann.Reconnect);
        }
        if (c.GetsTheEnd) {
            // The end exactly as the seat was sent it (what its spectators had), up to the
            // hand-over status, and then the bots' ready marks.
            std::vector<wire::PacketBytes> end;
            for (std::size_t k = endAt; k < room.SentTo(0).size(); ++k) {
                end.push_back(room.SentTo(0)[k].Packet);
                if (IsHandOver(end.back())) break;
            }
            ASSERT_TRUE(IsHandOver(end.back()));
            ASSERT_GE(ann.Got.size(), c.Head.size() + end.size() + 3);
            for (std::size_t k = 0; k < end.size(); ++k)
                EXPECT_EQ(ann.Got[c.Head.size() + k], end[k]) << "packet " << k << " of the hand's end";
            for (std::size_t k = c.Head.size() + end.size(); k < c.Head.size() + end.size() + 3; ++k)
                EXPECT_EQ(msg::ReadServer(ann.Got[k]).Command, cmd::ReadyMark);
            EXPECT_TRUE(room.LogHas("seat 0 missed the end of hand 1; it is sent again"));
        } else {
            EXPECT_EQ(std::count(got.begin(), got.end(), cmd::SeatTally), 0) << "the first hand's end sent again";
        }
        // Nothing of it went to the seat's spectators a second time.
        for (std::size_t k = sentBefore; k < room.SentTo(0).size(); ++k)
            EXPECT_NE(room.SentTo(0)[k].Command(), cmd::SeatTally) << "the end went to the spectators again";

        // The seat is the person's, and the table plays on with the client: a hand ends for it.
        const std::size_t seen = ann.Got.size();
        ASSERT_TRUE(room.RunUntil([&] {
            const std::vector<int> all = Commands(room.At(0).Got);
            return std::count(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end(), cmd::SeatTally) > 0;
        }, 300000)) << "no hand ended for the client after its rejoin";
        EXPECT_FALSE(room.LogHas("(ann) left; a bot takes it"));
        EXPECT_FALSE(room.GetTable().Closed());
    }
}

// A held seat is played for as a time-out would: its continue is pressed for it when its
// countdown would have run out, and the next hand is played for it. Once the window has run out
// the seat is let go: between hands at once (a bot takes it, or the table closes when nobody is
// left), during a hand at its end. A second login voids the seat's keys: nothing holds it then.
TEST(TableRejoin, AHeldSeatIsPlayedForUntilItsWindowRunsOut) {
    struct Case {
        const char* What;
        int People;
        int64_t WindowPastTheEnd;  // how long the window runs on after the hand's end
        bool SecondLogin;
        bool HeldIntoTheNextHand;  // else let go in the continue cycle, once the window is over
    };
    const int64_t countdown = TableSettings{}.ContinueSeconds * 1000 + TableSettings{}.GraceMs;
    const Case cases[] = {
        {"alone, the window runs out between hands", 1, 5000, false, false},
        {"with another person, the window runs out between hands", 2, 5000, false, false},
        {"alone, the window runs out in the next hand", 1, countdown + 5000, false, true},
        {"alone, keys voided by a second login", 1, 60000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const Foresight f = Foresee(c.People);
        const int64_t window = f.HandEndsAt - f.DropAt + c.WindowPastTheEnd;
        const int64_t heldUntil = f.DropAt + window + 1;
        Room room(c.People, static_cast<int>(window));
        ASSERT_EQ(DropMidHand(room), f.DropAt) << "the twin tables went different ways";
        if (c.SecondLogin) room.GetTable().EndSession("ann");
        const auto readyMark = [](const wire::PacketBytes& p) {
            return msg::ReadServer(p).Command == cmd::ReadyMark && msg::ReadAccount(p) == "ann";
        };
        const auto annLeft = [](const wire::PacketBytes& p) {
            return msg::ReadServer(p).Command == cmd::UserLeft && msg::ReadUserLeft(p) == "ann";
        };
        const auto letGo = [&] { return room.GetTable().Closed() || room.FirstSent(1, annLeft) >= 0; };
        ASSERT_TRUE(room.RunUntil(letGo));
        const int64_t letGoAt = room.GetTable().Closed() ? room.Now() : room.FirstSent(1, annLeft);
        ASSERT_EQ(HandEnd(room), f.HandEndsAt);

        if (c.SecondLogin) {
            EXPECT_EQ(letGoAt, f.HandEndsAt) << "a seat whose keys are void was held";
            EXPECT_TRUE(room.GetTable().Closed());
            continue;
        }
        if (!c.HeldIntoTheNextHand) {
            // Let go the moment its window is over, before its continue would have been pressed.
            EXPECT_GE(letGoAt, heldUntil);
            EXPECT_LT(letGoAt, heldUntil + kStep);
            EXPECT_EQ(room.FirstSent(0, readyMark), -1);
            EXPECT_EQ(room.GetTable().Closed(), c.People == 1);
            if (c.People == 2) {
                // The other person plays on; the seat is a bot's from the next hand on.
                ASSERT_TRUE(room.RunUntil([&] { return room.Host().rows.size() >= 2; }));
                EXPECT_EQ(room.Host().rows[1].Seats[0].Name, "");
                EXPECT_EQ(room.Host().rows[1].Seats[1].Name, "bob");
            }
            continue;
        }
        // Held into the next hand: its continue pressed for it when the countdown ran out, the
        // hand played for it, and at that hand's end the seat is let go.
        const int64_t pressed = room.FirstSent(0, readyMark);
        EXPECT_GE(pressed, f.HandEndsAt + countdown);
        EXPECT_LT(pressed, f.HandEndsAt + countdown + kStep);
        ASSERT_EQ(room.Host().rows.size(), 2u);
        EXPECT_EQ(room.Host().rows[1].Seats[0].Name, "ann");
        EXPECT_TRUE(room.GetTable().Closed());
        EXPECT_GT(letGoAt, heldUntil);
        EXPECT_FALSE(room.LogHas("hand 3 starts"));
    }
}

}  // namespace
}  // namespace tg::server
