#include "app/buttons.h"

#include "app/records.h"
#include "app/session.h"
#include "autoplay/auto_play.h"
#include "net/transport.h"
#include "props/props_bridge.h"
#include "settlement/records.h"
#include "table/clear_up.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/web_panels.h"
#include "ui/runtime.h"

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

void TableButtons::CentreOnTable(Form& form) {
    const Form& main = core_.F.Main.form;
    form.Left = main.Left + (main.Width - form.Width) / 2;
    form.Top = main.Top + (main.Height - form.Height) / 2;
}

void TableButtons::ToggleBoard(Form& board, Form& other, const std::function<void()>& fill) {
    other.Visible = false;
    if (board.Visible) {
        board.Visible = false;
    } else {
        fill();
        CentreOnTable(board);
        board.Visible = board.Loaded = true;
    }
    props_.SetBankState(2);
    board.Touch();
    other.Touch();
}

void TableButtons::Continue() {
    ClientRecords& r = core_.R;
    MainFormView& m = core_.F.Main;
    if (r.Seating.TableGone) {
        session_.BackToLobby();
        return;
    }
    if (r.Buttons.ButtonLocked[2]) return;
    r.Buttons.ContinueNeverPressed = false;
    m.AnNiu[2]->Picture = r.Pictures.ButtonPictureIds[6];
    m.OK[0]->Visible = true;
    m.form.ZOrder(*m.OK[0], 0);
    r.Buttons.ContinuePressed = true;
    r.Loop.ContinueCountdownOn = false;
    m.Time_Img->Visible = m.Number->Visible = false;
    r.Buttons.ButtonLocked[2] = -1;
    if (!r.Loop.TableCleared) {
        clearUp_.ResetHandDisplay();
        clearUp_.ClearTable();
        ResetTableState(core_, false);
        r.Loop.TableCleared = true;
    }
    ClientMessage request;
    request.Command = wire::cmd::TableStatus;
    request.Seat = r.Table.Seats[0].SeatMask;
    request.Values = {0, 0, 0, 1};
    core_.Net.SendClientMessage(request);
    if (r.Seating.ShufflePending && r.Seating.ShuffleRequested) {
        for (SeatHand& s : r.Table.Seats) s.SeatMask = 0;
        m.ImgShuffle->Visible = m.LblShuffle->Visible = true;
        m.form.ZOrder(*m.ImgShuffle, 0);
        m.form.ZOrder(*m.LblShuffle, 0);
        m.TimerShuffle.SetInterval(300);
        m.TimerShuffle.SetEnabled(true);
        core_.Web.Navigate(2, r.Seating.ShuffleAdUrl);
        m.form.ZOrder(*m.WebBrowser2, 0);
        m.WebBrowser2->Visible = true;
        r.Seating.ShuffleTextCounter = 0;
        m.LblShuffle->Caption = r.Seating.ShuffleTexts[0];
        r.Seating.ShufflePending = false;
        r.Seating.ShuffleRunning = true;
    }
    m.form.Touch();
}

void TableButtons::Click(int button) {
    ClientRecords& r = core_.R;
    Forms& f = core_.F;
    MainFormView& m = f.Main;
    switch (button) {
        case 2:
            Continue();
            break;
        case 3:
            if (f.VosSet.Visible) {
                f.VosSet.Visible = false;
            } else {
                f.VosSet.Top = m.Pic1->Top + m.form.Top + m.Pic1->Height - 1.35f * f.VosSet.Height;
                f.VosSet.Left = m.Pic1->Left + m.form.Left + m.Pic1->Width - 1.1f * f.VosSet.Width;
                f.VosSet.Visible = true;
            }
            props_.SetBankState(2);
            f.VosSet.Touch();
            break;
        case 4:
            m.form.State = WindowState::Minimised;
            for (Form* form : {&f.Hero.form, &f.Score.form, &f.Talk, &f.huifu, &f.VosSet}) form->Visible = false;
            autoPlay_.EnterAutoPlay(AutoPlay::KeySource::HideButton);
            break;
        case 5:
            ToggleBoard(f.Score.form, f.Hero.form, [&] {
                records_.LoadHandRecord(r.Hand.HandUnsettled ? r.Hand.HandsPlayed - 1 : r.Hand.HandsPlayed);
            });
            break;
        case 6:
            ToggleBoard(f.Hero.form, f.Score.form, [] {});
            break;
        case 7:
            core_.Rt.ports().shell.OpenUrl(kRulesPage);
            break;
        case 8:
            props_.SetBankState(2);
            ToggleExitDialog();
            break;
        default:
            break;  // 0 and 1 belong to the chat line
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
