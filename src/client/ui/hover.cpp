#include "ui/hover.h"

#include "app/records.h"
#include "ui/forms.h"

namespace tg {

void HoverFeedback::OverPullOption(int index) {
    ClientRecords& r = core_.R;
    if (r.PullHover != 0 || index < 0 || index > 2) return;
    r.PullHover = static_cast<int16_t>(index + 1);
    const auto& ids = r.Pictures.PullPictureIds;
    Control& option = *core_.F.Main.operZ[static_cast<std::size_t>(index)];
    if (index == 0) {
        if (r.Hand.PullOffers == 1) option.Picture = ids[4];
        if (r.Hand.PullOffers == 2) option.Picture = ids[5];
    } else {
        option.Picture = ids[static_cast<std::size_t>(index + 5)];
    }
    core_.F.Main.form.Touch();
}

void HoverFeedback::RestorePullOption() {
    ClientRecords& r = core_.R;
    if (r.PullHover == 0) return;
    const int index = r.PullHover - 1;
    const auto& ids = r.Pictures.PullPictureIds;
    Control& option = *core_.F.Main.operZ[static_cast<std::size_t>(index)];
    if (index == 0) {
        if (r.Hand.PullOffers == 1) option.Picture = ids[0];
        if (r.Hand.PullOffers == 2) option.Picture = ids[1];
    } else {
        option.Picture = ids[static_cast<std::size_t>(index + 1)];
    }
    r.PullHover = 0;
    core_.F.Main.form.Touch();
}

void HoverFeedback::OverBank() {
    ClientRecords& r = core_.R;
    if (r.BankHover) return;
    core_.F.Main.Bank->Picture = pic::BankHover;
    r.BankHover = -1;
    core_.F.Main.form.Touch();
}

void HoverFeedback::RestoreBank() {
    ClientRecords& r = core_.R;
    if (!r.BankHover) return;
    core_.F.Main.Bank->Picture = pic::Bank;
    r.BankHover = 0;
    core_.F.Main.form.Touch();
}

void HoverFeedback::OverWord(int which) {
    ClientRecords& r = core_.R;
    int16_t& flag = which == 1 ? r.Word1Hover : r.Word2Hover;
    if (flag) return;
    Control& word = which == 1 ? *core_.F.Main.imgword1 : *core_.F.Main.imgword2;
    word.Picture = (which == 1 ? pic::Word1 : pic::Word2) + 1;
    flag = -1;
    core_.F.Main.form.Touch();
}

void HoverFeedback::OverLocationStrip() {
    ClientRecords& r = core_.R;
    MainFormView& m = core_.F.Main;
    RestoreBank();
    if (r.Word1Hover) m.imgword1->Picture = pic::Word1, r.Word1Hover = 0;
    if (r.Word2Hover) m.imgword2->Picture = pic::Word2, r.Word2Hover = 0;
    m.form.Touch();
}

void HoverFeedback::OverTitleButton(int which) {
    ClientRecords& r = core_.R;
    if (r.TitleHover != -1) return;
    MainFormView& m = core_.F.Main;
    Control& button = which == 0 ? *m.ImgClose[0] : *m.ImgMin[0];
    button.Picture = (which == 0 ? m.ImgClose : m.ImgMin)[2]->Picture;
    r.TitleHover = 0;
    m.form.Touch();
}

void HoverFeedback::RestoreTitleButtons() {
    ClientRecords& r = core_.R;
    if (r.TitleHover != 0) return;
    MainFormView& m = core_.F.Main;
    m.ImgClose[0]->Picture = m.ImgClose[1]->Picture;
    m.ImgMin[0]->Picture = m.ImgMin[1]->Picture;
    r.TitleHover = -1;
    m.form.Touch();
}

void HoverFeedback::HideInformationCard() {
    Form& card = core_.F.Information.form;
    if (!card.Visible) return;
    card.Visible = false;
    card.Touch();
}

void HoverFeedback::RefreshStakeTips() {
    MainFormView& m = core_.F.Main;
    if (core_.R.Seating.WealthMultiplier != 0)
        m.Imgwealth->ToolTip = m.lbwealth->ToolTip = "财富加倍 ×" + m.lbwealth->Caption;
    if (m.imgBeishu->Visible)
        m.imgBeishu->ToolTip = m.lblDifen->ToolTip = "骰子加倍 ×" + m.lblDifen->Caption;
}

}  // namespace tg
