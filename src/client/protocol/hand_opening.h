#pragma once
// The opening of a hand on the table: the seat wind and the compass of a seating, the wall
// built and the dice thrown at a hand's start, and the wildcard throw.

#include <cstdint>

#include "state/forward.h"
#include "wire/server_events.h"

namespace tg {

struct PictureTables;
class Runtime;
struct MainFormView;
class General;
class Wall;
class TableClearUp;
class Audio;

class HandOpening {
public:
    HandOpening(StartupSettings& settings, TableState& table, SeatingState& seating, HandState& hand,
                SettlementTables& settle, PictureTables& pictures, MainFormView& main, Runtime& rt,
                TableClearUp& clearUp, General& general, Wall& wall, Audio& audio)
        : settings_(settings),
          table_(table),
          seating_(seating),
          hand_(hand),
          settle_(settle),
          pictures_(pictures),
          main_(main),
          rt_(rt),
          clearUp_(clearUp),
          general_(general),
          wall_(wall),
          audio_(audio) {}

    // After NewHand::Begin: the wall, the banker, the dice and the hand's stake.
    void HandStart(const wire::ev::HandStart& e);
    void WildcardThrow(const wire::ev::WildcardThrow& e);

    // Once per seating: the wind of the user's seat turned up in the centre, and the compass.
    void DrawSeatWind(int ownSeatIndex);
    void ShowCompass();
    // The dice tumble and show their faces; pairs is 1 or 2.
    void RollDice(int pairs);
    void BuildWall();

    // The wall start for a banker position and the two dice sums.
    static int WallStart(int bankerPos, int firstPair, int secondPair);
    // The two wildcards standing beside the table.
    static void ShowWildcards(MainFormView& main, const PictureTables& pictures, const TableState& table);

private:
    StartupSettings& settings_;
    TableState& table_;
    SeatingState& seating_;
    HandState& hand_;
    SettlementTables& settle_;
    PictureTables& pictures_;
    MainFormView& main_;
    Runtime& rt_;
    TableClearUp& clearUp_;
    General& general_;
    Wall& wall_;
    Audio& audio_;
};

}  // namespace tg
