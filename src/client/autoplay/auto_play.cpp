#include "autoplay/auto_play.h"

#include "app/records.h"
#include "ui/forms.h"

namespace tg {

void AutoPlay::HandleTimeout() {
    ClientRecords& r = core_.R;
    r.Table.ActionLock = 3;
    ++r.Auto.TimeoutCount;
    core_.F.Main.Time_Img->Visible = false;
    core_.F.Main.Number->Visible = false;
    r.Table.TurnCountdown = r.Table.TurnSeconds;
    r.Loop.TurnCountdownOn = false;
    PlayOnTimeout();
}

}  // namespace tg
