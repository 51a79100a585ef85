#include "ui/forms.h"

#include "ui/pictures.h"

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
    Chi = form.AddArray("Chi", ControlKind::Image, 6, t);
    Gang = form.AddArray("Gang", ControlKind::Image, 5, t);
    SZ_Image = form.AddArray("SZ_Image", ControlKind::Image, 16, t);
    KeXi = &form.Add("KeXi", ControlKind::Image, -1, t);
    KXP_Image = &form.Add("KXP_Image", ControlKind::Image, -1, t);
    for (int i = 0; i < 2; ++i) KX_Image[i] = &form.Add("KX_Image", ControlKind::Image, i, t);
    imgGua = &form.Add("imgGua", ControlKind::Image, -1, t);
    imgLocation = &form.Add("imgLocation", ControlKind::Image, -1, t);
    imgword1 = &form.Add("imgword1", ControlKind::Image, -1, t);
    imgword2 = &form.Add("imgword2", ControlKind::Image, -1, t);
    Lbchat = &form.Add("Lbchat", ControlKind::Label, -1, t);
    Bird = &form.Add("Bird", ControlKind::Image, -1, t);
    imgBeishu = &form.Add("imgBeishu", ControlKind::Image, -1, t);
    lblDifen = &form.Add("lblDifen", ControlKind::Label, -1, t);
    Imgwealth = &form.Add("Imgwealth", ControlKind::Image, -1, t);
    lbwealth = &form.Add("lbwealth", ControlKind::Label, -1, t);
    for (int i = 0; i < 2; ++i) imgsezi[i] = &form.Add("imgsezi", ControlKind::Image, i, t);
    static const char* const kRuleLabels[] = {"骰子点数加倍", "财富加倍", "财富加倍"};
    for (int i = 0; i < 3; ++i) {
        lbfont[i] = &form.Add("lbfont", ControlKind::Label, i, t);
        lbfont[i]->Caption = kRuleLabels[i];
    }
    LbProp = &form.Add("LbProp", ControlKind::Label, -1, t);
    for (auto* group : {&Chi, &Gang, &SZ_Image})
        for (Control* c : *group) c->Visible = false;
    for (Control* c : {KXP_Image, KX_Image[0], KX_Image[1], imgGua, imgBeishu, lblDifen, Imgwealth,
                       lbwealth, imgsezi[0], imgsezi[1], lbfont[0], lbfont[1], lbfont[2], LbProp})
        c->Visible = false;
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
        ImgClose[i]->Width = ImgClose[i]->Height = ImgMin[i]->Width = ImgMin[i]->Height = 20;
        if (i > 0) {
            ImgClose[i]->Picture = pic::TitleClose + i - 1;
            ImgMin[i]->Picture = pic::TitleMin + i - 1;
        }
    }
    for (Control* c : {ImgIcon, LbMove, lcaption}) c->Visible = false;
    for (int i = 0; i < 4; ++i) ImgClose[i]->Visible = ImgMin[i]->Visible = false;
}

std::vector<Form*> Forms::All() {
    return {&Main.form, &frmExit, &frmOtherExit, &frmReconnect, &Score,
            &Hero,      &Information, &VosSet, &Talk, &huifu};
}

}  // namespace tg
