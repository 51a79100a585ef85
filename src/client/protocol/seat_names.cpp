#include "protocol/seat_names.h"

#include "net/transport.h"
#include "props/props_bridge.h"
#include "state/buttons_state.h"
#include "state/hand_state.h"
#include "state/loop_state.h"
#include "state/props_state.h"
#include "state/seating_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/pictures.h"

namespace tg {

// The names themselves are gathered by the transport as they arrive (by seat); the fourth one
// fixes every position.
void SeatNames::SeatName(const wire::ev::SeatName&) {
    MainFormView& f = main_;
    SeatingState& s = seating_;
    s.ShuffleRequested = false;
    f.LblShuffle->Visible = f.ImgShuffle->Visible = f.WebBrowser2->Visible = false;
    if (!settings_.SpectatorMode) f.TimerKeepAlive.SetEnabled(false);

    const int n = s.ArrivalCount;
    loop_.PullPhase = 0;
    hand_.SatPosition = 4;
    s.ArrivalCount = static_cast<int16_t>(n + 1);
    s.NamesComplete = true;
    if (n != 3) return;

    s.ArrivalCount = 0;
    f.AnNiu[2]->Picture = pictures_.ButtonPictureIds[6];
    buttonsState_.ButtonLocked[2] = -1;
    const auto& names = net_.SeatNames;
    // The user is found by the login name: a leave empties the seat records, and a table
    // joined again in the same run seats the user before any profile has named the bottom
    // seat again. A spectator sits nowhere; its bottom seat is the watched user's.
    const std::string& ownName =
        settings_.SpectatorMode ? table_.Seats[0].Name : settings_.UserName;
    for (int k = 3; k >= 0; --k) {
        if (names[static_cast<std::size_t>(k)] != ownName) continue;
        for (int p = 0; p < 4; ++p) {
            const uint8_t mask = PowerOfTwo(static_cast<uint8_t>((k + 4 - p) % 4));
            table_.Seats[static_cast<std::size_t>(p)].SeatMask = mask;
            table_.Seats[static_cast<std::size_t>(p)].Name = names[Log2OfByte(mask)];
        }
        break;
    }
    if (propsState_.State > 0)
        for (int p = 1; p <= 3; ++p) props_.ClearUser(p);
    f.form.Touch();
}

}  // namespace tg
