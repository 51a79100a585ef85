#pragma once
// The player's hints: the waiting-tile strip and the unseen-tile panel, whether each is
// switched on and what each shows. Kinds count in the rules' order (rules/tiles.h): 万 1..9,
// 筒 1..9, 条 1..9, 东 南 西 北 中 发 白.

#include <array>
#include <cstdint>
#include <vector>

namespace tg {

struct HintsState {
    // Both are off until the user switches them on in the settings window.
    bool WaitsOn = false;
    bool UnseenOn = false;

    // A kind that completes the user's hand, and how many of it the user has not seen.
    struct Wait {
        int8_t Kind = 0;
        int8_t Unseen = 0;
        bool operator==(const Wait&) const = default;
    };
    // What the strip shows: the waits of the hand as it stands, or, while a discard is being
    // chosen, of the hand without the raised tile (DiscardCode, 0 when none).
    bool StripShown = false;
    int16_t DiscardCode = 0;
    bool CannotWin = false;  // a wildcard thrown (or about to be): the hand cannot win
    std::vector<Wait> Waits;

    // What the panel shows: the tiles of each kind the user has not seen.
    bool PanelShown = false;
    std::array<int8_t, 34> Unseen{};
};

}  // namespace tg
