/*
 * Checks the words and amounts shown when a hand is settled. The first tests call the text helpers
 * directly. The ComposeTest cases fill the settlement, table and hand state of a seated Rig, run
 * ComposeSettlementText and read the list of one position. Four header lines come first in a list,
 * then lines for the outcome and the kongs. In the payment cases the four positions' amounts add
 * up to zero, so a changed share has to be balanced elsewhere.
 */
#include <gtest/gtest.h>

#include "fakes.h"
#include "settlement/settlement_text.h"

namespace tg::test {
namespace {

// Converts a seat or row number for indexing; a negative one would turn into a huge index.
std::size_t At(int i) { return static_cast<std::size_t>(i); }

TEST(SettlementWords, TileNames) {
    struct Case {
        int value, suit;
        const char* name;
    };
    // Suits are the single bits 1, 2, 4 and 8, so 3 and 16 name none. Suit 1 ends at value 7,
    // which is why 8 gives an empty name there.
    const Case cases[] = {{1, 1, "东风"}, {5, 1, "红中"}, {7, 1, "白板"}, {8, 1, ""},  {5, 2, "5条"},
                          {3, 4, "3万"},  {9, 8, "9筒"},  {1, 3, ""},    {0, 16, ""}};
    for (const Case& c : cases) EXPECT_EQ(TileName(c.value, c.suit), c.name) << c.value << " " << c.suit;
}

TEST(SettlementWords, TermTextFromTheFlagNibbles) {
    struct Case {
        std::array<int16_t, 4> flags;
        std::string held;
        std::string text;
    };
    // The words do not follow the nibble order: the low nibbles of the second and third flag are
    // written after the high nibble of the fourth, and when both are set they join into 本混龙
    // instead of 本 and 龙. A high nibble of 1, 2 or 3 in the first flag replaces all the other
    // words. A low nibble of 3 there puts 诈胡 in front, followed by the flag words or by the held
    // text.
    const Case cases[] = {
        {{0x20, 0x11, 0x22, 0x11}, "", "天胡"},
        {{0x10, 0, 0, 0}, "", "地胡"},
        {{0x30, 0x10, 0, 0}, "", "抢胡"},
        {{0x01, 0x11, 0x11, 0x11}, "", "杠开素的混吊捉五本混龙提溜"},
        {{0x02, 0x00, 0x20, 0x00}, "", "暗杠杠开双混吊"},
        {{0x00, 0x01, 0x00, 0x00}, "", "本"},
        {{0x00, 0x00, 0x01, 0x00}, "", "龙"},
        {{0x03, 0x10, 0, 0}, "", "诈胡:素的"},
        {{0x03, 0x00, 0, 0}, "杠开", "诈胡: 杠开"},
        {{0x00, 0x00, 0x00, 0x00}, "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(WinTermText(c.flags, c.held), c.text);
}

TEST(SettlementWords, AmountsAreWholeWhenTheyCanBe) {
    EXPECT_EQ(AmountText(4, 1), "4");
    EXPECT_EQ(AmountText(-2, 50), "-100");
    EXPECT_EQ(AmountText(16, 0.5), "8");
    EXPECT_EQ(AmountText(3, 0.5), "1.5");
    // In floating point 0 × -1 is negative zero; the text must not show its sign.
    EXPECT_EQ(AmountText(0, -1), "0");
}

// A seated table whose settlement tables the cases fill in.
class ComposeTest : public ::testing::Test {
protected:
    // Some tests call this again between cases, on the same rig, so it has to clear whatever a
    // case may have set: bankers, settlement tables, pull states and the chan flag.
    void SetUp() override {
        rig.SeatTable(0);
        Client& c = *rig.client;
        for (int p = 0; p < 4; ++p) c.R.Table.Seats[At(p)].IsBanker = 0;
        c.R.Settle = SettlementTables{};
        c.R.Hand.PullState.fill(0);
        c.R.Hand.BankerSat.fill(0);
        c.R.Hand.ChanFlag = false;
        Stake(1);
    }
    void Stake(int16_t s) {
        // Column 12 holds the stake and is set in every row.
        for (auto& row : rig.client->R.Settle.SettleTable) row[12] = s;
    }
    std::vector<std::string> List(int p) {
        // Composes afresh on each call, so a change to the tables shows in the next List.
        // Composing also writes state: the chan case finds BankerSat set afterwards.
        rig.client->settlementText.ComposeSettlementText();
        return rig.client->F.Score.State[At(p)]->Items;
    }
    // The items after the four header lines.
    std::vector<std::string> Body(int p) {
        // Kept in a local so that both iterators come from the same vector. The list must have at
        // least four items.
        auto items = List(p);
        return {items.begin() + 4, items.end()};
    }
    SettlementTables& st() { return rig.client->R.Settle; }
    TableState& t() { return rig.client->R.Table; }
    HandState& h() { return rig.client->R.Hand; }
    Rig rig;
};

TEST_F(ComposeTest, HeaderAndADrawnHand) {
    t().Seats[2].IsBanker = -1;
    st().DrawnHand = 1;
    const auto items = List(0);
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(items[0], "初始：" + rig.client->F.Main.Cash[0]->Caption);
    EXPECT_EQ(items[1], "房间底金： 1 金币");
    EXPECT_EQ(items[2], " -------------------  ");
    EXPECT_EQ(items[3], "");
    EXPECT_EQ(Body(0), (std::vector<std::string>{"黄庄", " ", " ", " "}));
    EXPECT_EQ(Body(2), (std::vector<std::string>{"黄庄", " ", "         庄家   ", " "}));
}

TEST_F(ComposeTest, ChanWhenANonBankerPulledTwiceAgainstASittingBanker) {
    t().Seats[0].IsBanker = -1;
    h().PullState = {3, 2, 0, 0};
    h().ChanFlag = true;
    // Shares: 4 × 4 = 16 for the double pull, 1 × 4 for the others; the banker pays 24.
    EXPECT_EQ(Body(1), (std::vector<std::string>{"拉庄 ", "再拉一下", "  铲了：16金币", " "}));
    EXPECT_EQ(Body(2), (std::vector<std::string>{" ", " ", "  铲了：4金币", " "}));
    EXPECT_EQ(Body(0), (std::vector<std::string>{"         庄家   ", "坐庄", "  铲了：-24金币", " "}));
    EXPECT_EQ(h().BankerSat[0], 1);
}

TEST_F(ComposeTest, KongPayments) {
    struct Case {
        const char* name;
        int maker;
        int countRow;
        int16_t value, suitIndex;
        std::array<int16_t, 4> wildcards;
        std::array<std::string, 4> lines;
    };
    // A banker pays double what the others pay. The added kong brings 2 + 1 + 1 = 4, the concealed
    // one twice that, and the golden one, the case with wildcards set, four times the concealed:
    // 16 + 8 + 8 = 32. When the banker is the maker, each of the others pays the double share, 3 ×
    // 2 = 6.
    const Case cases[] = {
        {"added kong", 1, 9, 5, 1, {},
         {" 5条开杠：-2金币", " 5条开杠：4金币", " 5条开杠：-1金币", " 5条开杠：-1金币"}},
        {"concealed kong", 1, 18, 3, 2, {},
         {" 3万暗杠：-4金币", " 3万暗杠：8金币", " 3万暗杠：-2金币", " 3万暗杠：-2金币"}},
        {"golden kong", 1, 18, 5, 3, {0x85, 0x86, 0, 0},
         {" 5筒金杠：-16金币", " 5筒金杠：32金币", " 5筒金杠：-8金币", " 5筒金杠：-8金币"}},
        {"banker's added kong", 0, 9, 7, 0, {},
         {" 白板开杠：6金币", " 白板开杠：-2金币", " 白板开杠：-2金币", " 白板开杠：-2金币"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        t().Seats[0].IsBanker = -1;
        t().Wildcards = k.wildcards;
        auto& rows = st().KongTable[At(k.maker)];
        // A kong takes three neighbouring cells: count, tile value and suit index. The index
        // counts from 0, so 1 is 条 and 3 is 筒, unlike the suit bits TileName takes.
        rows[At(k.countRow)] = 1;
        rows[At(k.countRow + 1)] = k.value;
        rows[At(k.countRow + 2)] = k.suitIndex;
        for (int p = 0; p < 4; ++p) EXPECT_EQ(List(p).back(), k.lines[At(p)]) << p;
    }
}

TEST_F(ComposeTest, KongOnADiscardIsPaidOnlyWhenReported) {
    t().Seats[0].IsBanker = -1;
    st().KongTable[2][0] = 1;
    st().KongTable[2][1] = 9;
    st().KongTable[2][2] = 2;
    EXPECT_EQ(List(2).back(), " ");
    st().KongReport[2][1] = 1;
    EXPECT_EQ(List(2).back(), " 9万杠：4金币");
}

TEST_F(ComposeTest, WinningTermsWithEveryPositionsShareAndTheStake) {
    for (int16_t stake : {1, 50}) {
        SetUp();
        // Has to follow SetUp, which puts the stake back to 1.
        Stake(stake);
        t().Seats[3].IsBanker = -1;
        st().SettleTable[1][2] = 12;
        st().SettleTable[0][2] = -4;
        st().SettleTable[2][2] = -4;
        st().SettleTable[3][2] = -4;
        // The terms come from the winner's flags and appear in the other positions' lists too,
        // each with its own amount: at stake 50 the winner gets 600 and position 3 loses 200.
        st().WinFlags[1] = {0x01, 0x10, 0x00, 0x10};
        EXPECT_EQ(List(1).back(), "杠开素的捉五：" + std::to_string(12 * stake) + "金币");
        EXPECT_EQ(List(3).back(), "杠开素的捉五：" + std::to_string(-4 * stake) + "金币");
    }
}

}  // namespace
}  // namespace tg::test
