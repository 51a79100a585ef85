/*
 * Routes each table message to the one room that handles it, with the overload picked by the
 * event's type at compile time. Nothing is checked, stored or queued here: the room's method runs
 * inside the call, on the caller's thread.
 */
#include "protocol/table_events.h"

#include "protocol/continue_prompt.h"
#include "protocol/end_of_hand.h"
#include "protocol/out_of_coins.h"
#include "protocol/ready_marks.h"
#include "protocol/seat_names.h"
#include "protocol/seating.h"
#include "protocol/settlement_board.h"
#include "protocol/table_leaving.h"

namespace tg {

void TableEvents::On(const wire::ev::SeatName& e) { seatNames_.SeatName(e); }
void TableEvents::On(const wire::ev::UserInfo& e) { seating_.UserInfo(e); }
// UserLeft keeps the session open for a player, while TableClosed and SeatsLeft lead to
// TableLeaving::CloseSession.
void TableEvents::On(const wire::ev::UserLeft& e) { leaving_.UserLeft(e); }
void TableEvents::On(const wire::ev::TableClosed& e) { leaving_.TableClosed(e); }
void TableEvents::On(const wire::ev::SeatsLeft& e) { leaving_.SeatsLeft(e); }
void TableEvents::On(const wire::ev::CoinsShort& e) { outOfCoins_.CoinsShort(e); }
void TableEvents::On(const wire::ev::HandOver& e) { continuePrompt_.HandOver(e); }
void TableEvents::On(const wire::ev::RevealHands& e) { endOfHand_.RevealHands(e); }
void TableEvents::On(const wire::ev::SeatTally& e) { endOfHand_.SeatTally(e); }
void TableEvents::On(const wire::ev::SettlementRecord& e) { settlementBoard_.SettlementRecord(e); }
void TableEvents::On(const wire::ev::ReadyMark& e) { readyMarks_.ReadyMark(e); }

}  // namespace tg
