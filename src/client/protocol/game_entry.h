#pragma once
// The answers that let the table into a game: the login reply, the rejoin reply, and the
// status that a game (or its next hand) has started.

#include "state/forward.h"
#include "wire/server_events.h"

namespace tg {

class Runtime;
class Transport;
class WebPanels;
class PropsBridge;
struct MainFormView;

class GameEntry {
public:
    GameEntry(StartupSettings& settings, LoopState& loop, TableState& table, SeatingState& seating,
              HandState& hand, AutoPlayState& autoState, ReconnectState& rejoin, MainFormView& main,
              Runtime& rt, Transport& net, WebPanels& web, PropsBridge& props)
        : settings_(settings),
          loop_(loop),
          table_(table),
          seating_(seating),
          hand_(hand),
          autoState_(autoState),
          rejoin_(rejoin),
          main_(main),
          rt_(rt),
          net_(net),
          web_(web),
          props_(props) {}

    void LoginReply(const wire::ev::LoginReply& e);
    void RejoinReply(const wire::ev::RejoinReply& e);
    void GameStarted(const wire::ev::GameStarted& e);

private:
    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    HandState& hand_;
    AutoPlayState& autoState_;
    ReconnectState& rejoin_;
    MainFormView& main_;
    Runtime& rt_;
    Transport& net_;
    WebPanels& web_;
    PropsBridge& props_;
};

}  // namespace tg
