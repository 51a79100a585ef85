#pragma once
// What the hand-flow and end-of-hand handlers keep between messages.

#include <array>
#include <cstdint>

namespace tg {

struct HandState {
    int16_t HandsPlayed = 0;
    bool HandUnsettled = false;
    bool Rejoined = false;
    bool ContinueDue = false;
    bool SettlementDue = false;
    std::array<int32_t, 4> SessionTotals{};
    int16_t PullOffers = 0;   // pull offers the user has had this hand
    int16_t SatPosition = 4;  // position of the banker who sat; 4 none
    // A rejoined hand's restore.
    uint8_t RestoreBanker = 0;
    std::array<int16_t, 2> RestoreDice{};
};

}  // namespace tg
