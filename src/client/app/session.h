#pragma once
// Leaving the table, the clear-up shared by every leave path, and the lobby's messages.

#include <cstdint>

#include "state/forward.h"

namespace tg {

struct PictureTables;
class General;
class Runtime;
class Transport;
class ProxyHandshake;
class Reconnect;
struct Forms;

class PropsBridge;
class Audio;
class TableClearUp;
class Records;
class HoverFeedback;

class Session {
public:
    Session(StartupSettings& settings, LoopState& loop, TableState& table, SeatingState& seating,
            HandState& hand, ButtonsState& buttonsState, AutoPlayState& autoState,
            ReconnectState& rejoin, PropsState& propsState, PictureTables& pictures, Forms& forms,
            Runtime& rt, Transport& net, ProxyHandshake& proxy, Reconnect& reconnect,
            PropsBridge& props, Audio& audio, TableClearUp& clearUp, Records& records,
            General& general, HoverFeedback& hover)
        : settings_(settings),
          loop_(loop),
          table_(table),
          seating_(seating),
          hand_(hand),
          buttonsState_(buttonsState),
          autoState_(autoState),
          rejoin_(rejoin),
          propsState_(propsState),
          pictures_(pictures),
          forms_(forms),
          rt_(rt),
          net_(net),
          proxy_(proxy),
          reconnect_(reconnect),
          props_(props),
          audio_(audio),
          clearUp_(clearUp),
          records_(records),
          general_(general),
          hover_(hover) {}

    // Tells the server that the user leaves and stops the timers.
    void SendLeave();
    // Closes the connection and empties the table.
    void LeaveTable();
    // The main window's handling of the lobby's messages; false for messages it leaves to
    // the default handling.
    bool OnLobbyMessage(int message);
    // The lobby asks the client to join a table again.
    void JoinAgain();
    // The main window is closed.
    void Unload();
    // The leave dialog: leave the table, or stay.
    void LeaveDialogLeave();
    void LeaveDialogCancel();
    // The table-closed notice: back to the lobby, or stay and look at the table.
    void ClosedNoticeBackToLobby();
    void ClosedNoticeStay();
    // Leaves for the lobby: clear-up, then the lobby comes up (or the program ends without it).
    void BackToLobby();

    // Starts the connection as the settings say (direct, or through the proxy).
    void StartConnection();

private:
    void LeaveIfIdle();
    // Runs a leave. The leave waits for its packet and for the line to close, and the lobby's
    // messages are handled meanwhile: a join asked for then is held until the leave is done
    // (the leave would otherwise close the line the join opened), and a second leave is one
    // leave.
    template <typename Leave>
    void Leaving(Leave&& leave);
    // Nothing more goes out or comes in: the sending, receiving and countdown steps and the
    // table's two timers stop.
    void StopTableSteps();

    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    HandState& hand_;
    ButtonsState& buttonsState_;
    AutoPlayState& autoState_;
    ReconnectState& rejoin_;
    PropsState& propsState_;
    PictureTables& pictures_;
    Forms& forms_;
    Runtime& rt_;
    Transport& net_;
    ProxyHandshake& proxy_;
    Reconnect& reconnect_;
    PropsBridge& props_;
    Audio& audio_;
    TableClearUp& clearUp_;
    Records& records_;
    General& general_;
    HoverFeedback& hover_;

    bool leaving_ = false;
    bool joinAfterLeave_ = false;
};

}  // namespace tg
