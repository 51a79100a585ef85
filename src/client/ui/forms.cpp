#include "ui/forms.h"

namespace tg {

MainFormView::MainFormView(EventPump& pump)
    : TimerBong(pump, "TimerBong", 50),
      TimerKeepAlive(pump, "TimerKeepAlive", 5000),
      TimerShuffle(pump, "TimerShuffle", 300) {
    form.Caption = "jjbxj";
    Pic1 = &form.Add("Pic1", ControlKind::Picture);
    Pic2 = &form.Add("Pic2", ControlKind::Picture);
    Pic2->Visible = false;
    Skin = &form.Add("Skin", ControlKind::Picture);
    Skin->Visible = false;

    Control* t = Pic1;
    Host = &form.Add("Host", ControlKind::Image, -1, t);
    Zhuang = &form.Add("Zhuang", ControlKind::Label, -1, t);
    Time_Img = &form.Add("Time_Img", ControlKind::Image, -1, t);
    Time_Img->Visible = false;
    Number = &form.Add("Number", ControlKind::Label, -1, t);
    Number->Visible = false;
    Number->ForeColor = 0x00C000;
    Number->FontSize = 14;
    Number->FontBold = true;
    for (int i = 0; i < 2; ++i) {
        Sysmsg[i] = &form.Add("Sysmsg", ControlKind::ListBox, i, t);
        Sysmsg[i]->FontSize = 9;
    }
    Location = &form.Add("Location", ControlKind::Label, -1, t);
    Location->FontSize = 12;
    LblShuffle = &form.Add("LblShuffle", ControlKind::Label, -1, t);
    LblShuffle->Visible = false;
    ImgShuffle = &form.Add("ImgShuffle", ControlKind::Image, -1, t);
    ImgShuffle->Visible = false;
    WebBrowser1 = &form.Add("WebBrowser1", ControlKind::Web, -1, t);
    WebBrowser1->Visible = false;
    WebBrowser2 = &form.Add("WebBrowser2", ControlKind::Web, -1, t);
    WebBrowser2->Visible = false;
    Bank = &form.Add("Bank", ControlKind::Image, -1, t);
    ZhiNan = &form.Add("ZhiNan", ControlKind::Image, -1, t);
    ZhiNan->Visible = false;
    MJ_Image = form.AddArray("MJ_Image", ControlKind::Image, 136, t);
    for (Control* c : MJ_Image) c->Visible = false;
    Operation = form.AddArray("Operation", ControlKind::Image, 5, t);
    operZ = form.AddArray("operZ", ControlKind::Image, 3, t);
    Speak = form.AddArray("Speak", ControlKind::Image, 6, t);
    Words = &form.Add("Words", ControlKind::Image, -1, t);
    OK = form.AddArray("OK", ControlKind::Image, 4, t);
    for (auto* group : {&Operation, &operZ, &Speak, &OK})
        for (Control* c : *group) c->Visible = false;
    Words->Visible = false;
    Tou = form.AddArray("Tou", ControlKind::Image, 4, t);
    Nid = form.AddArray("Nid", ControlKind::Label, 4, t);
    Cash = form.AddArray("Cash", ControlKind::Label, 4, t);
    Level = form.AddArray("Level", ControlKind::Label, 4, t);
    Chat = &form.Add("Chat", ControlKind::TextBox, -1, t);
    AnNiu = form.AddArray("AnNiu", ControlKind::Image, 9, t);
    for (Control* c : AnNiu) c->HandCursor = true;

    // The title bar of the framed window; hidden until the frame is painted.
    ImgIcon = &form.Add("ImgIcon", ControlKind::Image);
    LbMove = &form.Add("LbMove", ControlKind::Label);
    lcaption = &form.Add("lcaption", ControlKind::Label);
    lcaption->Caption = "金鸡报晓局";
    for (int i = 0; i < 4; ++i) {
        ImgClose[i] = &form.Add("ImgClose", ControlKind::Image, i);
        ImgMin[i] = &form.Add("ImgMin", ControlKind::Image, i);
    }
    for (Control* c : {ImgIcon, LbMove, lcaption}) c->Visible = false;
    for (int i = 0; i < 4; ++i) ImgClose[i]->Visible = ImgMin[i]->Visible = false;
}

std::vector<Form*> Forms::All() {
    return {&Main.form, &frmExit, &frmOtherExit, &frmReconnect, &Score,
            &Hero,      &Information, &VosSet, &Talk, &huifu};
}

}  // namespace tg
