#pragma once
// The player's hints, worked out from what the user may know: the user's own tiles, and what
// lies face up on the table (every discard, every meld, the wildcard indicator). Nothing else
// counts, so the hints never tell more than the table shows.
//
// The strip: when the user's hand is one tile from winning, each kind that completes it (by
// the rules' own win check, with the hand's two wildcards) and how many of it are unseen;
// while the user chooses a discard, the same for the hand without the raised tile. The panel:
// how many of each of the 34 kinds the user has not seen.

#include <array>
#include <cstdint>
#include <vector>

#include "rules/tiles.h"
#include "state/forward.h"

namespace tg {

struct Forms;
struct PictureTables;

namespace hints {

// The hand's wildcards from its indicator; none before the indicator is turned up.
rules::WildcardPair WildcardsOf(const TableState& table);
// The user's concealed tiles by kind.
rules::TileCounts OwnConcealed(const TableState& table);
// The kinds (0..33, ascending) that complete a hand of 3n + 1 concealed tiles; empty for any
// other size.
std::vector<int> WaitingKinds(const rules::TileCounts& concealed, const rules::WildcardPair& wild);
// Of each kind, the tiles not among the user's own, the face-up ones and the indicator.
std::array<int8_t, 34> UnseenTiles(const rules::TileCounts& own,
                                   const std::array<int16_t, 34>& faceUp,
                                   rules::TileCode indicator);

}  // namespace hints

class TileHints {
public:
    // The strip's places: up to kStripTiles kinds; with more, the last place says how many
    // more there are.
    static constexpr int kStripTiles = 11;

    TileHints(StartupSettings& settings, TableState& table, HandState& hand, HintsState& hints,
              PictureTables& pictures, Forms& forms)
        : settings_(settings),
          table_(table),
          hand_(hand),
          hints_(hints),
          pictures_(pictures),
          forms_(forms) {}

    // Works both hints out afresh from the records and shows what changed (after every event).
    void Refresh();

    // The settings window's switches: 0 the waiting-tile strip, 1 the unseen-tile panel. Like
    // the sound switches, each applies at once; Cancel takes back the ones flipped since the
    // window opened.
    void Toggle(int i);
    void Ok();
    void Cancel();
    // Whether switch i is on; Set puts it in that state (kept settings taken back at start).
    bool IsOn(int i) const;
    void Set(int i, bool on);

private:
    void Flip(int i);
    void ShowStrip();
    void ShowPanel();
    // The user's concealed tile raised under the pointer (its code), 0 when none.
    int16_t RaisedTile() const;

    StartupSettings& settings_;
    TableState& table_;
    HandState& hand_;
    HintsState& hints_;
    PictureTables& pictures_;
    Forms& forms_;
    std::array<bool, 2> pending_{};
};

}  // namespace tg
