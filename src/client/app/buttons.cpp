#include "app/buttons.h"

#include "app/records.h"
#include "ui/forms.h"

namespace tg {

void TableButtons::Hover(int button) {
    ClientRecords& r = core_.R;
    if (button < 0 || button > 8 || r.Buttons.ButtonHover[static_cast<std::size_t>(button)]) return;
    r.Buttons.ButtonHover[static_cast<std::size_t>(button)] = -1;
    int entry = PictureTables::ButtonNormalEntry(button) + 1;
    // The continue button keeps its pressed look once a hand has been played or it was used.
    if (button == 2) entry = (r.Hand.HandsPlayed <= 0 && r.Buttons.ContinueNeverPressed) ? 5 : 7;
    core_.F.Main.AnNiu[static_cast<std::size_t>(button)]->Picture =
        r.Pictures.ButtonPictureIds[static_cast<std::size_t>(entry)];
    core_.F.Main.form.Touch();
}

void TableButtons::Unhover() {
    ClientRecords& r = core_.R;
    for (int button = 0; button < 9; ++button) {
        int16_t& hover = r.Buttons.ButtonHover[static_cast<std::size_t>(button)];
        if (!hover) continue;
        hover = 0;
        int entry = PictureTables::ButtonNormalEntry(button);
        if (button == 2) entry = (r.Hand.HandsPlayed < 1 && r.Buttons.ContinueNeverPressed) ? 4 : 6;
        core_.F.Main.AnNiu[static_cast<std::size_t>(button)]->Picture =
            r.Pictures.ButtonPictureIds[static_cast<std::size_t>(entry)];
        core_.F.Main.form.Touch();
    }
}

}  // namespace tg
