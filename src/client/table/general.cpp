/*
 * Gives the table code its common helpers: text splitting and wrapping, tile pictures, hand
 * sorting, waits and the reset of the table state. ShowTilePicture is the way a tile gets its face
 * here, and SortOwnHand ends by calling it for the tiles to repaint. In a hand slot, Image names
 * the control on screen and Code the tile it shows, so sorting moves codes while the controls stay
 * in place.
 */
#include "table/general.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "state/loop_state.h"
#include "state/seating_state.h"
#include "state/table_state.h"
#include "ui/forms.h"
#include "ui/pictures.h"
#include "ui/runtime.h"
#include "wire/cp936.h"

namespace tg {

// Looks at the first character only; empty text counts as single-byte.
bool IsSingleByteChar(std::string_view utf8) {
    const auto chars = wire::SplitUtf8(utf8);
    return chars.empty() || wire::Cp936Width(chars.front()) == 1;
}

// Counts characters, not bytes, so a Chinese character fills one place. "42" at width 5 gets three
// spaces, and longer text is returned uncut.
std::string PadLeft(std::string_view utf8, int width) {
    const int length = static_cast<int>(wire::SplitUtf8(utf8).size());
    if (length >= width) return std::string(utf8);
    return std::string(static_cast<std::size_t>(width - length), ' ') + std::string(utf8);
}

// Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3", and 2.50 gives "2.5".
std::string NumberText(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// Gives one piece more than there are bars, empty ones included: "a||b" gives "a", "" and "b", and
// empty text gives one empty piece.
std::vector<std::string> SplitAtBars(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t bar; (bar = text.find('|', at)) != std::string::npos; at = bar + 1)
        out.push_back(text.substr(at, bar - at));
    out.push_back(text.substr(at));
    return out;
}

// Breaks text into list rows by display width, with two columns for a wide character. At width 4,
// "abcdefghij" becomes "abcde", " fgh" and " ij": the first row includes the character at which
// the width is found full, later rows start with a space and leave it to the next.
void WrapIntoList(Control& list, std::string_view utf8, int width) {
    utf8 = utf8.substr(0, utf8.find('\0'));
    const std::vector<std::string> chars = wire::SplitUtf8(utf8);
    const int n = static_cast<int>(chars.size());
    const auto join = [&](int from, int to) {  // characters from..to, 1-based, inclusive
        std::string out;
        for (int k = from; k <= to; ++k) out += chars[static_cast<std::size_t>(k - 1)];
        return out;
    };
    int start = 1, w = 0;
    for (int i = 1; i <= n; ++i) {
        const bool last = i == n;
        if (last || w >= width) {
            if (start == 1) {
                list.AddItem(join(start, i));
                start = i + 1;
            } else {
                list.AddItem(" " + join(start, last ? i : i - 1));
                start = i;
            }
            w = 0;
        }
        w += IsSingleByteChar(chars[static_cast<std::size_t>(i - 1)]) ? 1 : 2;
    }
}

// Also makes the tile visible. Indices out of range are ignored, so a slot without an image (-1)
// can be passed in.
void General::ShowTilePicture(int image, int picture) {
    MainFormView& m = main_;
    if (image < 0 || image >= static_cast<int>(m.MJ_Image.size())) return;
    if (picture < 0 || picture >= static_cast<int>(pictures_.TilePictureIds.size())) return;
    Control& tile = *m.MJ_Image[static_cast<std::size_t>(image)];
    tile.Visible = false;
    tile.Picture = pictures_.TilePictureIds[static_cast<std::size_t>(picture)];
    tile.Visible = true;
    m.form.Touch();
}

int General::ConcealedSlotOfImage(int image) const {
    const SeatHand& own = table_.Seats[0];
    for (int slot = own.HandStart; slot < own.HandStart + own.HandCount && slot < 18; ++slot) {
        if (slot >= 0 && own.Slots[static_cast<std::size_t>(slot)].Image == image) return slot;
    }
    return -1;
}

void General::SortOwnHand(int pos, int count) {
    TableState& t = table_;
    SeatHand& seat = t.Seats[static_cast<std::size_t>(pos & 3)];
    const int first = std::max<int>(0, seat.HandStart);
    // Keeps to the 18 slots; a count of 0 gives an empty range and nothing happens.
    const int last = std::min<int>(17, seat.HandStart + count - 1);
    auto& slots = seat.Slots;
    std::array<int, 4> wildCounter{};

    // Kept to find out at the end which slots show a different tile.
    std::array<int16_t, 18> before{};
    for (int i = first; i <= last; ++i) before[static_cast<std::size_t>(i)] = slots[static_cast<std::size_t>(i)].Code;

    seat.WildCount = 0;
    for (int i = first; i <= last; ++i) {
        for (int j = 0; j < 4; ++j) {
            // A wildcard entry of 0 is unused; without this test it would match empty codes.
            if (t.Wildcards[j] != 0 && (slots[static_cast<std::size_t>(i)].Code & 0xFF) == t.Wildcards[j]) {
                ++seat.WildCount;
                ++wildCounter[j];
            }
        }
    }

    // Exchange sort on codes: suits 筒, 万, 条, honours, ranks rising within a suit.
    for (int i = first; i < last; ++i) {
        for (int k = i + 1; k <= last; ++k) {
            int16_t& a = slots[static_cast<std::size_t>(i)].Code;
            int16_t& b = slots[static_cast<std::size_t>(k)].Code;
            if ((TileSuit(a) == TileSuit(b) && TileRank(a) > TileRank(b)) || TileSuit(a) < TileSuit(b))
                std::swap(a, b);
        }
    }

    // The wildcards go to the front: those of the second kind, then those of the first.
    for (int j = 3; j >= 0; --j) {
        if (t.Wildcards[j] == 0 || wildCounter[j] == 0) continue;
        int found = -1;
        for (int i = first; i <= last; ++i) {
            if (slots[static_cast<std::size_t>(i)].Code == t.Wildcards[j]) {
                found = i;
                break;
            }
        }
        if (found < 0) continue;
        // Equal codes are adjacent after the sort, so the tiles before them shift right by their
        // number. A B W W C becomes W W A B C. Running from right to left keeps a code from being
        // overwritten before it is copied.
        for (int x = found - 1; x >= first; --x) {
            if (x + wildCounter[j] <= last)
                slots[static_cast<std::size_t>(x + wildCounter[j])].Code = slots[static_cast<std::size_t>(x)].Code;
        }
        for (int x = first; x < first + wildCounter[j] && x <= last; ++x)
            slots[static_cast<std::size_t>(x)].Code = t.Wildcards[j];
    }

    for (int i = first; i <= last; ++i) {
        const TileSlot& slot = slots[static_cast<std::size_t>(i)];
        const int picture = pos == 0 ? OwnTilePicture(slot.Code) : LyingTilePicture(pos, slot.Code);
        const bool changed = slot.Code != before[static_cast<std::size_t>(i)];
        // During play the user's unchanged tiles are not repainted; before that all are, which
        // turns up the hand dealt face down.
        if (pos == 0 && t.DealState >= 1 && !changed) continue;
        ShowTilePicture(slot.Image, picture);
    }
}

void General::SleepSeconds(float seconds) {
    rt_.SleepMs(static_cast<int>(std::nearbyint(seconds * 1000)));
}

void General::WaitSeconds(float seconds) {
    // Rounds up where SleepSeconds rounds to nearest: 0.0004 seconds waits 1 ms here but sleeps 0
    // there.
    rt_.WaitMs(static_cast<int>(std::ceil(seconds * 1000)));
}

void ClampSeat(SeatHand& seat) {
    // HandStart comes first because the limit for HandCount depends on it: a start of 10 with a
    // count of 12 leaves 8.
    seat.HandStart = std::clamp<int16_t>(seat.HandStart, 0, 18);
    seat.HandCount = std::clamp<int16_t>(seat.HandCount, 0, static_cast<int16_t>(18 - seat.HandStart));
    seat.MeldEnd = std::clamp<int16_t>(seat.MeldEnd, 0, 17);
}

// Sets hands, asides, revealed tiles and deal flags to their starting values. Slot codes and the
// ends of the wall are not touched.
void General::ResetTableState(bool clearing) {
    TableState& t = table_;
    for (int pos = 0; pos < 4; ++pos) {
        SeatHand& s = t.Seats[pos];
        s.RoundValue = 0;
        s.IsBanker = 0;
        for (TileSlot& slot : s.Slots) slot.Kind = 0, slot.Image = -1;
        s.HandStart = 4;
        s.HandCount = 0;
        s.WildCount = 0;
        s.RedAsideCount = 0;
        s.AsideCount = 0;
        s.DiscardsLaid = 0;
        s.MeldEnd = pos == 0 ? 3 : 4;
    }
    t.DealState = -1;
    t.DrawFromFront = -1;
    t.MustDiscard = 0;
    for (auto& entry : t.AsideImages) entry.fill(0);
    t.WinnerPos = -1;
    for (auto& row : t.RevealedTiles) row.fill(0);
    t.RightDiscardImages.fill(0);
    t.RightDiscardCount = 0;
    seating_.ArrivalCount = 0;
    loop_.HandInProgress = false;
    // The only difference between the two modes: without clearing, HandBegun keeps its value.
    if (clearing) seating_.HandBegun = 0;
}

}  // namespace tg
