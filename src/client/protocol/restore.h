#pragma once
// The table laid out again after a rejoin: the hand's banker, dice and wildcards, then every
// seat's melds, laid-aside and concealed tiles from the hand's wall start, and at the fourth
// seat the wall's two ends and the discards.

#include <functional>

#include "state/forward.h"
#include "wire/server_events.h"

namespace tg {

struct PictureTables;
struct MainFormView;
class General;
class TableClearUp;
class DrawsAndDiscards;

class Restore {
public:
    Restore(StartupSettings& settings, LoopState& loop, TableState& table, SeatingState& seating,
            HandState& hand, ButtonsState& buttonsState, PictureTables& pictures, MainFormView& main,
            General& general, TableClearUp& clearUp, DrawsAndDiscards& draws)
        : settings_(settings),
          loop_(loop),
          table_(table),
          seating_(seating),
          hand_(hand),
          buttonsState_(buttonsState),
          pictures_(pictures),
          main_(main),
          general_(general),
          clearUp_(clearUp),
          draws_(draws) {}

    void TableRestore(const wire::ev::TableRestore& e);
    void SeatRestore(const wire::ev::SeatRestore& e);

    // The fourth seat's restore has been laid out.
    std::function<void()> OnRestoreDone;

private:
    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    HandState& hand_;
    ButtonsState& buttonsState_;
    PictureTables& pictures_;
    MainFormView& main_;
    General& general_;
    TableClearUp& clearUp_;
    DrawsAndDiscards& draws_;
};

}  // namespace tg
