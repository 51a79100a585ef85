#pragma once
// The timer loop's send and receive steps: one queued packet out per tick, one server packet
// in every other tick, handed to the dispatcher (or held at the head while the hand's
// settlement is being shown).

#include "state/forward.h"

namespace tg {

class Runtime;
class Transport;
struct MainFormView;

class Dispatcher;
class Session;

class TransferSteps {
public:
    TransferSteps(LoopState& loop, TableState& table, MainFormView& main, Runtime& rt,
                  Transport& net, Dispatcher& dispatcher, Session& session)
        : loop_(loop),
          table_(table),
          main_(main),
          rt_(rt),
          net_(net),
          dispatcher_(dispatcher),
          session_(session) {}

    void SendStep();
    void ReceiveStep();

private:
    LoopState& loop_;
    TableState& table_;
    MainFormView& main_;
    Runtime& rt_;
    Transport& net_;
    Dispatcher& dispatcher_;
    Session& session_;
};

}  // namespace tg
