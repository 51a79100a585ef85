#pragma once
// The four account names of a seating run: the fourth one fixes every seat's position and
// mask, from the user's own name.

#include "state/forward.h"
#include "wire/server_events.h"

namespace tg {

struct PictureTables;
class Transport;
struct MainFormView;

class PropsBridge;

class SeatNames {
public:
    SeatNames(StartupSettings& settings, LoopState& loop, TableState& table, SeatingState& seating,
              HandState& hand, ButtonsState& buttonsState, PropsState& propsState,
              PictureTables& pictures, MainFormView& main, Transport& net, PropsBridge& props)
        : settings_(settings),
          loop_(loop),
          table_(table),
          seating_(seating),
          hand_(hand),
          buttonsState_(buttonsState),
          propsState_(propsState),
          pictures_(pictures),
          main_(main),
          net_(net),
          props_(props) {}

    void SeatName(const wire::ev::SeatName& name);

private:
    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    HandState& hand_;
    ButtonsState& buttonsState_;
    PropsState& propsState_;
    PictureTables& pictures_;
    MainFormView& main_;
    Transport& net_;
    PropsBridge& props_;
};

}  // namespace tg
