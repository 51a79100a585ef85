/*
 * Declares the display of claims: ShowClaim takes a kind bit, a seat mask and up to three tile
 * values, while the ShowOwn calls take the user's own melds. The class has no state of its own.
 * Whatever it reads or changes is in the nine objects handed to the constructor, which it shares
 * with the rest of the table code.
 */
#pragma once
// Claims, kongs and wins of every seat as the table shows them.

#include <array>
#include <cstdint>

#include "state/forward.h"

namespace tg {

// Forward declarations are enough here because the class only holds references; code that touches
// members of these types needs their full definitions.
struct PictureTables;
struct Forms;

class General;
class Wall;
class Audio;
struct Control;

class ClaimsDisplay {
public:
    ClaimsDisplay(StartupSettings& settings, LoopState& loop, TableState& table,
                  PictureTables& pictures, SettlementTables& settle, Forms& forms, General& general,
                  Wall& wall, Audio& audio)
        : settings_(settings),
          loop_(loop),
          table_(table),
          pictures_(pictures),
          settle_(settle),
          forms_(forms),
          general_(general),
          wall_(wall),
          audio_(audio) {}

    // kind: 4 chow, 8 pung, 16 kong on a discard, 32 concealed kong, 64 added kong, 128 win.
    void ShowClaim(int kind, uint8_t seatMask, int16_t t0, int16_t t1, int16_t t2);

    // The user's own melds, once the server has confirmed them.
    void ShowOwnChow(int a, int b, const std::array<int16_t, 3>& tiles);
    void ShowOwnPung(const std::array<int16_t, 3>& tiles);
    void ShowOwnDiscardKong(int a, const std::array<int16_t, 3>& tiles);
    void ShowOwnConcealedKong(int a, const std::array<int16_t, 3>& tiles);
    void ShowOwnAddedKong(int a);

private:
    void KongBookkeeping(int kind, int p, int16_t t1, int16_t t2);
    void Announce(int kind, int p);
    void PlaceMeldTile(int p, int slot, Control& c);
    void ShowMeldSlots(int p, const std::array<int16_t, 3>& tiles, bool faceDown);
    void LayFourthTile(int p, int16_t image, int16_t code);
    void RelayOwnRow();
    void OtherChowOrPung(int kind, int p, const std::array<int16_t, 3>& tiles);
    void OtherKong(int kind, int p, const std::array<int16_t, 3>& tiles);
    void AddedKong(int p, int16_t t2);
    void Win(int p);
    void MoveSlot(int from, int to);

    // References bind once, in the constructor, so each of these objects must outlive the display,
    // and one display cannot be assigned to another.
    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    PictureTables& pictures_;
    SettlementTables& settle_;
    Forms& forms_;
    General& general_;
    Wall& wall_;
    Audio& audio_;
};

}  // namespace tg
