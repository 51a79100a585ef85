/*
 * Checks the table's helpers for seats, text and hand sorting. The first tests call plain
 * functions with fixed inputs; the sorting tests start a whole client on fakes, write a hand
 * straight into seat 0 and read back the slots, the wildcard count and the tile pictures.
 */
#include <gtest/gtest.h>

#include "fakes.h"
#include "table/general.h"

namespace tg::test {
namespace {

TEST(SeatsAndPositions, MasksIndicesAndScreenPositions) {
    EXPECT_EQ(Log2OfByte(0), 0);
    EXPECT_EQ(Log2OfByte(1), 0);
    EXPECT_EQ(Log2OfByte(8), 3);
    EXPECT_EQ(Log2OfByte(16), 4);
    EXPECT_EQ(PowerOfTwo(0), 1);
    EXPECT_EQ(PowerOfTwo(3), 8);
    struct Case {
        uint8_t own, seat;
        int pos;
    };
    // With masks 1, 2, 4, 8 as seats 0 to 3, the position is own minus seat, modulo 4: own 1 and
    // seat 8 give 0 - 3, which is 1.
    const Case cases[] = {{1, 1, 0}, {1, 8, 1}, {1, 4, 2}, {1, 2, 3},
                          {8, 4, 1}, {8, 1, 3}, {4, 1, 2}, {2, 1, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(PositionOfMask(c.own, c.seat), c.pos) << int(c.own) << " " << int(c.seat);
}

TEST(TextHelpers, PadLeftAndSingleByteTest) {
    EXPECT_EQ(PadLeft("ab", 5), "   ab");
    EXPECT_EQ(PadLeft("abcdef", 3), "abcdef");
    EXPECT_EQ(PadLeft("五万", 4), "  五万");  // counts characters
    EXPECT_TRUE(IsSingleByteChar("a中"));
    EXPECT_FALSE(IsSingleByteChar("中a"));
}

TEST(TextHelpers, WrapIntoListKeepsEveryCharacter) {
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> lines;
    };
    // At width 4 the first line takes five letters, and later ones a blank and three. Wide
    // characters count for more than one, so five of them do not fit on one line. The explicit
    // length 5 keeps the zero byte in the string, and the text ends there.
    const Case cases[] = {
        {"abcdefghij", 4, {"abcde", " fgh", " ij"}},
        {"ab", 10, {"ab"}},
        {"", 4, {}},
        {std::string("ab\0cd", 5), 4, {"ab"}},
        {"一二三四五", 4, {"一二三", " 四五"}},
    };
    for (const Case& c : cases) {
        Control list;
        WrapIntoList(list, c.text, c.width);
        EXPECT_EQ(list.Items, c.lines) << c.text;
    }
}

class SortOwnHandTest : public ::testing::Test {
protected:
    void SetUp() override { rig.Start(); }
    // Slots are filled from HandStart, so tile i sits in slot 4 + i. State carries over between
    // calls within one test.
    std::vector<int> Sort(std::vector<int16_t> codes, std::array<int16_t, 4> wildcards) {
        Client& c = *rig.client;
        c.R.Table.Wildcards = wildcards;
        SeatHand& own = c.R.Table.Seats[0];
        own.HandStart = 4;
        own.HandCount = static_cast<int16_t>(codes.size());
        for (std::size_t i = 0; i < codes.size(); ++i) {
            own.Slots[4 + i] = TileSlot{1, codes[i], static_cast<int16_t>(i)};
        }
        c.general.SortOwnHand(0, own.HandCount);
        std::vector<int> out;
        for (std::size_t i = 0; i < codes.size(); ++i) out.push_back(own.Slots[4 + i].Code);
        return out;
    }
    Rig rig;
};

TEST_F(SortOwnHandTest, SuitsThenRanksWithoutWildcards) {
    // The high digit sorts downwards (8, 4, 2, 1) and the low digit upwards within it, so 0x81
    // precedes 0x89.
    EXPECT_EQ(Sort({0x81, 0x21, 0x41, 0x11, 0x89}, {}),
              (std::vector<int>{0x81, 0x89, 0x41, 0x21, 0x11}));
    EXPECT_EQ(rig.client->R.Table.Seats[0].WildCount, 0);
    // Every tile shows its own standing picture after the sort.
    const Control& first = *rig.client->F.Main.MJ_Image[0];
    EXPECT_EQ(first.Picture, 201 + OwnTilePicture(0x81));
    EXPECT_TRUE(first.Visible);
}

TEST_F(SortOwnHandTest, WildcardsOfTheFirstKindComeFirst) {
    EXPECT_EQ(Sort({0x25, 0x22, 0x81, 0x21, 0x22, 0x17, 0x21, 0x49}, {0x21, 0x22, 0, 0}),
              (std::vector<int>{0x21, 0x21, 0x22, 0x22, 0x81, 0x49, 0x25, 0x17}));
    EXPECT_EQ(rig.client->R.Table.Seats[0].WildCount, 4);
    // Wildcards of different suits, the second kind sorting ahead of the first.
    EXPECT_EQ(Sort({0x17, 0x85, 0x15, 0x33 & 0x2F, 0x85}, {0x15, 0x85, 0, 0}),
              (std::vector<int>{0x15, 0x85, 0x85, 0x23, 0x17}));
    EXPECT_EQ(Sort({0x15, 0x16}, {0x16, 0x15, 0, 0}), (std::vector<int>{0x16, 0x15}));
}

TEST_F(SortOwnHandTest, AfterTheDealOnlyChangedTilesAreRedrawn) {
    Client& c = *rig.client;
    Sort({0x81, 0x41}, {});
    // Set after Sort, since a sort before the deal state changes may draw this picture itself.
    c.F.Main.MJ_Image[0]->Picture = 999;  // a marker the sort must leave alone
    c.R.Table.DealState = 1;
    SeatHand& own = c.R.Table.Seats[0];
    own.Slots[5].Code = 0x11;  // already in order with 0x81 before it
    c.general.SortOwnHand(0, 2);
    EXPECT_EQ(c.F.Main.MJ_Image[0]->Picture, 999);
}

}  // namespace
}  // namespace tg::test
