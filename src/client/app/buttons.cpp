/*
 * Carries out clicks on the table's buttons and swaps their pictures as the mouse comes and goes.
 * One switch takes each click and either passes it to a collaborator or shows and hides a form
 * here. Hovering and unhovering share one flag per button: the first sets it and shows the lit
 * picture, the second restores the pictures of flagged buttons only. Both work out the picture
 * afresh from the hand count and the continue flag.
 */
#include "app/buttons.h"

#include "app/continuing.h"
#include "autoplay/auto_play.h"
#include "props/props_bridge.h"
#include "settlement/records.h"
#include "state/buttons_state.h"
#include "state/hand_state.h"
#include "state/loop_state.h"
#include "state/seating_state.h"
#include "state/startup_settings.h"
#include "ui/forms.h"
#include "ui/pictures.h"
#include "ui/runtime.h"
#include "ui/web_panels.h"

namespace tg {

void ButtonHover::Hover(int button) {
    // A button already flagged returns here, so repeated mouse moves neither set the picture nor
    // touch the form again.
    if (button < 0 || button > 8 || buttonsState_.ButtonHover[static_cast<std::size_t>(button)])
        return;
    buttonsState_.ButtonHover[static_cast<std::size_t>(button)] = -1;
    // The hover picture sits one entry after the normal one; for the continue button the pairs are
    // 4 and 5, then 6 and 7.
    int entry = PictureTables::ButtonNormalEntry(button) + 1;
    // The continue button keeps its pressed look once a hand has been played or it was used.
    if (button == 2) entry = (hand_.HandsPlayed <= 0 && buttonsState_.ContinueNeverPressed) ? 5 : 7;
    main_.AnNiu[static_cast<std::size_t>(button)]->Picture =
        pictures_.ButtonPictureIds[static_cast<std::size_t>(entry)];
    if (button == 1) buttonsState_.ChatButtonLit = true;
    main_.form.Touch();
}

void ButtonHover::Unhover() {
    // Hover leaves the other buttons' flags alone, so several may be lit at once and all nine are
    // checked.
    for (int button = 0; button < 9; ++button) {
        int16_t& hover = buttonsState_.ButtonHover[static_cast<std::size_t>(button)];
        if (!hover) continue;
        hover = 0;
        int entry = PictureTables::ButtonNormalEntry(button);
        // Tested again, not remembered: a continue button lit with 5 and then used goes back to 6,
        // not 4.
        if (button == 2)
            entry = (hand_.HandsPlayed < 1 && buttonsState_.ContinueNeverPressed) ? 4 : 6;
        main_.AnNiu[static_cast<std::size_t>(button)]->Picture =
            pictures_.ButtonPictureIds[static_cast<std::size_t>(entry)];
        if (button == 1) buttonsState_.ChatButtonLit = false;
        main_.form.Touch();
    }
}

void TableButtons::CentreOnTable(Form& form) {
    const Form& main = forms_.Main.form;
    form.Left = main.Left + (main.Width - form.Width) / 2;
    form.Top = main.Top + (main.Height - form.Height) / 2;
}

void TableButtons::ToggleBoard(Form& board, Form& other, const std::function<void()>& fill) {
    other.Visible = false;
    if (board.Visible) {
        board.Visible = false;
    } else {
        // Filled only on opening, and before it becomes visible, so the board never shows old
        // contents.
        fill();
        CentreOnTable(board);
        board.Visible = board.Loaded = true;
    }
    props_.SetBankState(2);
    board.Touch();
    other.Touch();
}

void TableButtons::Click(int button) {
    Forms& f = forms_;
    MainFormView& m = f.Main;
    switch (button) {
        case 2:
            continuing_.Press();
            break;
        case 3:
            if (f.VosSet.form.Visible) {
                f.VosSet.form.Visible = false;
            } else {
                // Pic1's position is relative to the form, hence both are added. A panel 100 high
                // and 200 wide ends 35 above Pic1's bottom edge and 20 inside its right edge.
                f.VosSet.form.Top = m.Pic1->Top + m.form.Top + m.Pic1->Height - 1.35f * f.VosSet.form.Height;
                f.VosSet.form.Left = m.Pic1->Left + m.form.Left + m.Pic1->Width - 1.1f * f.VosSet.form.Width;
                f.VosSet.form.Visible = true;
            }
            props_.SetBankState(2);
            f.VosSet.form.Touch();
            break;
        case 4:
            m.form.State = WindowState::Minimised;
            for (Form* form : {&f.Hero.form, &f.Score.form, &f.Talk.form, &f.huifu.form, &f.VosSet.form}) form->Visible = false;
            autoPlay_.EnterAutoPlay(AutoPlay::KeySource::HideButton);
            break;
        case 5:
            ToggleBoard(f.Score.form, f.Hero.form, [&] {
                // An unsettled hand is already in the count but has no final record: at 5 played,
                // this loads 4.
                records_.LoadHandRecord(hand_.HandUnsettled ? hand_.HandsPlayed - 1
                                                            : hand_.HandsPlayed);
            });
            break;
        case 6:
            ToggleBoard(f.Hero.form, f.Score.form, [&] { records_.ScrollHistoryToEnd(); });
            break;
        case 7:
            ToggleRulesPage();
            break;
        case 8:
            props_.SetBankState(2);
            ToggleExitDialog();
            break;
        default:
            break;  // 0 and 1 belong to the chat line
    }
}

void TableButtons::ToggleRulesPage() {
    MainFormView& m = forms_.Main;
    if (m.RulesPage->Visible) {
        m.RulesPage->Visible = false;
        m.form.Touch();
        return;
    }
    // The rules the server plays, shipped with the table: an operator's address on the web is
    // a page the table can neither vouch for nor count on being there. The panel shows the page
    // once it has loaded.
    web_.Navigate(WebPanels::kRules, WebPanels::FileUrl(rt_.ports().host.Folders().RulesPage));
}

void TableButtons::ToggleExitDialog() {
    Forms& f = forms_;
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
    bool warn = loop_.HandInProgress && !settings_.SpectatorMode;
    // Between hands the warning depends on an unfinished round: 3 hands played warns, 0 does not.
    // A negative count is reset to 0 in the shared state.
    if (!warn) {
        if (hand_.HandsPlayed < 0) hand_.HandsPlayed = 0;
        warn = !seating_.RoundComplete && hand_.HandsPlayed > 0;
    }
    // Set on every opening, so a warning from an earlier one cannot linger.
    f.Exit.Label2->Visible = warn;
    dialog.Loaded = dialog.Visible = true;
    dialog.Touch();
}

}  // namespace tg
