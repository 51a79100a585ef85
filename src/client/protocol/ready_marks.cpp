/*
 * Marks the seats that are ready for the next hand and clears the old one away once positions 1 to
 * 3 all show their mark.
 */
#include "protocol/ready_marks.h"

#include "state/buttons_state.h"
#include "state/loop_state.h"
#include "state/seating_state.h"
#include "state/table_state.h"
#include "table/clear_up.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/pictures.h"
#include "wire/cp936.h"

namespace tg {

void ReadyMarks::ClearForNextHand() {
    main_.AnNiu[2]->Picture = pictures_.ButtonPictureIds[6];
    buttonsState_.ButtonLocked[2] = -1;
    clearUp_.ResetHandDisplay();
    clearUp_.ClearTable();
    general_.ResetTableState(true);
    loop_.TableCleared = true;
}

void ReadyMarks::ReadyMark(const wire::ev::ReadyMark& mark) {
    MainFormView& f = main_;
    const std::string name = wire::Cp936ToUtf8(mark.Account);
    if (mark.Ready) {
        for (std::size_t p = 0; p < 4; ++p) {
            // Names are compared in UTF-8, as the seats hold them. An empty caption means no
            // profile is shown there, so no mark.
            if (table_.Seats[p].Name == name && !f.Nid[p]->Caption.empty()) {
                f.OK[p]->Visible = true;
                f.form.ZOrder(*f.OK[p], 0);
            }
        }
    }
    // The user's own mark at position 0 is not asked for.
    if (seating_.HandBegun && f.OK[1]->Visible && f.OK[2]->Visible && f.OK[3]->Visible)
        ClearForNextHand();
    f.form.Touch();
}

}  // namespace tg
