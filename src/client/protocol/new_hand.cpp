#include "protocol/new_hand.h"

#include "net/transport.h"
#include "state/buttons_state.h"
#include "state/hand_state.h"
#include "state/loop_state.h"
#include "state/reconnect_state.h"
#include "state/seating_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/clear_up.h"
#include "table/general.h"
#include "ui/forms.h"
#include "wire/messages.h"

namespace tg {

void NewHand::Begin() {
    MainFormView& f = forms_.Main;
    LoopState& l = loop_;
    const uint8_t own = table_.Seats[0].SeatMask;
    for (auto [held, armed] : {std::pair{&l.HeldPacketA, l.HoldArmedA}, std::pair{&l.HeldPacketB, l.HoldArmedB}}) {
        if (*held && !armed) {
            wire::msg::PutSeat(**held, own);
            wire::PacketBytes copy = **held;
            net_.SendRawPacket(copy);
            held->reset();
        }
    }
    l.HoldArmedA = false;
    l.DeferIncoming = false;
    seating_.HandBegun = 1;
    seating_.ShuffleRequested = false;
    seating_.PropsReinitDue = true;
    forms_.Exit.form.Visible = forms_.Exit.form.Loaded = false;
    seating_.TableGone = false;
    rejoin_.ReconnectAttempts = rejoin_.ReconnectSeconds = 0;
    if (settings_.SpectatorMode) {
        clearUp_.ResetHandDisplay();
        clearUp_.ClearTable();
        general_.ResetTableState(true);
        l.TableCleared = true;
    }
    l.BlinkEnabled = true;
    l.BlinkStepCount = 0;
    l.HandInProgress = true;
    // No decision of a hand that is over is still open: a table whose line dropped during one
    // and that comes back at this hand's start would otherwise answer it now.
    l.TurnCountdownOn = false;
    // The continue button stays locked while a hand is played (the first hand of a table
    // comes without a continue prompt before it).
    buttonsState_.ButtonLocked[2] = -1;
    for (Control* ok : f.OK) ok->Visible = false;
    hand_.HandUnsettled = true;
    ++hand_.HandsPlayed;
}

}  // namespace tg
