/*
 * Swaps control pictures as the pointer comes and goes. HoverState remembers what is lit, so
 * repeated moves over the same button, option or phrase return early, and the matching restore
 * both puts the normal picture back and clears the flag. Until that restore has run, controls that
 * share a flag, such as the pull options or the two title buttons, cannot light up in turn.
 * Changed forms are marked with Touch.
 */
#include "ui/hover.h"

#include "state/hand_state.h"
#include "state/hover_state.h"
#include "state/seating_state.h"
#include "ui/forms.h"
#include "ui/pictures.h"

namespace tg {

void HoverFeedback::OverPullOption(int index) {
    if (hoverState_.PullHover != 0 || index < 0 || index > 2) return;
    // Holds index + 1 so that 0 can mean no option is lit.
    hoverState_.PullHover = static_cast<int16_t>(index + 1);
    const auto& ids = pictures_.PullPictureIds;
    Control& option = *forms_.Main.operZ[static_cast<std::size_t>(index)];
    if (index == 0) {
        if (hand_.PullOffers == 1) option.Picture = ids[4];
        if (hand_.PullOffers == 2) option.Picture = ids[5];
    } else {
        // Hover pictures sit four places after the normal ones: option 1 takes ids[6] here and
        // ids[2] on restore.
        option.Picture = ids[static_cast<std::size_t>(index + 5)];
    }
    forms_.Main.form.Touch();
}

void HoverFeedback::RestorePullOption() {
    if (hoverState_.PullHover == 0) return;
    const int index = hoverState_.PullHover - 1;
    const auto& ids = pictures_.PullPictureIds;
    Control& option = *forms_.Main.operZ[static_cast<std::size_t>(index)];
    if (index == 0) {
        // PullOffers is read afresh, so option 0 gets the picture for the present count even if
        // that changed while it was lit.
        if (hand_.PullOffers == 1) option.Picture = ids[0];
        if (hand_.PullOffers == 2) option.Picture = ids[1];
    } else {
        option.Picture = ids[static_cast<std::size_t>(index + 1)];
    }
    hoverState_.PullHover = 0;
    forms_.Main.form.Touch();
}

void HoverFeedback::OverBank() {
    if (hoverState_.BankHover) return;
    forms_.Main.Bank->Picture = pic::BankHover;
    hoverState_.BankHover = -1;
    forms_.Main.form.Touch();
}

void HoverFeedback::RestoreBank() {
    if (!hoverState_.BankHover) return;
    forms_.Main.Bank->Picture = pic::Bank;
    hoverState_.BankHover = 0;
    forms_.Main.form.Touch();
}

void HoverFeedback::OverWord(int which) {
    // Any value other than 1 selects the second phrase.
    int16_t& flag = which == 1 ? hoverState_.Word1Hover : hoverState_.Word2Hover;
    if (flag) return;
    Control& word = which == 1 ? *forms_.Main.imgword1 : *forms_.Main.imgword2;
    // The hover picture's number directly follows the normal one.
    word.Picture = (which == 1 ? pic::Word1 : pic::Word2) + 1;
    flag = -1;
    forms_.Main.form.Touch();
}

void HoverFeedback::OverLocationStrip() {
    MainFormView& m = forms_.Main;
    RestoreBank();
    if (hoverState_.Word1Hover) m.imgword1->Picture = pic::Word1, hoverState_.Word1Hover = 0;
    if (hoverState_.Word2Hover) m.imgword2->Picture = pic::Word2, hoverState_.Word2Hover = 0;
    m.form.Touch();
}

void HoverFeedback::OverTitleButton(int which) {
    // This flag runs opposite to BankHover: -1 means nothing is lit, 0 means a button is.
    if (hoverState_.TitleHover != -1) return;
    MainFormView& m = forms_.Main;
    Control& button = which == 0 ? *m.ImgClose[0] : *m.ImgMin[0];
    button.Picture = (which == 0 ? m.ImgClose : m.ImgMin)[2]->Picture;
    hoverState_.TitleHover = 0;
    m.form.Touch();
}

void HoverFeedback::PressTitleButton(int which) {
    MainFormView& m = forms_.Main;
    const auto& pictures = which == 0 ? m.ImgClose : m.ImgMin;
    // Entry 0 borrows the picture of a holder entry; TitleHover stays as it was, so a later
    // restore still works.
    pictures[0]->Picture = pictures[3]->Picture;
    m.form.Touch();
}

void HoverFeedback::ReleaseTitleButton(int which) {
    MainFormView& m = forms_.Main;
    const auto& pictures = which == 0 ? m.ImgClose : m.ImgMin;
    pictures[0]->Picture = pictures[2]->Picture;
    m.form.Touch();
}

void HoverFeedback::StartWindowDrag() {
    for (Form* window : {&forms_.Talk.form, &forms_.huifu.form}) {
        window->Visible = false;
        window->Touch();
    }
    forms_.Main.form.BeginWindowMove();
}

void HoverFeedback::RestoreWords() {
    MainFormView& m = forms_.Main;
    // Resets without looking at the flags, unlike OverLocationStrip.
    m.imgword1->Picture = pic::Word1;
    m.imgword2->Picture = pic::Word2;
    hoverState_.Word1Hover = hoverState_.Word2Hover = 0;
    m.form.Touch();
}

void HoverFeedback::RestoreTitleButtons() {
    if (hoverState_.TitleHover != 0) return;
    MainFormView& m = forms_.Main;
    // TitleHover does not tell which button was lit, so both go back.
    m.ImgClose[0]->Picture = m.ImgClose[1]->Picture;
    m.ImgMin[0]->Picture = m.ImgMin[1]->Picture;
    hoverState_.TitleHover = -1;
    m.form.Touch();
}

void HoverFeedback::HideInformationCard() {
    Form& card = forms_.Information.form;
    if (!card.Visible) return;
    card.Visible = false;
    card.Touch();
}

void HoverFeedback::RefreshStakeTips() {
    MainFormView& m = forms_.Main;
    // Tips copy the captions as they stand, so call this after a caption changes; with lblDifen at
    // "4" its tip ends in ×4.
    if (seating_.WealthMultiplier != 0)
        m.Imgwealth->ToolTip = m.lbwealth->ToolTip = "财富加倍 ×" + m.lbwealth->Caption;
    if (m.imgBeishu->Visible)
        m.imgBeishu->ToolTip = m.lblDifen->ToolTip = "骰子加倍 ×" + m.lblDifen->Caption;
}

}  // namespace tg
