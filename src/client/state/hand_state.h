#pragma once
// What the hand-flow and end-of-hand handlers keep between messages.

#include <array>
#include <cstdint>
#include <string>

namespace tg {

struct HandState {
    int16_t HandsPlayed = 0;
    bool HandUnsettled = false;
    bool Rejoined = false;
    bool ContinueDue = false;
    bool SettlementDue = false;
    std::array<double, 4> SessionTotals{};
    std::array<int16_t, 4> DiceValues{};
    int16_t DiceDoubling = 0;
    // Tiles seen on the table, by rank (1..9) and suit index (0..3).
    std::array<std::array<int16_t, 4>, 10> SeenCount{};
    // Tiles lying face up on the table, by kind in the rules' order (rules/tiles.h): every
    // discard and every meld's tiles. A concealed kong counts four: its kind lies face up.
    std::array<int16_t, 34> FaceUpTiles{};
    // The user threw a wildcard this hand, and so cannot win it.
    bool UserThrewWildcard = false;
    // Banker pulling: 0 none, 1 拉庄, 2 再拉一下, 3 坐庄.
    std::array<int16_t, 4> PullState{};
    std::array<int16_t, 4> BankerSat{};
    int16_t PullCount = 0;
    bool ChanFlag = false;
    bool ChanVoiceDue = false;
    bool DiscardVariant = false;
    std::array<uint8_t, 4> WinDetail{};
    std::array<int16_t, 4> DiscardCounts{};
    int16_t RestoreFront = 0, RestoreBack = 0;
    int16_t RestoreIndex = 0;
    bool RestoreDone = false;
    int16_t PullOffers = 0;   // pull offers the user has had this hand

    // The end of the hand.
    std::array<int32_t, 4> HandSubtotal{};
    std::array<bool, 4> CapFlexible{};
    std::array<double, 4> CoinsChange{};
    std::string SettleText;
    int16_t TallyCount = 0;
    int16_t SettleCount = 0;
    std::string WealthShown;
    int16_t PropsEndShowOpen = 0;
    bool PropsEndShowDue = false;
    bool NoStakeHand = false;
    bool PropsCloseRequested = false;
    std::array<std::string, 4> PropsResultText{};
    std::array<double, 4> PropsBonus{};
    int16_t SatPosition = 4;  // position of the banker who sat; 4 none
    // A rejoined hand's restore.
    uint8_t RestoreBanker = 0;
    std::array<int16_t, 2> RestoreDice{};
};

}  // namespace tg
