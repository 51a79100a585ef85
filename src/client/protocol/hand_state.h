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
};

}  // namespace tg
