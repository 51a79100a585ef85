// The bots' chat at a table, on simulated time: one person at seat 0 with three bots, played by
// a small client in the test that answers every offer after a set delay and sends chat lines
// at set times. Every run is seeded, so what the bots say is the same every time.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "recording_host.h"
#include "server/table/table.h"
#include "wire/cp936.h"
#include "wire/messages.h"

namespace tg::server {
namespace {

namespace msg = wire::msg;
namespace cmd = wire::cmd;


struct Script {
    uint64_t Seed = 1;
    bool Fast = false;
    bool BotChat = true;
    int AnswerAfterMs = 200;        // how long the person takes over every decision
    std::vector<int64_t> LinesAt;   // when the person says something to the table
    int64_t Until = 120000;
};

struct Heard {
    int64_t At = 0;
    wire::PacketBytes Line{};
    bool FromBot() const { return msg::ReadServer(Line).Seat != 1; }
};

struct Played {
    std::vector<Heard> Lines;       // every chat line the person's client got
    std::vector<int64_t> OffersAt;  // when a decision was offered to the person
    std::vector<wire::PacketBytes> Deals;
    std::vector<std::string> Log;
};

Played Play(const Script& script) {
    RecordingHost host;
    TableSettings settings;
    settings.Fast = script.Fast;
    settings.BotChat = script.BotChat;
    settings.PaceMs = 100;
    settings.Rules.TurnSeconds = settings.Rules.ClaimSeconds = settings.Rules.PullSeconds = 60;
    Table table(1, settings, host, script.Seed);
    Account person;
    person.Name = "ann";
    person.Nickname = "ann";
    person.Coins = 1000000;
    constexpr uint8_t kMask = 1;

    Played run;
    std::multiset<uint8_t> tiles;
    uint8_t drawn = 0;
    std::multimap<int64_t, wire::PacketBytes> answers;
    std::size_t nextLine = 0;
    table.SeatPerson(1, person, 0x1234, 0);
    for (int64_t now = 0; now <= script.Until; now += 50) {
        table.Tick(now);
        for (const wire::PacketBytes& p : host.inbox[1]) {
            const msg::ServerView v = msg::ReadServer(p);
            const int64_t answerAt = now + script.AnswerAfterMs;
            switch (v.Command) {
                case cmd::ChatLine: run.Lines.push_back({now, p}); break;
                case cmd::DealTiles:
                    run.Deals.push_back(p);
                    tiles.clear();
                    for (int16_t t : msg::ReadDealTiles(p)) tiles.insert(static_cast<uint8_t>(t));
                    break;
                case cmd::DrawTile:
                    if (v.Seat == kMask) tiles.insert(drawn = static_cast<uint8_t>(v.Values[3]));
                    break;
                case cmd::ClaimOffer:
                    run.OffersAt.push_back(now);
                    if (tiles.size() % 3 == 2) {
                        const uint8_t tile = tiles.count(drawn) ? drawn : *tiles.begin();
                        tiles.erase(tiles.find(tile));
                        answers.emplace(answerAt, msg::DiscardRequest(kMask, tile, tile != drawn));
                    } else {
                        answers.emplace(answerAt, msg::Pass(kMask));
                    }
                    break;
                case cmd::BankerPull:
                    if (v.Seat == kMask && (v.Values[1] == 1 || v.Values[1] == 5)) {
                        run.OffersAt.push_back(now);
                        answers.emplace(answerAt, msg::PullAnswer(kMask, v.Values[1] == 1 ? 2 : 6, false));
                    }
                    break;
                case cmd::TableStatus:
                    if (v.Values[3] == 0) table.OnPacket(0, msg::ContinueRequest(kMask), now);
                    break;
                default: break;
            }
        }
        host.inbox[1].clear();
        while (!answers.empty() && answers.begin()->first <= now) {
            table.OnPacket(0, answers.begin()->second, now);
            answers.erase(answers.begin());
        }
        if (nextLine < script.LinesAt.size() && script.LinesAt[nextLine] <= now) {
            table.OnPacket(0, msg::Chat(kMask, 0, wire::Utf8ToCp936("ann说道： 嘿")), now);
            ++nextLine;
        }
    }
    EXPECT_FALSE(table.Closed());
    run.Log = host.log;
    return run;
}

std::vector<int64_t> Every(int64_t from, int64_t step, int count) {
    std::vector<int64_t> at;
    for (int i = 0; i < count; ++i) at.push_back(from + step * i);
    return at;
}

// The client's built-in phrases, as its people read them.
const std::map<int, std::string> kPhrases = {
    {1, "想跑了是吧,全国都解放了!"}, {2, "别磨叽了,快打!"}, {3, "要不我先睡一觉?"}, {5, "快点!"},
    {6, "愣嘛神,相面了?"}, {7, "嘛钱不钱的，乐呵乐呵得了!"}, {8, "打大不打小，打小胡不了!"},
    {9, "水上后门 -都是对儿!"}, {10, "满把十三不靠!"}, {11, "全是字儿了!"}, {12, "混都浆了!"},
    {13, "会玩吗?净放生张!"}, {14, "吊了?"}, {15, "还玩吗?别过话!"},
};

// A bot's line is a built-in phrase to the whole table, worded with the bot's nickname.
void ExpectBotPhrase(const Heard& h, const std::set<int>& codes) {
    const int seat = msg::IndexOfMask(msg::ReadServer(h.Line).Seat);
    ASSERT_GE(seat, 1) << "a bot's line from seat " << seat;
    const msg::ChatFields f = msg::ReadChatFields(h.Line);
    EXPECT_EQ(f.Kind, msg::kChatBuiltInPhrase);
    EXPECT_EQ(f.Addressee, 0);
    EXPECT_EQ(f.Mark, msg::kChatBuiltInMark);
    ASSERT_TRUE(codes.count(f.Phrase)) << "phrase " << f.Phrase;
    EXPECT_EQ(wire::Cp936ToUtf8(msg::ReadChatText(h.Line)),
              "电脑" + std::to_string(seat) + "说道： " + kPhrases.at(f.Phrase));
}

std::size_t LogLines(const Played& run, const std::string& text) {
    std::size_t n = 0;
    for (const std::string& line : run.Log) n += line.find(text) != std::string::npos;
    return n;
}

std::vector<Heard> BotLines(const Played& run) {
    std::vector<Heard> out;
    for (const Heard& h : run.Lines)
        if (h.FromBot()) out.push_back(h);
    return out;
}

void ExpectNeverTwoBotLinesInARow(const Played& run) {
    for (std::size_t i = 1; i < run.Lines.size(); ++i)
        EXPECT_FALSE(run.Lines[i - 1].FromBot() && run.Lines[i].FromBot())
            << "two bot lines in a row, at " << run.Lines[i - 1].At << " and " << run.Lines[i].At;
}

TEST(TableChat, BotsAnswerSomeLinesAMomentLater) {
    Script script;
    script.Seed = 3;
    script.LinesAt = Every(5000, 6000, 24);
    script.Until = 5000 + 6000 * 24;
    const Played run = Play(script);
    const std::vector<Heard> bots = BotLines(run);
    // One line in three or so gets an answer; with this seed some do and some do not.
    EXPECT_GE(bots.size(), 3u);
    EXPECT_LE(bots.size(), 16u);
    for (const Heard& h : bots) {
        ExpectBotPhrase(h, {1, 3, 6, 7, 8, 15});
        int64_t said = -1;
        for (const Heard& l : run.Lines)
            if (!l.FromBot() && l.At < h.At) said = l.At;
        EXPECT_GE(h.At - said, 1200) << "answered at " << h.At;
        EXPECT_LE(h.At - said, 1850) << "answered at " << h.At;
    }
    EXPECT_EQ(LogLines(run, " says phrase "), bots.size());
    // The person hears every own line back.
    EXPECT_EQ(run.Lines.size() - bots.size(), script.LinesAt.size());
}

TEST(TableChat, BotsHurryASlowPersonOnlyOnceUntilAPersonSpeaks) {
    Script script;
    script.Seed = 5;
    script.AnswerAfterMs = 11000;
    script.LinesAt = {200000};
    script.Until = 400000;
    const Played run = Play(script);
    ASSERT_GE(run.OffersAt.size(), 20u);
    const std::vector<Heard> bots = BotLines(run);
    ASSERT_GE(bots.size(), 2u) << "no hurry after the person spoke: the test proves nothing";
    // Many slow decisions before the person's line, and one hurry for them all.
    EXPECT_LT(bots[0].At, 200000);
    EXPECT_GT(bots[1].At, 200000);
    for (const Heard& h : bots) {
        ExpectBotPhrase(h, {2, 5});
        int64_t offered = -1;
        for (int64_t at : run.OffersAt)
            if (at <= h.At) offered = at;
        EXPECT_GE(h.At - offered, 10000) << "hurried at " << h.At;
        EXPECT_LT(h.At - offered, 11000) << "hurried at " << h.At;
    }
    ExpectNeverTwoBotLinesInARow(run);
}

TEST(TableChat, NeverTwoBotPhrasesInARowWhateverTriggersThem) {
    // Slow decisions and lines to answer at once: the answer to a line and a hurry compete.
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Script script;
        script.Seed = seed;
        script.AnswerAfterMs = 10500;
        script.LinesAt = Every(9000, 7000, 30);
        script.Until = 230000;
        const Played run = Play(script);
        EXPECT_FALSE(BotLines(run).empty());
        ExpectNeverTwoBotLinesInARow(run);
    }
}

TEST(TableChat, BotsNeverChatAtFastTablesOrWhenToldNotTo) {
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "--fast" : "--no-bot-chat");
        Script script;
        script.Fast = fast;
        script.BotChat = fast;
        script.AnswerAfterMs = 11000;
        script.LinesAt = Every(1000, 3000, 30);
        script.Until = 100000;
        const Played run = Play(script);
        EXPECT_EQ(run.Lines.size(), script.LinesAt.size());
        EXPECT_TRUE(BotLines(run).empty());
        EXPECT_EQ(LogLines(run, " says phrase "), 0u);
    }
}

TEST(TableChat, TheSeedDecidesWhatBotsSayAndChatNeverChangesADeal) {
    Script script;
    script.Seed = 11;
    script.AnswerAfterMs = 10500;
    script.LinesAt = Every(3000, 5000, 30);
    script.Until = 160000;
    const Played first = Play(script), again = Play(script);
    const auto said = [](const Played& run) {
        std::vector<std::pair<int64_t, wire::PacketBytes>> out;
        for (const Heard& h : BotLines(run)) out.emplace_back(h.At, h.Line);
        return out;
    };
    ASSERT_FALSE(said(first).empty());
    EXPECT_EQ(said(first), said(again));

    Script quiet = script;
    quiet.LinesAt.clear();
    const Played silent = Play(quiet);
    ASSERT_GE(first.Deals.size(), 2u);
    EXPECT_EQ(silent.Deals, first.Deals);
}

}  // namespace
}  // namespace tg::server
