/*
 * Computes which tiles would complete the user's hand and how many of each kind are still unseen,
 * then draws both as a strip and a panel. Refresh reads the table and hand records, compares the
 * result with what HintsState last held and redraws the part that changed. The free functions in
 * hints do the counting without touching the window. The switches go through Flip, which ends in
 * Refresh, so a change shows at once.
 */
#include "hints/tile_hints.h"

#include <algorithm>
#include <string>

#include "rules/win_check.h"
#include "state/hand_state.h"
#include "state/hints_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/pictures.h"

namespace tg {

namespace {
std::size_t At(int i) { return static_cast<std::size_t>(i); }

// Anything outside 1..255 becomes 0, so a negative or oversized code is not narrowed into another
// tile's code.
rules::TileCode CodeByte(int code) {
    return code > 0 && code <= 0xFF ? static_cast<rules::TileCode>(code) : 0;
}

constexpr uint32_t kCountColour = 0xFFFFFF;
constexpr uint32_t kNoneLeftColour = 0xFF7070;
}  // namespace

namespace hints {

rules::WildcardPair WildcardsOf(const TableState& table) {
    const rules::TileCode indicator = CodeByte(table.IndicatorTile);
    if (!rules::IsValidCode(indicator)) return {};
    return rules::WildcardPair::FromIndicator(indicator);
}

rules::TileCounts OwnConcealed(const TableState& table) {
    rules::TileCounts counts{};
    const SeatHand& own = table.Seats[0];
    // Both ends are held within the 18 slots, with first as the lower bound of end, so a negative
    // count gives an empty range. HandStart 10 with HandCount 14 reads slots 10 to 17.
    const int first = std::clamp<int>(own.HandStart, 0, 18);
    const int end = std::clamp<int>(own.HandStart + own.HandCount, first, 18);
    for (int k = first; k < end; ++k) {
        const TileSlot& slot = own.Slots[At(k)];
        const int kind = rules::KindOf(CodeByte(slot.Code));
        if (slot.Kind == 1 && kind >= 0) ++counts[At(kind)];
    }
    return counts;
}

// Tries every kind in turn: adds one tile to a fresh copy of the hand and asks the win check. Each
// set of three laid down leaves the remainder by 3 unchanged, so 13, 10, 7, 4 and 1 concealed
// tiles qualify.
std::vector<int> WaitingKinds(const rules::TileCounts& concealed, const rules::WildcardPair& wild) {
    std::vector<int> kinds;
    if (rules::TotalOf(concealed) % 3 != 1) return kinds;
    for (int kind = 0; kind < rules::KindCount; ++kind) {
        // All four in the hand: no fifth can come.
        if (concealed[At(kind)] >= 4) continue;
        rules::TileCounts with = concealed;
        ++with[At(kind)];
        if (rules::IsWinningHand(with, wild)) kinds.push_back(kind);
    }
    return kinds;
}

std::array<int8_t, 34> UnseenTiles(const rules::TileCounts& own,
                                   const std::array<int16_t, 34>& faceUp,
                                   rules::TileCode indicator) {
    std::array<int8_t, 34> unseen{};
    const int indicatorKind = rules::KindOf(indicator);
    for (int kind = 0; kind < rules::KindCount; ++kind) {
        // There are four tiles of a kind: two in hand, one face up and the indicator of the same
        // kind leave 0. The clamp keeps records that briefly count a tile twice from giving a
        // negative number.
        const int seen = own[At(kind)] + faceUp[At(kind)] + (kind == indicatorKind ? 1 : 0);
        unseen[At(kind)] = static_cast<int8_t>(std::clamp(4 - seen, 0, 4));
    }
    return unseen;
}

}  // namespace hints

// Returns the first raised tile from the left. A tile must stand more than one unit above HandY:
// with HandY at 400, a Top of 399 does not count and 390 does. Image is checked before it serves
// as an index.
int16_t TileHints::RaisedTile() const {
    const SeatHand& own = table_.Seats[0];
    const MainFormView& m = forms_.Main;
    for (int k = std::max<int>(own.HandStart, 0); k < own.HandStart + own.HandCount && k < 18; ++k) {
        const TileSlot& slot = own.Slots[At(k)];
        if (slot.Kind != 1 || !ValidImage(slot.Image)) continue;
        // A raised tile stands above the row.
        const bool shown = m.MJ_Image[At(slot.Image)]->Visible;
        const float top = m.MJ_Image[At(slot.Image)]->Top;
        if (shown && top < own.HandY - 1) return slot.Code;
    }
    return 0;
}

void TileHints::Refresh() {
    const rules::TileCode indicator = CodeByte(table_.IndicatorTile);
    const bool playing = !settings_.SpectatorMode && table_.Seats[0].HandCount > 0 &&
                         rules::IsValidCode(indicator);
    rules::TileCounts own = playing ? hints::OwnConcealed(table_) : rules::TileCounts{};
    // Counted before the raised tile is taken out of own below, since a tile the user is about to
    // discard has still been seen.
    const std::array<int8_t, 34> unseen = hints::UnseenTiles(own, hand_.FaceUpTiles, indicator);

    bool stripShown = false, cannotWin = false;
    int16_t discard = 0;
    std::vector<HintsState::Wait> waits;
    if (hints_.WaitsOn && playing) {
        const rules::WildcardPair wild = hints::WildcardsOf(table_);
        const int total = rules::TotalOf(own);
        // 3n + 2 tiles means a discard is due, so the hand is judged without the raised tile: 14
        // tiles become 13. If none is raised, discard stays 0 and no waits are worked out.
        if (total % 3 == 2) {
            discard = RaisedTile();
            const int kind = rules::KindOf(CodeByte(discard));
            if (kind >= 0 && own[At(kind)] > 0) --own[At(kind)];
            else discard = 0;
        }
        if (total % 3 == 1 || discard != 0) {
            // A wildcard already thrown, or one raised for discarding, rules out winning, so the
            // search for waits is skipped.
            cannotWin = hand_.UserThrewWildcard || wild.IsWild(CodeByte(discard));
            if (!cannotWin)
                for (int kind : hints::WaitingKinds(own, wild))
                    waits.push_back({static_cast<int8_t>(kind), unseen[At(kind)]});
            // With a tile raised the strip shows even without waits, to say that this discard
            // leaves none; a hand of 3n + 1 tiles without waits shows nothing.
            stripShown = cannotWin || discard != 0 || !waits.empty();
        }
    }
    // Refresh runs after every event, so the controls are touched just when a stored value
    // differs.
    if (stripShown != hints_.StripShown || discard != hints_.DiscardCode ||
        cannotWin != hints_.CannotWin || waits != hints_.Waits) {
        hints_.StripShown = stripShown;
        hints_.DiscardCode = stripShown ? discard : 0;
        hints_.CannotWin = stripShown && cannotWin;
        hints_.Waits = stripShown ? waits : std::vector<HintsState::Wait>{};
        ShowStrip();
    }

    const bool panelShown = hints_.UnseenOn && playing;
    // A hidden panel is stored as all zeros, so changing counts cause no redraw while it is off.
    const std::array<int8_t, 34> panel = panelShown ? unseen : std::array<int8_t, 34>{};
    if (panelShown != hints_.PanelShown || panel != hints_.Unseen) {
        hints_.PanelShown = panelShown;
        hints_.Unseen = panel;
        ShowPanel();
    }
}

void TileHints::ShowStrip() {
    MainFormView& m = forms_.Main;
    const HintsState& h = hints_;
    m.TingBack->Visible = m.TingWord->Visible = h.StripShown;
    const int n = static_cast<int>(h.Waits.size());
    // When every kind completes the hand, the caption alone says so and no tiles are drawn.
    const bool any = n == rules::KindCount;
    if (h.CannotWin) m.TingWord->Caption = "打混不胡";
    else if (any) m.TingWord->Caption = "听任意牌";
    else if (h.DiscardCode != 0) m.TingWord->Caption = n == 0 ? "打出不听" : "打出听";
    else m.TingWord->Caption = "听牌";
    // With more kinds than places, the last place says how many more.
    const int places = any ? 0 : n > kStripTiles ? kStripTiles - 1 : n;
    for (int i = 0; i < kStripTiles; ++i) {
        Control& tile = *m.TingTile[At(i)];
        Control& left = *m.TingLeft[At(i)];
        // Each place is hidden first, so tiles from a longer earlier list do not linger. With 14
        // kinds, places is 10 and the eleventh place reads "+4"; with exactly 11, all of them show
        // tiles.
        tile.Visible = left.Visible = false;
        if (!h.StripShown) continue;
        if (i < places) {
            const HintsState::Wait& w = h.Waits[At(i)];
            const int picture = OwnTilePicture(rules::CodeOf(w.Kind));
            tile.Picture = pictures_.TilePictureIds[At(std::clamp(picture, 0, 179))];
            tile.Visible = true;
            left.Caption = std::to_string(w.Unseen);
            left.ForeColor = w.Unseen > 0 ? kCountColour : kNoneLeftColour;
            left.Visible = true;
        } else if (i == places && !any && n > kStripTiles) {
            left.Caption = "+" + std::to_string(n - places);
            left.ForeColor = kCountColour;
            left.Visible = true;
        }
    }
    m.form.Touch();
}

void TileHints::ShowPanel() {
    MainFormView& m = forms_.Main;
    const HintsState& h = hints_;
    static const char* const kHonours[7] = {"东", "南", "西", "北", "中", "发", "白"};
    m.UnseenBack->Visible = h.PanelShown;
    for (Control* c : m.UnseenSuit) c->Visible = h.PanelShown;
    for (int kind = 0; kind < rules::KindCount; ++kind) {
        Control& c = *m.UnseenCount[At(kind)];
        c.Visible = h.PanelShown;
        const int left = h.Unseen[At(kind)];
        const std::string count = std::to_string(left);
        // Kinds 0 to 26 show the bare number; 27 to 33 are honours and carry their name, so kind
        // 27 with three left reads "东3".
        c.Caption = kind < 27 ? count : std::string(kHonours[kind - 27]) + count;
        c.ForeColor = left > 0 ? kCountColour : kNoneLeftColour;
    }
    m.form.Touch();
}

// Changes the setting, its button in the settings window and the hints together, but leaves
// pending_ to the callers.
void TileHints::Flip(int i) {
    bool& on = i == 0 ? hints_.WaitsOn : hints_.UnseenOn;
    on = !on;
    VosSetView& w = forms_.VosSet;
    w.Command2[At(4 + i)]->Picture = on ? VosSetView::kSwitchOn : VosSetView::kSwitchOff;
    w.Command2[At(4 + i)]->AccessibleDescription = VosSetView::SwitchWord(on);
    w.form.Touch();
    Refresh();
}

void TileHints::Toggle(int i) {
    if (i < 0 || i > 1) return;
    // Records whether the number of flips is odd: after two toggles the switch is back where it
    // began and Cancel leaves it alone.
    pending_[At(i)] = !pending_[At(i)];
    Flip(i);
}

bool TileHints::IsOn(int i) const {
    return i == 0 ? hints_.WaitsOn : i == 1 ? hints_.UnseenOn : false;
}

// Goes round pending_, so a state set here is not undone by a later Cancel.
void TileHints::Set(int i, bool on) {
    if (i < 0 || i > 1 || IsOn(i) == on) return;
    Flip(i);
}

void TileHints::Ok() {
    pending_.fill(false);
}

void TileHints::Cancel() {
    // Uses Flip instead of Toggle, so pending_ is not changed while it is being read.
    for (int i = 0; i < 2; ++i)
        if (pending_[At(i)]) Flip(i);
    pending_.fill(false);
}

}  // namespace tg
