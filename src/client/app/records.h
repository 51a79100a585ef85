#pragma once
// Every shared record of the table client in one place. Each record belongs to one room,
// which writes it; the others read it (and set the flags that start the owner's work).

#include "app/buttons_state.h"
#include "app/loop_state.h"
#include "app/startup_settings.h"
#include "autoplay/auto_play_state.h"
#include "net/reconnect_state.h"
#include "protocol/hand_state.h"
#include "protocol/player_info.h"
#include "props/props_state.h"
#include "settlement/settlement_tables.h"
#include "table/table_state.h"
#include "ui/pictures.h"

namespace tg {

struct ClientRecords {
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
    int16_t TitleHover = -1;
    // Hover pictures shown (-1) or not (0); PullHover is the hovered option + 1.
    int16_t BankHover = 0;
    int16_t Word1Hover = 0;
    int16_t Word2Hover = 0;
    int16_t PullHover = 0;
};

}  // namespace tg
