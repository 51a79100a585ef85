#pragma once
// Answering for the user when a decision runs out of time, and the automatic mode.

#include "state/forward.h"

namespace tg {

struct PictureTables;
class Runtime;
class Transport;
struct Forms;

class General;
class PropsBridge;

class AutoPlay {
public:
    AutoPlay(StartupSettings& settings, LoopState& loop, TableState& table,
             AutoPlayState& autoState, PropsState& propsState, PictureTables& pictures,
             Forms& forms, Runtime& rt, Transport& net, PropsBridge& props, General& general)
        : settings_(settings),
          loop_(loop),
          table_(table),
          autoState_(autoState),
          propsState_(propsState),
          pictures_(pictures),
          forms_(forms),
          rt_(rt),
          net_(net),
          props_(props),
          general_(general) {}

    // Where F1 was pressed (or the hide button): what closes and whether the turn time drops.
    enum class KeySource { MainWindow, Chat, Pic1, Pic2, Sysmsg, HideButton };

    // The turn countdown reached 0 with no action of the user under way.
    void HandleTimeout();
    // Declines the offer and discards the drawn tile for the user.
    void PlayOnTimeout();
    // F1 and the hide button: the table hides and plays by itself.
    void EnterAutoPlay(KeySource source);

private:
    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    AutoPlayState& autoState_;
    PropsState& propsState_;
    PictureTables& pictures_;
    Forms& forms_;
    Runtime& rt_;
    Transport& net_;
    PropsBridge& props_;
    General& general_;
};

}  // namespace tg
