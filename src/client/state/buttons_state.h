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
};

}  // namespace tg
