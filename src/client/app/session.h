#pragma once
// Leaving the table, the clear-up shared by every leave path, and the lobby's messages.

#include <cstdint>

#include "ui/core.h"

namespace tg {

class PropsBridge;
class Audio;
class TableClearUp;
class Records;

class Session {
public:
    Session(Core& core, PropsBridge& props, Audio& audio, TableClearUp& clearUp, Records& records)
        : core_(core), props_(props), audio_(audio), clearUp_(clearUp), records_(records) {}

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

    Core& core_;
    PropsBridge& props_;
    Audio& audio_;
    TableClearUp& clearUp_;
    Records& records_;
};

}  // namespace tg
