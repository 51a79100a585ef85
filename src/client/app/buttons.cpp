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

void TableButtons::ToggleExitDialog() {
    ClientRecords& r = core_.R;
    Forms& f = core_.F;
    Form& dialog = f.Exit.form;
    if (dialog.Visible) {
        dialog.Visible = false;
        dialog.Touch();
        return;
    }
    const Form& main = f.Main.form;
    dialog.Left = main.Left + (main.Width - dialog.Width) / 2;
    dialog.Top = main.Top + (main.Height - dialog.Height) / 2;
    dialog.Topmost = true;
    bool warn = r.Loop.HandInProgress && !r.Settings.SpectatorMode;
    if (!warn) {
        if (r.Hand.HandsPlayed < 0) r.Hand.HandsPlayed = 0;
        warn = !r.Seating.RoundComplete && r.Hand.HandsPlayed > 0;
    }
    f.Exit.Label2->Visible = warn;
    dialog.Loaded = dialog.Visible = true;
    dialog.Touch();
}

}  // namespace tg
