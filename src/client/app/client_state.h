#pragma once
// Every shared record of the table client, held together by the client that wires the rooms.
// Each record belongs to one room, which writes it; the rooms receive the ones they touch by
// reference when the client builds them.

#include "state/auto_play_state.h"
#include "state/buttons_state.h"
#include "state/chat_state.h"
#include "state/hand_state.h"
#include "state/hints_state.h"
#include "state/hover_state.h"
#include "state/loop_state.h"
#include "state/props_state.h"
#include "state/reconnect_state.h"
#include "state/seating_state.h"
#include "state/settlement_tables.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "ui/pictures.h"

namespace tg {

struct ClientState {
    StartupSettings Settings;
    LoopState Loop;
    TableState Table;
    SeatingState Seating;
    HandState Hand;
    ButtonsState Buttons;
    AutoPlayState Auto;
    ReconnectState Rejoin;
    PropsState Props;
    PictureTables Pictures;
    SettlementTables Settle;
    HoverState Hover;
    ChatState Chat;
    HintsState Hints;
};

}  // namespace tg
