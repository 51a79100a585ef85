#pragma once
// Tiles moving during play: a seat receives tiles (the deal, a draw, a kong replacement) or
// discards one; the previous discard is filed into its owner's rows.

#include <array>
#include <cstdint>

#include "state/forward.h"

namespace tg {

struct PictureTables;
class Runtime;
struct MainFormView;

class Audio;
class General;
class Wall;
struct Control;

class DrawsAndDiscards {
public:
    DrawsAndDiscards(StartupSettings& settings, LoopState& loop, TableState& table, HandState& hand,
                     PictureTables& pictures, MainFormView& main, Runtime& rt, General& general,
                     Wall& wall, Audio& audio)
        : settings_(settings),
          loop_(loop),
          table_(table),
          hand_(hand),
          pictures_(pictures),
          main_(main),
          rt_(rt),
          general_(general),
          wall_(wall),
          audio_(audio) {}

    // count 4: a deal group of four codes; count 1: a draw, the code in the fourth entry.
    void ReceiveTiles(uint8_t seatMask, int count, const std::array<int16_t, 4>& codes);
    // A seat discarded; image is the newest discard before this one.
    void ShowDiscard(uint8_t seatMask, int16_t code, int16_t image);
    // A flying discard moves a step every kFlyStepMs.
    static constexpr int kFlyStepMs = 5;
    // Waits, letting other events run.
    void WaitMilliseconds(int ms);
    // After a rejoin: every seat's discards, face down, into its rows from the first place on,
    // as many as the seat-restore messages counted and the wall allows.
    void LayOutRestoredDiscards();
    // Lays a tile at the next place of position q's discard area and moves the place on.
    void FileIntoArea(int q, int16_t image);
    // Stands a tile of position p (1..3) at place k of that seat's row, at the seat's standing
    // size, and stacks it over or under its neighbours as the row overlaps on the table.
    // Position 3's row begins one place along from its hand point; oneNearer stands the tile a
    // place back towards it (the spectator's view of a draw from the back of the wall).
    void StandOtherTile(int p, Control& c, int k, bool oneNearer = false);

private:
    void FilePreviousDiscard(int receiver);
    void ReceiveOwn(int count, const std::array<int16_t, 4>& codes);
    void ReceiveOther(int pos, int count, const std::array<int16_t, 4>& codes);
    void MoveToCentre(Control& tile, float standingW, float standingH, float w, float h,
                      bool front);
    void Fly(int pos, Control& tile, float x0, float y0, float x1, float y1);
    void SetStandingSizes();
    float Scaled(float designW, bool horizontal) const;

    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    HandState& hand_;
    PictureTables& pictures_;
    MainFormView& main_;
    Runtime& rt_;
    General& general_;
    Wall& wall_;
    Audio& audio_;
};

}  // namespace tg
