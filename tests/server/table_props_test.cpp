// Props at a table, on simulated time: the props records of its people relayed to the table as
// they came (never as chat, and bounded), the props notice of a props table at the end of every
// hand with each seat's bonus, the bonus in the hand's row and in the balances, and a person
// who may not use props. The people are small clients in the test that answer every offer at
// once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <set>

#include "server/store/accounts.h"
#include "server/table/table.h"
#include "wire/cp936.h"
#include "wire/messages.h"
#include "recording_host.h"
#include "temp_folder.h"

namespace tg::server {
namespace {

namespace msg = wire::msg;
namespace cmd = wire::cmd;

using Host = RecordingHost;

struct Person : PlainPlayer {
    std::string Name;
    int Conn = 0;
    std::vector<wire::PacketBytes> Got;  // everything the person's client received, in order
};

// A table with the given people (the rest bots), each answering every offer at once: no to a
// pull, pass on a claim, the drawn tile on the own turn, continue after a hand.
class Room {
 public:
    Room(TableSettings settings, const std::vector<std::string>& names, uint64_t seed = 1)
        : settings_(Adjusted(settings, names.size())), table_(1, settings_, host_, seed) {
        for (const std::string& name : names) {
            Person p;
            p.Name = name;
            p.Conn = static_cast<int>(people_.size()) + 1;
            Account a;
            a.Name = a.Nickname = name;
            a.Coins = 1000000;
            p.Seat = table_.SeatPerson(p.Conn, a, static_cast<uint16_t>(0x1000 + p.Conn), now_);
            people_.push_back(p);
        }
    }

    // Runs the table in 50 ms steps until `until` (simulated ms) or until `done` says so.
    void RunUntil(int64_t until, const std::function<bool()>& done = {}) {
        for (; now_ <= until; now_ += 50) {
            table_.Tick(now_);
            Deliver();
            if (done && done()) return;
        }
    }
    // A packet from a person's client; true when the table had a use for it.
    bool Send(std::size_t person, const wire::PacketBytes& p) {
        const bool used = table_.OnPacket(people_[person].Seat, p, now_);
        Deliver();
        return used;
    }
    void Advance(int64_t ms) { RunUntil(now_ + ms); }
    void Forget() {
        for (Person& p : people_) p.Got.clear();
    }

    Person& At(std::size_t i) { return people_[i]; }
    const Host& GetHost() const { return host_; }
    const Table& GetTable() const { return table_; }
    int64_t Now() const { return now_; }

 private:
    static TableSettings Adjusted(TableSettings s, std::size_t people) {
        s.Bots = 4 - static_cast<int>(people);
        s.PaceMs = 100;
        return s;
    }

    void Deliver() {
        for (bool more = true; more;) {
            more = false;
            for (Person& person : people_) {
                std::vector<wire::PacketBytes> got;
                got.swap(host_.inbox[person.Conn]);
                for (const wire::PacketBytes& p : got) {
                    person.Got.push_back(p);
                    if (auto answer = person.Answer(p)) {
                        table_.OnPacket(person.Seat, *answer, now_);
                        more = true;
                    }
                }
            }
        }
    }

    Host host_;
    TableSettings settings_;
    Table table_;
    std::vector<Person> people_;
    int64_t now_ = 0;
};

// A props record whose every byte says where it stood: what reaches the others must be these
// bytes, not a chat line rebuilt from them.
wire::PacketBytes MarkedRecord(uint32_t selector, uint8_t seatByte) {
    std::vector<uint8_t> body(200);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(0x80 + i % 97);
    wire::PacketBytes p = msg::PropsRecord(seatByte, body);
    for (std::size_t i = 8; i < 16; ++i) p[i] = static_cast<uint8_t>(0xF0 + i);
    for (std::size_t i = 216; i < 236; ++i) p[i] = static_cast<uint8_t>(i);
    for (std::size_t i = 240; i < 272; ++i) p[i] = static_cast<uint8_t>(i ^ 0x5A);
    wire::PutU32BE(p, 236, selector);
    return p;
}

std::vector<wire::PacketBytes> Of(const std::vector<wire::PacketBytes>& got, int command) {
    std::vector<wire::PacketBytes> out;
    for (const wire::PacketBytes& p : got)
        if (msg::ReadServer(p).Command == command) out.push_back(p);
    return out;
}

std::size_t LogLines(const Host& host, const std::string& text) {
    std::size_t n = 0;
    for (const std::string& line : host.log) n += line.find(text) != std::string::npos;
    return n;
}

TEST(TableProps, ARecordReachesEverySeatAsItCameBarTheSeatByte) {
    for (const uint32_t selector : {272u, 260u}) {
        SCOPED_TRACE("selector " + std::to_string(selector));
        TableSettings settings;
        settings.BotChat = true;  // bots that would answer a chat line
        Room room(settings, {"ann", "bob"});
        room.Advance(1000);
        room.Forget();
        // The seat byte claims all four seats; the table says who really sent it.
        const wire::PacketBytes sent = MarkedRecord(selector, 0x0F);
        EXPECT_TRUE(room.Send(1, sent));
        room.Advance(5000);
        for (std::size_t i = 0; i < 2; ++i) {
            const auto records = Of(room.At(i).Got, cmd::ChatLine);
            ASSERT_EQ(records.size(), 1u) << room.At(i).Name << ": a bot took it for chat, or it was lost";
            wire::PacketBytes expected = sent;
            expected[6] = msg::MaskOf(room.At(1).Seat);
            EXPECT_EQ(records[0], expected) << room.At(i).Name;
            EXPECT_TRUE(msg::ReadChatLine(records[0]).PropsRecord);
        }
    }
}

TEST(TableProps, RecordsHaveAFloodLimitOfTheirOwnApartFromChat) {
    TableSettings settings;
    settings.BotChat = false;
    Room room(settings, {"ann", "bob"});
    room.Advance(1000);
    room.Forget();
    const wire::PacketBytes record = MarkedRecord(272, 1);
    int used = 0;
    for (int i = 0; i < 40; ++i) used += room.Send(0, record) ? 1 : 0;
    // The chat budget is untouched by the records, and the records by the chat.
    for (int i = 0; i < Table::kChatBurstLines; ++i)
        EXPECT_TRUE(room.Send(0, msg::Chat(1, 0, wire::Utf8ToCp936("ann说道： 嘿")))) << "line " << i;
    EXPECT_EQ(used, Table::kPropsBurstRecords) << "the dropped records must count towards the flood";
    const auto atBob = [&] {
        std::size_t records = 0, lines = 0;
        for (const wire::PacketBytes& p : Of(room.At(1).Got, cmd::ChatLine))
            ++(msg::ReadChatLine(p).PropsRecord ? records : lines);
        return std::pair{records, lines};
    };
    EXPECT_EQ(atBob(), (std::pair<std::size_t, std::size_t>{Table::kPropsBurstRecords, Table::kChatBurstLines}));
    EXPECT_EQ(LogLines(room.GetHost(), "sends props records too fast"), 1u);

    // Once the burst is over, records go through again.
    room.Advance(Table::kPropsBurstMs);
    EXPECT_TRUE(room.Send(0, record));
    EXPECT_EQ(atBob().first, static_cast<std::size_t>(Table::kPropsBurstRecords + 1));
}

TEST(TableProps, BonusesTurnWithTheHandAndAreNeverAllZeroOrAllPaid) {
    for (const uint64_t seed : {0u, 1u, 7u, 2147483647u}) {
        for (int hand = 1; hand <= 40; ++hand) {
            int paid = 0;
            for (int s = 0; s < 4; ++s) {
                const int32_t b = Table::PropsBonusFor(seed, hand, s);
                EXPECT_TRUE(b == 0 || (b >= 100 && b <= 500 && b % 100 == 0)) << b;
                paid += b > 0;
            }
            EXPECT_EQ(paid, 2) << "seed " << seed << " hand " << hand;
        }
    }
    EXPECT_NE(Table::PropsBonusFor(1, 1, 0), Table::PropsBonusFor(1, 3, 0)) << "the amount never changes";
}

// Where in a hand's stream the notice stands: after the last move of the hand and before the
// first tally, so that the client has dispatched it by the time it has the fourth record.
struct HandStream {
    std::vector<msg::PropsNoticeFields> Notices;
    bool NoticeBeforeTallies = true;
    bool NoticeAfterPlay = true;
};
std::vector<HandStream> Hands(const std::vector<wire::PacketBytes>& got) {
    std::vector<HandStream> hands;
    bool tallied = false;
    for (const wire::PacketBytes& p : got) {
        const msg::ServerView v = msg::ReadServer(p);
        if (v.Command == cmd::TableStatus && v.Values[3] == 2) {
            hands.emplace_back();
            tallied = false;
        }
        if (hands.empty()) continue;
        HandStream& h = hands.back();
        switch (v.Command) {
            case cmd::PropsNotice:
                h.Notices.push_back(msg::ReadPropsNotice(p));
                if (tallied) h.NoticeBeforeTallies = false;
                break;
            case cmd::SeatTally:
            case cmd::SettlementRecord: tallied = true; break;
            case cmd::DrawTile:
            case cmd::Discard:
            case cmd::MeldNotice:
                if (!h.Notices.empty()) h.NoticeAfterPlay = false;
                break;
            default: break;
        }
    }
    return hands;
}

TEST(TableProps, APropsTableSendsEachHandsBonusesBeforeTheTalliesAndStoresThem) {
    TableSettings settings;
    settings.Fast = true;
    settings.Props = true;
    settings.PropsSeed = 5;
    settings.PropsForbidden = {"bob"};
    Room room(settings, {"ann", "bob"}, 3);
    room.RunUntil(600000, [&] { return room.GetHost().rows.size() >= 3; });
    const auto& rows = room.GetHost().rows;
    ASSERT_GE(rows.size(), 3u);

    const int bob = room.At(1).Seat;
    for (std::size_t person = 0; person < 2; ++person) {
        SCOPED_TRACE(room.At(person).Name);
        const std::vector<HandStream> hands = Hands(room.At(person).Got);
        ASSERT_GE(hands.size(), 3u);
        for (std::size_t n = 0; n < 3; ++n) {
            SCOPED_TRACE("hand " + std::to_string(n + 1));
            ASSERT_EQ(hands[n].Notices.size(), 1u);
            EXPECT_TRUE(hands[n].NoticeBeforeTallies);
            EXPECT_TRUE(hands[n].NoticeAfterPlay);
            const msg::PropsNoticeFields& notice = hands[n].Notices[0];
            EXPECT_EQ(notice.HandNumber, n + 1);
            for (int s = 0; s < 4; ++s) {
                // The person who may not use props gets nothing; everybody else the formula's.
                const int32_t expected = s == bob ? 0 : Table::PropsBonusFor(5, static_cast<int>(n + 1), s);
                EXPECT_EQ(notice.Bonus[s], expected) << "seat " << s;
                EXPECT_EQ(rows[n].Seats[s].PropsBonus, expected) << "seat " << s;
            }
        }
    }
    // Over three hands the seat that may use props had a bonus at least once (the test would
    // prove little otherwise).
    int64_t annBonuses = 0;
    for (std::size_t n = 0; n < 3; ++n) annBonuses += rows[n].Seats[room.At(0).Seat].PropsBonus;
    EXPECT_GT(annBonuses, 0);
}

TEST(TableProps, WithoutPropsNoNoticeIsSentAndNoBonusStored) {
    TableSettings settings;
    settings.Fast = true;
    Room room(settings, {"ann"}, 3);
    room.RunUntil(600000, [&] { return room.GetHost().rows.size() >= 2; });
    ASSERT_GE(room.GetHost().rows.size(), 2u);
    EXPECT_TRUE(Of(room.At(0).Got, cmd::PropsNotice).empty());
    for (const HandRow& row : room.GetHost().rows)
        for (const SeatResult& s : row.Seats) EXPECT_EQ(s.PropsBonus, 0);
}

TEST(TableProps, APersonWhoMayNotUsePropsIsToldSoAloneAndIsNotRelayed) {
    TableSettings settings;
    settings.PropsForbidden = {"bob"};
    Room room(settings, {"ann", "bob"});
    room.Advance(1000);
    for (std::size_t person = 0; person < 2; ++person) {
        const auto profiles = Of(room.At(person).Got, cmd::UserInfo);
        ASSERT_EQ(profiles.size(), 4u);
        for (const wire::PacketBytes& p : profiles)
            EXPECT_EQ(msg::ReadUserInfo(p).PropsForbidden, person == 1)
                << room.At(person).Name << " got a profile of " << msg::ReadUserInfo(p).AccountId;
    }
    room.Forget();
    EXPECT_FALSE(room.Send(1, MarkedRecord(272, 2)));
    EXPECT_FALSE(room.Send(1, MarkedRecord(260, 2)));
    EXPECT_TRUE(room.Send(0, MarkedRecord(272, 1)));
    room.Advance(1000);
    for (std::size_t person = 0; person < 2; ++person) {
        const auto records = Of(room.At(person).Got, cmd::ChatLine);
        ASSERT_EQ(records.size(), 1u) << room.At(person).Name;
        EXPECT_EQ(msg::ReadServer(records[0]).Seat, msg::MaskOf(room.At(0).Seat));
    }
    EXPECT_EQ(LogLines(room.GetHost(), "may not use props"), 1u);
}

// The store: a hand's bonus lands in the balance with the change, in the same transaction as
// the hand's row, and next to it in props_bonuses; points and the win/loss count go by the
// change alone, as the client counts them.
TEST(AccountStoreProps, TheBonusIsPartOfTheBalanceButNotOfPointsOrCounts) {
    const test::TempFolder dir("tg-props-store");
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir.Path() + "/accounts.sqlite";
    {
        SqliteAccountStore store;
        std::string error;
        ASSERT_TRUE(store.Open(path, 10000, &error)) << error;
        for (const char* name : {"ann", "bob", "cid"}) ASSERT_TRUE(store.LoginOrCreate(name));
        HandRow row;
        row.TableId = 4;
        row.HandNumber = 2;
        row.Winner = 1;
        row.Seats[0] = {"ann", -300, -300, 400};  // lost the hand, but the bonus is more
        row.Seats[1] = {"bob", 600, 600, 0};
        row.Seats[2] = {"cid", -300, -300, 200};
        row.Seats[3] = {"", 0, 0, 500};           // a bot: nothing stored
        ASSERT_TRUE(store.RecordHand(row));

        struct Want {
            const char* Name;
            int64_t Coins, Points, Wins, Losses;
        };
        for (const Want& w : {Want{"ann", 10100, 1, 0, 1}, Want{"bob", 10600, 600, 1, 0},
                              Want{"cid", 9900, 1, 0, 1}}) {
            const auto a = store.Find(w.Name);
            ASSERT_TRUE(a) << w.Name;
            EXPECT_EQ(a->Coins, w.Coins) << w.Name;
            EXPECT_EQ(a->Points, w.Points) << w.Name;
            EXPECT_EQ(a->Wins, w.Wins) << w.Name;
            EXPECT_EQ(a->Losses, w.Losses) << w.Name;
        }
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT b.seat, b.name, b.bonus, h.table_id, h.hand_no FROM props_bonuses b "
                                 "JOIN hands h ON h.id = b.hand_id ORDER BY b.seat",
                                 -1, &s, nullptr),
              SQLITE_OK);
    std::vector<std::string> rows;
    while (sqlite3_step(s) == SQLITE_ROW)
        rows.push_back(std::to_string(sqlite3_column_int(s, 0)) + " " +
                       reinterpret_cast<const char*>(sqlite3_column_text(s, 1)) + " " +
                       std::to_string(sqlite3_column_int64(s, 2)) + " " + std::to_string(sqlite3_column_int64(s, 3)) +
                       "/" + std::to_string(sqlite3_column_int64(s, 4)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    EXPECT_EQ(rows, (std::vector<std::string>{"0 ann 400 4/2", "2 cid 200 4/2"}));
}

}  // namespace
}  // namespace tg::server
