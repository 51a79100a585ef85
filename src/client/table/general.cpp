#include "table/general.h"

#include "app/records.h"

namespace tg {

void ResetTableState(Core& core, bool clearing) {
    ClientRecords& r = core.R;
    TableState& t = r.Table;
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
        s.MeldEnd = pos == 0 ? 3 : 4;
    }
    t.DealState = -1;
    t.DrawFromFront = -1;
    t.MustDiscard = 0;
    for (auto& entry : t.AsideImages) entry.fill(0);
    t.WinnerPos = -1;
    r.Loop.HandInProgress = false;
    if (clearing) r.Seating.HandBegun = 0;
}

}  // namespace tg
