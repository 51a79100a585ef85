#pragma once
// State of the nine table buttons AnNiu(0..8).

#include <array>
#include <cstdint>

namespace tg {

struct ButtonsState {
    std::array<int16_t, 9> ButtonLocked{0, 0, -1, 0, 0, 0, 0, 0, 0};
    std::array<int16_t, 9> ButtonHover{};
    bool ContinueNeverPressed = true;
    bool ContinuePressed = false;
    // The chat history button (AnNiu(1)) shows its lit picture rather than its normal one: the
    // mouse is over it, it blinks for a new line, or a restore laid it pressed.
    bool ChatButtonLit = false;
};

}  // namespace tg
