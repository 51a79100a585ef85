#pragma once
// What a hand leaves for its settlement: kongs as they were made, the per-seat figures and
// the win terms the server reports. Indexed by table position.

#include <array>
#include <cstdint>

namespace tg {

struct SettlementTables {
    // Per position, 27 rows: kongs on a discard count in row 0 and sit in rows 1..8 (value,
    // suit), added kongs count in row 9 (rows 10..17), concealed kongs in row 18 (19..26).
    std::array<std::array<int16_t, 27>, 4> KongTable{};
    // Per position, n = 1..4: the n-th kong on a discard is to be paid for.
    std::array<std::array<int16_t, 5>, 4> KongReport{};
    std::array<std::array<int16_t, 18>, 4> SettleTable{};
    std::array<std::array<int16_t, 4>, 4> WinFlags{};
    uint8_t DrawnHand = 0;

    void ClearKongs() {
        for (auto& rows : KongTable) rows.fill(0);
        for (auto& rows : KongReport) rows.fill(0);
    }
};

}  // namespace tg
