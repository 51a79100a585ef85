#pragma once
// What the mouse is over: the pictures swapped for their hover forms, so that leaving them
// can put the normal ones back.

#include <cstdint>

namespace tg {

struct HoverState {
    int16_t TitleHover = -1;
    // Hover pictures shown (-1) or not (0); PullHover is the hovered option + 1.
    int16_t BankHover = 0;
    int16_t Word1Hover = 0;
    int16_t Word2Hover = 0;
    int16_t PullHover = 0;
};

}  // namespace tg
