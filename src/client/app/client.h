#pragma once
// The table client: every room, wired together, on the ports its shell hands it. A test builds
// one on fakes; the Qt shell builds one on the real socket, bus and event loop.

#include <memory>
#include <string>

#include "app/buttons.h"
#include "app/client_state.h"
#include "app/connection_steps.h"
#include "app/continuing.h"
#include "app/kept_settings.h"
#include "app/countdown_steps.h"
#include "app/leave_clear_up.h"
#include "app/line_close.h"
#include "app/lobby_messages.h"
#include "app/session.h"
#include "app/sleep_planner.h"
#include "app/startup.h"
#include "app/timer_loop.h"
#include "app/transfer_steps.h"
#include "audio/audio.h"
#include "audio/sound_settings.h"
#include "chat/phrases.h"
#include "hints/tile_hints.h"
#include "chat/table_chat.h"
#include "autoplay/auto_play.h"
#include "net/proxy_handshake.h"
#include "net/reconnect.h"
#include "net/transport.h"
#include "ports/input_event.h"
#include "props/props_bridge.h"
#include "protocol/continue_prompt.h"
#include "protocol/dispatcher.h"
#include "protocol/end_of_hand.h"
#include "protocol/game_entry.h"
#include "protocol/hand_events.h"
#include "protocol/hand_opening.h"
#include "protocol/hand_play.h"
#include "protocol/new_hand.h"
#include "protocol/restore.h"
#include "protocol/out_of_coins.h"
#include "protocol/ready_marks.h"
#include "protocol/seat_names.h"
#include "protocol/seating.h"
#include "protocol/settlement_board.h"
#include "protocol/table_events.h"
#include "protocol/table_leaving.h"
#include "settlement/records.h"
#include "settlement/settlement_text.h"
#include "table/accessible_names.h"
#include "table/action_buttons.h"
#include "table/claim_options.h"
#include "table/claims_display.h"
#include "table/clear_up.h"
#include "table/draws_discards.h"
#include "table/general.h"
#include "table/own_turn.h"
#include "table/spectator/spectator_view.h"
#include "table/table_keys.h"
#include "table/wall.h"
#include "ui/forms.h"
#include "ui/hover.h"
#include "ui/layout.h"
#include "ui/runtime.h"
#include "ui/web_panels.h"

namespace tg {

class Client {
public:
    explicit Client(Ports& ports);
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Entry points for the shell; each runs guarded.
    void Load(const std::string& processCommandLine);
    void OnLobbyMessage(int message, int64_t wParam, int64_t lParam);
    void Close();  // the user closed the main window
    // Mouse and keyboard input on any of the client's windows.
    void OnInput(const InputEvent& e);
    // Clicks on the dialogs and boards.
    void OnDialogInput(const InputEvent& e);
    // The real window was minimised or restored by the user.
    void OnWindowStateChanged(WindowState state);

    // A JSON snapshot of the windows, lists and named state (for tests and support).
    std::string InspectionJson() const;
    bool InspectionEnabled = false;
    // Every seat's tiles as JSON, and the seats as the last rejoin's restore left them (empty
    // before any restore), so that what the table rebuilt can be held to what the server sent.
    static std::string SeatsJson(const TableState& table);
    std::string RestoredSeatsJson;

    Ports& ports;
    ClientState R;
    Runtime Rt;
    Forms F;
    Transport Net;
    WebPanels web;

    Layout layout;
    bool AltArmed = false;  // Alt was pressed; C next opens the chat history
    HoverFeedback hover;
    General general;
    TableClearUp clearUp;
    Audio audio;
    SoundSettings soundSettings;
    PropsBridge props;
    AutoPlay autoPlay;
    ProxyHandshake proxy;
    Reconnect reconnect;
    Wall wall;
    DrawsAndDiscards draws;
    ClaimsDisplay claims;
    SpectatorView spectator;
    TileHints tileHints;
    ClaimSenders senders;
    ClaimOptions claimOptions;
    ActionButtons actionButtons;
    OwnTurn ownTurn;
    TableKeys tableKeys;
    AccessibleNames accessibleNames;
    Phrases phrases;
    TableChat tableChat;
    SeatNames seatNames;
    Seating seating;
    TableLeaving leaving;
    OutOfCoins outOfCoins;
    GameEntry gameEntry;
    NewHand newHand;
    HandOpening opening;
    HandPlay handPlay;
    Restore restore;
    SettlementText settlementText;
    Records records;
    EndOfHand endOfHand;
    SettlementBoard settlementBoard;
    ContinuePrompt continuePrompt;
    ReadyMarks readyMarks;
    LineClose lineClose;
    SeatsClearUp seatsClearUp;
    LeaveClearUp leaveClearUp;
    Session session;
    LobbyMessages lobbyMessages;
    Continuing continuing;
    TableButtons buttons;
    ButtonHover buttonHover;
    HandEvents handEvents;
    TableEvents tableEvents;
    Dispatcher dispatcher;
    KeptSettings keptSettings;
    SleepPlanner sleepPlanner;
    TransferSteps transferSteps;
    ConnectionSteps connectionSteps;
    CountdownSteps countdownSteps;
    TimerLoop timerLoop;
    WindowSetup windowSetup;
    StartState startState;
    Startup startup;
};

}  // namespace tg
