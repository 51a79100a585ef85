#pragma once
// The lobby's messages to the table window: whether a hand runs, leave, and join a table again.

#include "state/forward.h"

namespace tg {

struct PictureTables;
class General;
class Runtime;
class Transport;
class ProxyHandshake;
struct MainFormView;

class Session;
class TableClearUp;

class LobbyMessages {
public:
    LobbyMessages(StartupSettings& settings, LoopState& loop, ButtonsState& buttonsState,
                  ReconnectState& rejoin, PictureTables& pictures, MainFormView& main,
                  Runtime& rt, Transport& net, ProxyHandshake& proxy, Session& session,
                  TableClearUp& clearUp, General& general)
        : settings_(settings),
          loop_(loop),
          buttonsState_(buttonsState),
          rejoin_(rejoin),
          pictures_(pictures),
          main_(main),
          rt_(rt),
          net_(net),
          proxy_(proxy),
          session_(session),
          clearUp_(clearUp),
          general_(general) {}

    // The main window's handling of the lobby's messages; false for messages it leaves to
    // the default handling.
    bool OnLobbyMessage(int message);
    // The lobby asks the client to join a table again.
    void JoinAgain();

private:
    StartupSettings& settings_;
    LoopState& loop_;
    ButtonsState& buttonsState_;
    ReconnectState& rejoin_;
    PictureTables& pictures_;
    MainFormView& main_;
    Runtime& rt_;
    Transport& net_;
    ProxyHandshake& proxy_;
    Session& session_;
    TableClearUp& clearUp_;
    General& general_;
};

}  // namespace tg
