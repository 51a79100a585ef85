#include "protocol/end_of_hand.h"

#include "state/hand_state.h"
#include "state/loop_state.h"
#include "state/settlement_tables.h"
#include "state/table_state.h"
#include "table/general.h"
#include "table/wall.h"
#include "ui/forms.h"

namespace tg {

namespace {
std::size_t At(int i) { return static_cast<std::size_t>(i); }
}  // namespace

void EndOfHand::RevealHands(const wire::ev::RevealHands& reveal) {
    wall_.RevealHand(reveal);
}

void EndOfHand::SeatTally(const wire::ev::SeatTally& seatTally) {
    const wire::msg::TallyFields& tally = seatTally.Tally;
    HandState& h = hand_;
    const int p = PositionOfMask(table_.Seats[0].SeatMask, seatTally.Seat);
    if (h.TallyCount == 0) {
        // Until the panel is shown, leaves and the next status wait, and the props packets
        // that belong to the next hand are held back.
        loop_.HoldArmedA = loop_.HoldArmedB = true;
        loop_.HeldPacketA.reset();
        loop_.HeldPacketB.reset();
        loop_.DeferIncoming = true;
    }
    h.HandUnsettled = false;
    loop_.HandInProgress = false;
    h.CapFlexible[At(p)] = tally.CapFlexible;
    settle_.DrawnHand = tally.Drawn ? 1 : 0;
    forms_.Score.State[At(p)]->Clear();
    forms_.Score.State[At(p + 4)]->Clear();
    table_.Seats[At(p)].RoundValue = tally.RoundValue;
    h.HandSubtotal[At(p)] = tally.Subtotal;
    h.TallyCount = static_cast<int16_t>((h.TallyCount + 1) % 4);
}

}  // namespace tg
