/*
 * Derives spoken text for the table window's controls from the table state: names for the user's
 * own tiles and the players' head pictures, and one sentence describing the whole form. Refresh
 * rebuilds all of it from scratch, collecting tile names by image index before writing them to the
 * controls. Every write goes through one comparing helper, so the form is touched only when some
 * text really differs.
 */
#include "table/accessible_names.h"

#include <vector>

#include "rules/tiles.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/general.h"
#include "ui/forms.h"

namespace tg {

namespace {
std::size_t At(int i) { return static_cast<std::size_t>(i); }

bool Offered(const Control& c) { return c.Shown() && c.Enabled && c.Width > 0 && c.Height > 0; }

// The flag is only ever set here, never cleared, so one flag can gather the outcome of many
// writes.
void Put(std::string& field, std::string value, bool& changed) {
    if (field == value) return;
    field = std::move(value);
    changed = true;
}

std::string Joined(const std::vector<std::string>& parts, const char* between) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += between;
        out += p;
    }
    return out;
}
}  // namespace

std::string SpokenTileName(int code) {
    // The range check must precede the cast, which could otherwise wrap an out-of-range code into
    // a valid-looking tile.
    if (code < 0 || code > 0xFF) return {};
    const int kind = rules::KindOf(static_cast<rules::TileCode>(code));
    if (kind < 0) return {};
    static const char* const kHonours[7] = {"东风", "南风", "西风", "北风", "红中", "发财", "白板"};
    if (rules::KindIsHonour(kind)) return kHonours[rules::KindRank(kind) - 1];
    static const char* const kRanks[9] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
    static const char* const kSuits[3] = {"万", "筒", "条"};
    return std::string(kRanks[rules::KindRank(kind) - 1]) + kSuits[rules::KindSuitBlock(kind)];
}

void AccessibleNames::Refresh() {
    MainFormView& m = forms_.Main;
    const SeatHand& own = table_.Seats[0];
    bool changed = false;

    // The user's own tiles by name; a spectator's row lies face down and is nobody's to use.
    std::vector<std::string> names(m.MJ_Image.size());
    std::vector<std::string> hand, melds;
    const int raisedTop = own.HandY - 10;
    std::string raised;
    if (!settings_.SpectatorMode) {
        // Melds fill the slots from 1 to MeldEnd - 3: a MeldEnd of 3 means none, 7 means slots 1
        // to 4.
        for (int k = 1; k <= own.MeldEnd - 3 && k < 18; ++k) {
            const TileSlot& s = own.Slots[At(k)];
            if (s.Kind < 2 || s.Kind > 6 || !ValidImage(s.Image)) continue;
            names[At(s.Image)] = SpokenTileName(s.Code);
            melds.push_back(names[At(s.Image)]);
        }
        for (int k = own.HandStart; k < own.HandStart + own.HandCount && k < 18; ++k) {
            // A negative slot would turn into a huge index in At.
            if (k < 0) continue;
            const TileSlot& s = own.Slots[At(k)];
            if (!ValidImage(s.Image)) continue;
            names[At(s.Image)] = SpokenTileName(s.Code);
            hand.push_back(names[At(s.Image)]);
            // A raised tile is recognised purely by its picture standing 10 above HandY; if
            // several do, the last one is reported.
            if (m.MJ_Image[At(s.Image)]->Top == raisedTop) raised = names[At(s.Image)];
        }
    }
    // Walks every tile picture, so one that has left the user's hand loses its old name.
    for (std::size_t i = 0; i < m.MJ_Image.size(); ++i) {
        Control& tile = *m.MJ_Image[i];
        const bool up = !names[i].empty() && tile.Top == raisedTop;
        Put(tile.AccessibleName, names[i], changed);
        Put(tile.AccessibleDescription, up ? "已选" : "", changed);
    }
    for (std::size_t p = 0; p < m.Tou.size() && p < m.Nid.size(); ++p)
        Put(m.Tou[p]->AccessibleName, m.Tou[p]->Shown() ? m.Nid[p]->Caption : std::string(), changed);

    // What can be pressed now, in the order the buttons stand.
    std::vector<std::string> offer;
    for (const auto* group : {&m.operZ, &m.Operation, &m.Chi, &m.Gang}) {
        for (const Control* c : *group) {
            if (!Offered(*c) || c->AccessibleName.empty() || c->ToolTip.empty()) continue;
            // Only neighbouring repeats are merged: tooltips A, A, B give A, B, while A, B, A
            // stays whole.
            if (offer.empty() || offer.back() != c->ToolTip) offer.push_back(c->ToolTip);
        }
    }
    std::string description;
    if (!hand.empty()) description = "手牌" + std::to_string(hand.size()) + "张：" + Joined(hand, " ");
    if (!melds.empty()) description += "。副露：" + Joined(melds, " ");
    if (!raised.empty()) description += "。已选：" + raised;
    if (!offer.empty()) description += (description.empty() ? "" : "。") + std::string("可选：") + Joined(offer, "、");
    Put(m.form.AccessibleDescription, description, changed);
    if (changed) m.form.Touch();
}

}  // namespace tg
