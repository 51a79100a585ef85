#pragma once
// Small helpers shared by the whole table.

#include <cstdint>

#include "ui/core.h"

namespace tg {

struct TableState;

// How often the value can be halved while it is above 1: 0 and 1 give 0, 8 gives 3.
constexpr uint8_t Log2OfByte(uint8_t v) {
    uint8_t n = 0;
    while (v > 1) v >>= 1, ++n;
    return n;
}
constexpr uint8_t PowerOfTwo(uint8_t n) { return static_cast<uint8_t>(1u << (n & 7)); }

// Screen position of a seat: 0 the user, 1 left, 2 opposite, 3 right.
constexpr int PositionOfMask(uint8_t ownMask, uint8_t seatMask) {
    return (Log2OfByte(ownMask) - Log2OfByte(seatMask)) & 3;
}

// Puts the table into its start-of-hand state. The clearing variant (dispatcher, leave,
// reconnect and restart paths) also clears the flag that a started hand sets.
void ResetTableState(Core& core, bool clearing);

}  // namespace tg
