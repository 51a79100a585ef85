#include "table/claims_display.h"

#include "app/records.h"
#include "table/general.h"

namespace tg {

void ClaimsDisplay::ShowClaim(int kind, uint8_t seatMask, int16_t, int16_t, int16_t) {
    TableState& t = core_.R.Table;
    const int p = PositionOfMask(t.Seats[0].SeatMask, seatMask);
    if (kind == 128) t.WinnerPos = static_cast<int16_t>(p);
    // Kongs take the newest discard out of the filing of the next receipt.
    if (kind == 16 || kind == 32 || kind == 64) {
        t.DiscardClaimed = -1;
        t.DrawFromFront = 0;
    }
}

}  // namespace tg
