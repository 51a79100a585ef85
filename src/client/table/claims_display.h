#pragma once
// Claims, kongs and wins of every seat as the table shows them.

#include <cstdint>

#include "ui/core.h"

namespace tg {

class ClaimsDisplay {
public:
    explicit ClaimsDisplay(Core& core) : core_(core) {}

    // kind: 4 chow, 8 pung, 16 kong on a discard, 32 concealed kong, 64 added kong, 128 win.
    void ShowClaim(int kind, uint8_t seatMask, int16_t t0, int16_t t1, int16_t t2);

private:
    Core& core_;
};

}  // namespace tg
