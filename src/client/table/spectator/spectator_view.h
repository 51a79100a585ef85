#pragma once
// A spectator's view of the table: the watched seat sits at the bottom with its tiles face
// down, every seat's discard goes straight into its area, and the other seats' claims are
// announced once the running hand has been restored. Nothing here sorts, turns up or selects
// a tile, and nothing keeps the kong tables: a spectator's settlement lists no kongs of its own
// reckoning.

#include <array>
#include <cstdint>
#include <functional>

#include "state/forward.h"

namespace tg {

struct PictureTables;
class Runtime;
struct Forms;

class General;
class DrawsAndDiscards;
class Audio;
struct Control;

class SpectatorView {
public:
    SpectatorView(StartupSettings& settings, TableState& table, HandState& hand,
                  PictureTables& pictures, Forms& forms, Runtime& rt, General& general,
                  DrawsAndDiscards& draws, Audio& audio)
        : settings_(settings),
          table_(table),
          hand_(hand),
          pictures_(pictures),
          forms_(forms),
          rt_(rt),
          general_(general),
          draws_(draws),
          audio_(audio) {}

    // count 4: a deal group of four codes; count 1: a draw, the code in the fourth entry.
    void WatchReceiveTiles(uint8_t seatMask, int count, const std::array<int16_t, 4>& codes);
    // A seat discarded: the tile goes into the seat's discard area at once. image (the newest
    // discard before this one) is not needed here.
    void WatchDiscard(uint8_t seatMask, int16_t code, int16_t image);
    // kind: 4 chow, 8 pung, 16 kong on a discard, 32 concealed kong, 64 added kong, 128 win.
    void WatchClaim(int kind, uint8_t seatMask, int16_t t0, int16_t t1, int16_t t2);

private:
    void SetSizes(const float (&design)[4][2]);
    float Scaled(float design, bool horizontal) const;
    void Announce(int kind, int p, int16_t t2);
    void TakeDiscardBack();
    void LayMeldTiles(int p, int me, const std::function<int(int i)>& pictureOf, bool frontAtBottom);
    bool ChowOrPung(int kind, int p, const std::array<int16_t, 3>& tiles);
    bool Kong(int kind, int p, const std::array<int16_t, 3>& tiles);
    bool AddedKong(int p, int16_t t2);
    void Win(int p);
    void Restack(int kind, int p);
    Control* ControlOf(int image);
    [[noreturn]] void Fail(bool withMessage);

    StartupSettings& settings_;
    TableState& table_;
    HandState& hand_;
    PictureTables& pictures_;
    Forms& forms_;
    Runtime& rt_;
    General& general_;
    DrawsAndDiscards& draws_;
    Audio& audio_;
};

}  // namespace tg
