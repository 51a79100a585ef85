/*
 * Turns a click on an action button, or on a choice to pull, sit or decline, into a message to the
 * server. A click passes one gate, stops the countdown unless it is a pass, and then either sends
 * its claim or hands over to ClaimOptions, which sends at once or shows pictures to pick from. The
 * meld senders write the claimed tiles into the user's slots ending at MeldEnd and then send.
 * ClaimSent and ActionLock carry the state of the offer between these steps.
 */
#include "table/action_buttons.h"

#include "audio/audio.h"
#include "net/transport.h"
#include "state/auto_play_state.h"
#include "state/hand_state.h"
#include "state/loop_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/claim_options.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/layout.h"
#include "ui/pictures.h"
#include "wire/messages.h"

namespace tg {

namespace {
std::size_t At(int i) { return static_cast<std::size_t>(i); }
bool ValidSlot(int s) { return s >= 0 && s < 18; }
}  // namespace

uint8_t ClaimSenders::Own() const { return table_.Seats[0].SeatMask; }

// Copies the whole slot, Image included, and changes the Kind alone: 2 chow, 3 pung, 4 kong on a
// discard, 5 concealed kong, 6 added kong. The source slot keeps its tile, and a slot outside 0 to
// 17 makes the call do nothing.
void ClaimSenders::CopyToMeld(int from, int to, int16_t kind) {
    SeatHand& own = table_.Seats[0];
    if (!ValidSlot(from) || !ValidSlot(to)) return;
    own.Slots[At(to)] = own.Slots[At(from)];
    own.Slots[At(to)].Kind = kind;
}

void ClaimSenders::SendPass() {
    net_.Send(wire::msg::Pass(Own()));
    table_.ClaimSent = -1;
}

void ClaimSenders::SendChow(int a, int b) {
    TableState& t = table_;
    SeatHand& own = t.Seats[0];
    const int me = own.MeldEnd;
    if (!ValidSlot(me - 2) || !ValidSlot(me)) return;
    CopyToMeld(a, me - 2, 2);
    CopyToMeld(b, me - 1, 2);
    own.Slots[At(me)] = TileSlot{2, t.LastDiscard, t.LastDiscardImage};
    net_.Send(wire::msg::Chow(Own(), {own.Slots[At(me - 2)].Code, own.Slots[At(me - 1)].Code, own.Slots[At(me)].Code}));
    t.ClaimSent = -1;
}

void ClaimSenders::SendPung(int16_t tile) {
    TableState& t = table_;
    SeatHand& own = t.Seats[0];
    const int me = own.MeldEnd;
    if (!ValidSlot(me - 2) || !ValidSlot(me)) return;
    // Equal tiles must lie side by side for this search, and v < 17 keeps v + 1 within the 18
    // slots.
    for (int v = own.HandStart; v < own.HandStart + own.HandCount - 1 && v < 17; ++v) {
        if (own.Slots[At(v)].Code == own.Slots[At(v + 1)].Code && own.Slots[At(v)].Code == tile) {
            CopyToMeld(v, me - 2, 3);
            CopyToMeld(v + 1, me - 1, 3);
            break;
        }
    }
    own.Slots[At(me)] = TileSlot{3, tile, t.LastDiscardImage};
    net_.Send(wire::msg::Claim(Own(), 8, own.Slots[At(me - 2)].Code));
    t.ClaimSent = -1;
}

void ClaimSenders::SendDiscardKong(int a) {
    SeatHand& own = table_.Seats[0];
    const int me = own.MeldEnd;
    for (int i = 0; i < 3; ++i) CopyToMeld(a + i, me - 2 + i, 4);
    net_.Send(wire::msg::Claim(Own(), 16, TileAt(me - 2)));
    table_.ClaimSent = -1;
}

void ClaimSenders::SendConcealedKong(int a) {
    SeatHand& own = table_.Seats[0];
    const int me = own.MeldEnd;
    // Read before the copy, since writing the meld slots would change slot a if the two ranges
    // overlapped.
    const std::optional<int16_t> tile = TileAt(a);
    for (int i = 0; i < 3; ++i) CopyToMeld(a + i, me - 2 + i, 5);
    net_.Send(wire::msg::Claim(Own(), 32, tile));
    table_.ClaimSent = -1;
}

void ClaimSenders::SendAddedKong(int a) {
    SeatHand& own = table_.Seats[0];
    const int me = own.MeldEnd;
    CopyToMeld(a, me - 2, 6);
    net_.Send(wire::msg::Claim(Own(), 64, TileAt(me - 2)));
    table_.ClaimSent = -1;
}

void ClaimSenders::SendWinClaim() { net_.Send(wire::msg::Claim(Own(), 128, std::nullopt)); }

void ClaimSenders::SendDiscard(int16_t code, bool fromHand) {
    net_.Send(wire::msg::DiscardRequest(Own(), code, fromHand));
}

std::optional<int16_t> ClaimSenders::TileAt(int slot) const {
    if (!ValidSlot(slot)) return std::nullopt;
    return table_.Seats[0].Slots[At(slot)].Code;
}

void ActionButtons::ResetButtons(bool hide) {
    MainFormView& m = forms_.Main;
    for (int k = 0; k < 5; ++k) {
        Control& b = *m.Operation[At(k)];
        // The entries are spaced three to a button and the idle picture comes first, so kong, k =
        // 2, takes entry 6.
        ShowGifPicture(pictures_.ActionPictureIds[At(3 * k)], b);
        b.Enabled = false;
        if (hide) b.Visible = false;
    }
    m.form.Touch();
}

void ActionButtons::Click(int k) {
    TableState& t = table_;
    MainFormView& m = forms_.Main;
    forms_.huifu.form.Visible = forms_.Talk.form.Visible = false;
    if (k < 0 || k > 4 || !loop_.LoggedIn || t.OptionState[At(k)] != 2 || t.ActionLock != 0) return;
    // The lock and the emptied options refuse a second click while this one is being worked on.
    // The lock ends at 1, which the gate above refuses too but PickChow and PickKong accept.
    t.ActionLock = 2;
    t.OptionState.fill(0);
    Control& button = *m.Operation[At(k)];
    ShowGifPicture(pictures_.ActionPictureIds[At(3 * k)], button);
    button.Enabled = false;
    const auto stopCountdown = [&] {
        t.TurnCountdown = t.TurnSeconds;
        loop_.TurnCountdownOn = false;
        m.Number->Visible = m.Time_Img->Visible = false;
    };
    // Comes before the switch because listing several choices starts the countdown again at half
    // length, and a later stop would undo that.
    if (k < 4) stopCountdown();
    t.TileWidth[0] = static_cast<float>(RoundHalfEven(48 * settings_.ScaleX));
    t.TileHeight[0] = static_cast<float>(RoundHalfEven(78 * settings_.ScaleY));
    autoState_.TimeoutCount = 0;
    const auto hide = [&](std::initializer_list<int> which) {
        for (int i : which) m.Operation[At(i)]->Visible = false;
    };
    switch (k) {
        case 0:
            t.MustDiscard = 0;
            hide({1, 2, 3, 4});
            audio_.PlayVoice(0, "01.wav");
            options_.ListChowOptions(t.LastDiscard);
            break;
        case 1:
            t.MustDiscard = 0;
            hide({0, 1, 2, 3, 4});
            audio_.PlayVoice(0, "02.wav");
            senders_.SendPung(t.LastDiscard);
            break;
        case 2:
            t.MustDiscard = 0;
            hide({0, 1, 3, 4});
            // The search for four equal tiles compares slots three apart, and ListKongOptions does
            // not sort the hand itself.
            if (t.OfferBits & 0x20) general_.SortOwnHand(0, t.Seats[0].HandCount);
            options_.ListKongOptions();
            break;
        case 3:
            t.MustDiscard = 0;
            senders_.SendWinClaim();
            hide({0, 1, 2, 3, 4});
            break;
        case 4:
            hide({0, 1, 2, 3, 4});
            // On the user's own turn a discard is still due, so the countdown keeps running.
            if ((t.Seats[0].HandCount - 2) % 3 != 0) {
                // A hand of 13 gives (13 - 2) % 3 = 2 and comes here; one of 14 gives 0 and does
                // not.
                stopCountdown();
                loop_.TurnStepCount = 0;
            }
            // Sending a pass or a meld claim sets ClaimSent to -1, so an offer already answered is
            // not passed as well.
            if (t.ClaimSent == 0) senders_.SendPass();
            break;
    }
    ResetButtons(false);
    t.ActionLock = 1;
}

void ActionButtons::PullChoice(int i) {
    MainFormView& m = forms_.Main;
    forms_.huifu.form.Visible = forms_.Talk.form.Visible = false;
    if (!loop_.LoggedIn || i < 0 || i > 2) return;
    // Kept before it is cleared, because a refusal must still tell which offer it answers.
    const int phase = loop_.PullPhase;
    loop_.PullPhase = 0;
    m.Number->Visible = m.Time_Img->Visible = false;
    const uint8_t own = table_.Seats[0].SeatMask;
    if (i == 0) {
        if (hand_.PullOffers == 1) audio_.PlayVoice(0, "34.wav");
        if (hand_.PullOffers == 2) audio_.PlayVoice(0, "35.wav");
        net_.Send(wire::msg::PullAnswer(own, 2, true));
    } else if (i == 1) {
        audio_.PlayVoice(0, "36.wav");
        net_.Send(wire::msg::PullAnswer(own, 6, true));
    } else {
        // Declined: the phase it answers, 2 a pull offer, 6 a sit offer.
        net_.Send(wire::msg::PullAnswer(own, phase == 1 ? 2 : phase == 2 ? 6 : 0, false));
    }
    for (Control* c : m.operZ) c->Visible = c->Enabled = false;
    m.form.Touch();
}

}  // namespace tg
