// The hints' arithmetic: the kinds that complete a hand, held to a brute force of their own over
// the 34 kinds (the rules' search, with the wildcards split out by hand), and the unseen count
// from what the user may know.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hints/tile_hints.h"
#include "rules/win_check.h"
#include "state/table_state.h"

namespace tg::test {
namespace {

using rules::ParseTiles;
using rules::TileCounts;

std::size_t At(int i) { return static_cast<std::size_t>(i); }

// Every kind the user could still draw that makes the hand whole, by the depth-first search
// the rules keep as the reference, with the wildcard tiles taken out of the counts here.
std::vector<int> BruteForceWaits(const TileCounts& hand, const rules::WildcardPair& wild) {
    std::vector<int> waits;
    for (int kind = 0; kind < rules::KindCount; ++kind) {
        if (hand[At(kind)] == 4) continue;
        TileCounts naturals = hand;
        ++naturals[At(kind)];
        int wilds = 0;
        for (int k = 0; k < rules::KindCount; ++k)
            if (wild.IsWildKind(k)) wilds += naturals[At(k)], naturals[At(k)] = 0;
        if (rules::IsWinningHandBySearch(naturals, wilds)) waits.push_back(kind);
    }
    return waits;
}

std::vector<int> Kinds(const std::string& tiles) {
    std::vector<int> kinds;
    for (rules::TileCode code : ParseTiles(tiles)) kinds.push_back(rules::KindOf(code));
    return kinds;
}

TEST(WaitingTiles, TheWaitsAreTheBruteForcesOnATableOfHands) {
    struct Case {
        const char* what;
        const char* hand;
        const char* indicator;  // the wildcards are its kind and the next
        const char* waits;      // written out by hand where short; "*" for the brute force alone
    };
    const Case cases[] = {
        {"a pair and a run's two ends", "123456789m11p23p", "3z", "14p34z"},
        {"the nine gates", "1112345678999m", "1z", "123456789m12z"},
        {"a single honour", "123m456p789s555z1z", "3s", "34s1z"},
        {"a wildcard in the hand fills a gap", "123m456p79s11z4s", "3s", "*"},
        {"a wildcard alone waits on anything (混吊)", "123m456m789m123p6z", "5z", "*"},
        {"two wildcards", "123m456m789m12p56z", "5z", "*"},
        {"seven pairs do not win here", "1122m3344p5566s7z", "9p", ""},
        {"none waiting", "159m159p159s1234z", "9s", ""},
        {"after a meld, four tiles", "55m67p", "1z", "58p12z"},
        {"after three melds", "3m", "1z", "3m12z"},
        {"four of a kind held: no fifth", "1111m234m", "7z", "4m57z"},
        {"the wrong size waits on nothing", "123m456p789s11z234p", "1z", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TileCounts hand = rules::CountsOf(ParseTiles(c.hand));
        const auto wild = rules::WildcardPair::FromIndicator(ParseTiles(c.indicator).at(0));
        const std::vector<int> waits = hints::WaitingKinds(hand, wild);
        if (rules::TotalOf(hand) % 3 == 1) {
            EXPECT_EQ(waits, BruteForceWaits(hand, wild));
        }
        if (std::string(c.waits) != "*") {
            EXPECT_EQ(waits, Kinds(c.waits));
        }
    }
    // A lone wildcard beside four sets waits on every kind.
    const auto wild = rules::WildcardPair::FromIndicator(ParseTiles("5z")[0]);
    EXPECT_EQ(hints::WaitingKinds(rules::CountsOf(ParseTiles("123m456m789m123p6z")), wild).size(), 34u);
}

TEST(UnseenTiles, OwnTilesTheFaceUpOnesAndTheIndicatorAreSeen) {
    // The user holds two 1万 and a 东; three 1万 can never be more than four with the face-up
    // one; 9筒 lies face up twice and is the indicator.
    const TileCounts own = rules::CountsOf(ParseTiles("11m1z"));
    std::array<int16_t, 34> faceUp{};
    faceUp[At(rules::KindOf(0x41))] = 1;  // 1万
    faceUp[At(rules::KindOf(0x89))] = 2;  // 9筒
    faceUp[At(rules::KindOf(0x11))] = 3;  // 东: three face up and one held
    const auto unseen = hints::UnseenTiles(own, faceUp, 0x89);
    for (int kind = 0; kind < rules::KindCount; ++kind) {
        const rules::TileCode code = rules::CodeOf(kind);
        const int expected = code == 0x41 ? 1 : code == 0x89 ? 1 : code == 0x11 ? 0 : 4;
        EXPECT_EQ(unseen[At(kind)], expected) << rules::TileName(code);
    }
}

TEST(UnseenTiles, OnlyTheUsersConcealedTilesAreTheirOwn) {
    TableState table;
    SeatHand& own = table.Seats[0];
    own.HandStart = 4;
    own.HandCount = 3;
    own.Slots[4] = {1, 0x41, 10};
    own.Slots[5] = {1, 0x41, 11};
    own.Slots[6] = {1, 0x0, 12};  // a tile whose face the table does not know
    own.Slots[7] = {1, 0x42, 13}; // past the concealed row
    own.Slots[1] = {3, 0x11, 14}; // a meld: counted face up, not here
    const TileCounts counts = hints::OwnConcealed(table);
    EXPECT_EQ(rules::TotalOf(counts), 2);
    EXPECT_EQ(counts[At(rules::KindOf(0x41))], 2);
    EXPECT_FALSE(hints::WildcardsOf(table).IsWild(0x41));  // no indicator yet: no wildcards
    table.IndicatorTile = 0x49;
    EXPECT_TRUE(hints::WildcardsOf(table).IsWild(0x41));  // 9万 then 1万
}

}  // namespace
}  // namespace tg::test
