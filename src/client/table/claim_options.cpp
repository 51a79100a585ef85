/*
 * Works out from the user's hand which tiles a chow or a kong can take. The list methods fill
 * ChowChoices or KongChoices with slot numbers; a lone combination goes straight to ClaimSenders,
 * and otherwise the pictures are laid out and the countdown starts again at half length. The pick
 * methods later read those same slot numbers, so the hand must not be sorted or changed between
 * listing and picking. An ActionLock of 3 turns a pick away.
 */
#include "table/claim_options.h"

#include <string>

#include "audio/audio.h"
#include "state/loop_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/accessible_names.h"
#include "table/action_buttons.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/layout.h"
#include "ui/pictures.h"

namespace tg {

namespace {
std::size_t At(int i) { return static_cast<std::size_t>(i); }
}  // namespace

// A TurnSeconds of 15 gives 7, since the integer division drops the half. Clearing the step count
// discards steps counted before the restart.
void ClaimOptions::RestartHalfCountdown() {
    MainFormView& m = main_;
    table_.TurnCountdown = static_cast<int16_t>(table_.TurnSeconds / 2);
    loop_.TurnCountdownOn = true;
    loop_.TurnStepCount = 0;
    m.ShowCountdown(table_.TurnCountdown);
}

void ClaimOptions::ListChowOptions(int16_t discard) {
    TableState& t = table_;
    MainFormView& m = main_;
    static constexpr float kSizes[4][2] = {{48, 78}, {35, 66}, {37, 50}, {35, 66}};
    for (int p = 0; p < 4; ++p) {
        t.TileWidth[At(p)] = static_cast<float>(RoundHalfEven(kSizes[p][0] * settings_.ScaleX));
        t.TileHeight[At(p)] = static_cast<float>(RoundHalfEven(kSizes[p][1] * settings_.ScaleY));
    }
    SeatHand& own = t.Seats[0];
    // Sorting puts the tiles of one suit side by side and in order of rank, which the search for
    // the run f to l and the slot sums below rely on.
    general_.SortOwnHand(0, own.HandCount);
    const int suit = TileSuit(discard), rank = TileRank(discard);
    const int first = own.HandStart, last = std::min(17, own.HandStart + own.HandCount - 1);
    int f = -1;
    for (int k = first; k <= last; ++k) {
        if (TileSuit(own.Slots[At(k)].Code) == suit) {
            f = k;
            break;
        }
    }
    // No combination: nothing is sent, and the countdown starts again so that automatic play
    // answers the offer when it runs out.
    const auto nothingFound = [&] {
        RestartHalfCountdown();
        m.form.Touch();
    };
    if (f < 0) return nothingFound();
    int l = f;
    while (l + 1 <= last && TileSuit(own.Slots[At(l + 1)].Code) == suit) ++l;
    if (l <= f) return nothingFound();

    std::array<int, 10> count{}, cum{};
    for (int k = f; k <= l; ++k) {
        const int rk = TileRank(own.Slots[At(k)].Code);
        if (rk >= 1 && rk <= 9) ++count[At(rk)];
    }
    for (int k = 1; k <= 9; ++k) cum[At(k)] = cum[At(k - 1)] + count[At(k)];
    // Slot of the last tile of a rank. With ranks 3, 4, 4, 6 from slot f = 8, cum is 1 for rank 3,
    // 3 for rank 4 and 4 for rank 6, so rank 4 gives 8 + 3 - 1 = 10.
    const auto lastOf = [&](int rk) { return static_cast<int16_t>(f + cum[At(rk)] - 1); };
    const auto has = [&](int rk) { return rk >= 1 && rk <= 9 && count[At(rk)] > 0; };
    int n = 0;
    const auto add = [&](int lo, int hi) {
        t.ChowChoices[At(n)] = lastOf(lo);
        t.ChowChoices[At(n + 1)] = lastOf(hi);
        n += 2;
    };
    // The discard may be the high, middle or low tile of the chow. A discard of rank 5 against 3,
    // 4, 4, 6 from slot 8 yields the pairs (8, 10) and (10, 11), so n is 4. Three pairs at most
    // keep the pictures to the six that PickChow accepts.
    if (rank > 2 && has(rank - 2) && has(rank - 1)) add(rank - 2, rank - 1);
    if (rank > 1 && rank < 9 && has(rank - 1) && has(rank + 1)) add(rank - 1, rank + 1);
    if (rank < 8 && has(rank + 1) && has(rank + 2)) add(rank + 1, rank + 2);
    if (n == 2) {
        m.Operation[0]->Visible = false;
        senders_.SendChow(t.ChowChoices[0], t.ChowChoices[1]);
        return;
    }
    for (int i = 1; i <= 4; ++i) m.Operation[At(i)]->Visible = m.Operation[At(i)]->Enabled = false;
    for (int i = 0; i < n; ++i) {
        Control& c = *m.Chi[At(i)];
        c.Picture = pictures_.TilePictureIds[At(
            std::clamp(OwnTilePicture(own.Slots[At(t.ChowChoices[At(i)])].Code), 0, 179))];
        c.Height = 0.8f * t.TileHeight[0];
        c.Width = 0.8f * t.TileWidth[0];
        // The row is i / 2, going up with a fifth of overlap, and the column is i % 2: picture 3
        // stands in the second row on the right. Height and Width are set first because both
        // positions use them.
        c.Top = m.Operation[0]->Top - 0.8f * c.Height * static_cast<float>(i / 2);
        c.Left = m.Operation[1]->Left + c.Width * static_cast<float>(i % 2);
        c.Visible = c.Enabled = true;
        c.Stretch = true;
        // Both pictures of a choice are the one choice, picked by its digit.
        const int lo = i - i % 2;
        c.AccessibleName = "吃 " + SpokenTileName(own.Slots[At(t.ChowChoices[At(lo)])].Code) +
                           SpokenTileName(own.Slots[At(t.ChowChoices[At(lo + 1)])].Code);
        c.ToolTip = c.AccessibleName + " (" + std::to_string(lo / 2 + 1) + ")";
        c.AccessibleDescription = "键 " + std::to_string(lo / 2 + 1);
        m.form.ZOrder(c, 0);
    }
    RestartHalfCountdown();
    m.form.Touch();
}

void ClaimOptions::ListKongOptions() {
    TableState& t = table_;
    MainFormView& m = main_;
    SeatHand& own = t.Seats[0];
    int d = 0, first = 0;
    bool golden = false;
    const int end = std::min(18, own.HandStart + own.HandCount);
    // Takes a slot into the list, five at most. The kind is local to this method (2 added, 3 on a
    // discard, 4 concealed) and differs from the Kind stored in a slot. Keeping the first is
    // enough, as it is read only when d is 1.
    const auto show = [&](int slot, int kind) {
        if (d >= 5) return;
        t.KongChoices[At(d)] = static_cast<int16_t>(slot);
        m.Gang[At(d)]->Picture =
            pictures_
                .TilePictureIds[At(std::clamp(OwnTilePicture(own.Slots[At(slot)].Code), 0, 179))];
        if (d == 0) first = kind;
        ++d;
    };
    if (t.OfferBits & 0x40) {
        // Melds lie three slots apart from slot 1. MeldEnd closes the meld still to be written, so
        // a finished one begins at MeldEnd - 5 or before: with MeldEnd at 6, slot 1 alone is
        // looked at.
        for (int a = 1; a <= own.MeldEnd - 5; a += 3) {
            if (own.Slots[At(a)].Kind != 3) continue;
            for (int b = own.HandStart; b < end; ++b) {
                if (own.Slots[At(b)].Code == own.Slots[At(a)].Code) {
                    show(b, 2);
                    break;
                }
            }
        }
    }
    if (t.OfferBits & 0x10) {
        for (int v = own.HandStart; v + 2 < end; ++v) {
            if (own.Slots[At(v)].Code == own.Slots[At(v + 2)].Code && own.Slots[At(v)].Code == t.LastDiscard) {
                show(v, 3);
                break;
            }
        }
    }
    if (t.OfferBits & 0x20) {
        // No break here: a hand may hold more than one set of four, and each is a choice of its
        // own.
        for (int v = own.HandStart; v + 3 < end; ++v) {
            if (own.Slots[At(v)].Code != own.Slots[At(v + 3)].Code) continue;
            const int16_t code = own.Slots[At(v)].Code;
            // A set that matches a wildcard changes the voice played for a lone kong; entries of 0
            // are passed over.
            for (int16_t w : t.Wildcards)
                if (w != 0 && TileSuit(w) == TileSuit(code) && TileRank(w) == TileRank(code)) golden = true;
            show(v, 4);
        }
    }
    if (d == 1) {
        audio_.PlayVoice(0, golden ? "38.wav" : "03.wav");
        m.Operation[2]->Visible = false;
        if (first == 2) senders_.SendAddedKong(t.KongChoices[0]);
        if (first == 3) senders_.SendDiscardKong(t.KongChoices[0]);
        if (first == 4) senders_.SendConcealedKong(t.KongChoices[0]);
        return;
    }
    for (int i : {0, 1, 3, 4}) m.Operation[At(i)]->Visible = false;
    for (int i = 0; i < d; ++i) {
        Control& c = *m.Gang[At(i)];
        c.Height = 0.8f * t.TileHeight[0];
        c.Width = 0.8f * t.TileWidth[0];
        c.Top = m.Operation[0]->Top - 0.8f * c.Height * static_cast<float>(i);
        c.Left = m.Operation[3]->Left;
        c.Visible = c.Enabled = true;
        c.Stretch = true;
        c.AccessibleName = "杠 " + SpokenTileName(own.Slots[At(t.KongChoices[At(i)])].Code);
        c.ToolTip = c.AccessibleName + " (" + std::to_string(i + 1) + ")";
        c.AccessibleDescription = "键 " + std::to_string(i + 1);
        m.form.ZOrder(c, 0);
    }
    RestartHalfCountdown();
    m.form.Touch();
}

void ClaimOptions::PickChow(int i) {
    TableState& t = table_;
    MainFormView& m = main_;
    if (t.ActionLock == 3 || i < 0 || i > 5) return;
    // Pictures 2 and 3 are one choice, so clicking either gives lo = 2, and its pair then moves to
    // the front of the list.
    const int lo = (i % 2 == 1) ? i - 1 : i;
    t.ChowChoices[0] = t.ChowChoices[At(lo)];
    t.ChowChoices[1] = t.ChowChoices[At(lo + 1)];
    senders_.SendChow(t.ChowChoices[0], t.ChowChoices[1]);
    for (Control* c : m.Chi) c->Visible = c->Enabled = false;
    m.Operation[0]->Visible = false;
    m.form.Touch();
}

void ClaimOptions::PickKong(int i) {
    TableState& t = table_;
    MainFormView& m = main_;
    if (t.ActionLock == 3 || i < 0 || i > 4) return;
    for (Control* c : m.Gang) c->Visible = c->Enabled = false;
    for (Control* c : m.Operation) c->Visible = false;
    m.form.Touch();
    const SeatHand& own = t.Seats[0];
    const int s = t.KongChoices[At(i)];
    const int end = own.HandStart + own.HandCount;
    if (s < 0 || s > 17) return;
    const int16_t code = own.Slots[At(s)].Code;
    const auto codeAt = [&](int k) { return k >= 0 && k < 18 ? own.Slots[At(k)].Code : int16_t{-1}; };
    // The kind follows from the hand, not from the order of the pictures.
    if (t.OfferBits & 0x40) {
        // In a sorted hand the tile that joins a pung stands alone, so a differing neighbour marks
        // it. For the last slot the one before is compared instead.
        const int neighbour = s + 1 < end ? s + 1 : s - 1;
        if (codeAt(neighbour) != code) {
            audio_.PlayVoice(0, "03.wav");
            t.KongChoices[0] = static_cast<int16_t>(s);
            senders_.SendAddedKong(s);
            return;
        }
    }
    // Tested before the run of three, because four equal tiles would pass that test as well.
    if (s + 3 < end && (t.OfferBits & 0x20) && codeAt(s + 3) == code) {
        audio_.PlayVoice(0, "03.wav");
        t.KongChoices[0] = static_cast<int16_t>(s);
        senders_.SendConcealedKong(s);
        return;
    }
    if (s + 2 < end && (t.OfferBits & 0x10) && codeAt(s + 2) == code) {
        audio_.PlayVoice(0, "03.wav");
        t.KongChoices[0] = static_cast<int16_t>(s);
        senders_.SendDiscardKong(s);
    }
}

}  // namespace tg
