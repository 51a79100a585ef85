/*
 * Builds the table client's windows. Each view's constructor adds named controls to its own Form,
 * keeps pointers to them in the view's fields, and sets their starting text, size, colours and
 * visibility. The smaller windows place their controls here with Move, while the main window
 * mostly leaves positions to a layout step and sets only looks and what starts hidden. The timers
 * are constructed with an interval but stay stopped, and no click is wired here, so the views hold
 * state and the behaviour is attached by their users. After construction, ShowCountdown updates
 * the main window's countdown plate, and Forms::All lists the windows for code that must treat
 * them alike.
 */
#include "ui/forms.h"

#include "ui/pictures.h"

namespace tg {

// The five timers get their intervals here and start only when something enables them. TimerProp's
// interval of 0 means that even SetEnabled(true) leaves it stopped until SetInterval gives it a
// positive one. The order of the body matters near its end: the Stretch loop visits the controls
// added so far, so an Image added after it would not be stretched to its place.
MainFormView::MainFormView(EventPump& pump)
    : TimerBong(pump, "TimerBong", 50),
      TimerKeepAlive(pump, "TimerKeepAlive", 5000),
      TimerShuffle(pump, "TimerShuffle", 300),
      TimerChat(pump, "TimerChat", 800),
      TimerProp(pump, "TimerProp", 0) {
    form.Caption = "jjbxj";
    // The view keeps the address of what Add returns, here and for every control below, so a
    // control must stay where it is in memory for as long as the form lives.
    Pic1 = &form.Add("Pic1", ControlKind::Picture);
    Pic1->BackColor = 0x0E5A32;  // felt, where the background picture does not reach
    Pic2 = &form.Add("Pic2", ControlKind::Picture);
    Pic2->Visible = false;
    Skin = &form.Add("Skin", ControlKind::Picture);
    Skin->Visible = false;

    // Parent of every control added with t as its last argument. Controls added without it, such
    // as the title bar's further down, belong to the form itself and do not move with the table
    // surface.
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
    RulesPage = &form.Add("RulesPage", ControlKind::Web, -1, t);
    RulesPage->Visible = false;
    Bank = &form.Add("Bank", ControlKind::Image, -1, t);
    Bank->ToolTip = "单击打开您的道具仓库";
    ZhiNan = &form.Add("ZhiNan", ControlKind::Image, -1, t);
    ZhiNan->Visible = false;
    // One image for each physical tile: 34 kinds times 4 copies is 136.
    MJ_Image = form.AddArray("MJ_Image", ControlKind::Image, 136, t);
    // A tile shows its picture at whatever size its place on the table gives it.
    for (Control* c : MJ_Image) c->Visible = false, c->Stretch = true;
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
    Chat->MaxLength = 100;
    Chat->FontName = "宋体";
    Chat->FontSize = 15.75f;
    Chi = form.AddArray("Chi", ControlKind::Image, 6, t);
    Gang = form.AddArray("Gang", ControlKind::Image, 5, t);
    SZ_Image = form.AddArray("SZ_Image", ControlKind::Image, 16, t);
    for (int i = 0; i < 2; ++i) {
        Sai_Image[i] = &form.Add("Sai_Image", ControlKind::Image, i, t);
        Sai_Image[i]->Visible = false;
        Sai_Image[i]->Width = Sai_Image[i]->Height = 40;
    }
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
    // Entries 1 and 2 carry the same words, so code that handles these labels has to tell them
    // apart by index, not by caption.
    static const char* const kRuleLabels[] = {"骰子点数加倍", "财富加倍", "财富加倍"};
    for (int i = 0; i < 3; ++i) {
        lbfont[i] = &form.Add("lbfont", ControlKind::Label, i, t);
        lbfont[i]->Caption = kRuleLabels[i];
    }
    LbProp = &form.Add("LbProp", ControlKind::Label, -1, t);
    LbProp->FontSize = 15;
    LbProp->FontBold = true;
    ImgProp = form.AddArray("ImgProp", ControlKind::Image, 15, t);
    // All fifteen start both hidden and disabled, entry 0 included. Code that brings one into use
    // has to set both flags.
    for (Control* c : ImgProp) c->Visible = c->Enabled = false;
    TingBack = &form.Add("TingBack", ControlKind::Label, -1, t);
    TingBack->BackColor = 0x0B3A22;
    TingWord = &form.Add("TingWord", ControlKind::Label, -1, t);
    TingWord->ForeColor = 0xFFFF00;
    TingWord->FontSize = 9;
    // FontSize is the smallest size and FitFontSize the largest the text may grow to when there is
    // room, so this word is drawn at 9 to 10 points and the counts below at 9 to 11.
    TingWord->FitFontSize = 10;
    TingTile = form.AddArray("TingTile", ControlKind::Image, 11, t);
    TingLeft = form.AddArray("TingLeft", ControlKind::Label, 11, t);
    for (Control* c : TingLeft) c->FontSize = 9, c->FitFontSize = 11, c->FontBold = true;
    UnseenBack = &form.Add("UnseenBack", ControlKind::Label, -1, t);
    UnseenBack->BackColor = 0x0B3A22;
    UnseenSuit = form.AddArray("UnseenSuit", ControlKind::Label, 3, t);
    // The order must match the blocks of UnseenCount: entry 0 names counts 0 to 8, entry 1 counts
    // 9 to 17 and entry 2 counts 18 to 26.
    static const char* const kSuitNames[3] = {"万", "筒", "条"};
    for (int i = 0; i < 3; ++i) {
        UnseenSuit[static_cast<std::size_t>(i)]->Caption = kSuitNames[i];
        UnseenSuit[static_cast<std::size_t>(i)]->ForeColor = 0xFFFFFF;
    }
    // Three suits of nine and seven honours make 34. A suited tile sits at suit * 9 + rank - 1, so
    // 5 筒 is 1 * 9 + 4 = 13, and the honours start with 东 at 27.
    UnseenCount = form.AddArray("UnseenCount", ControlKind::Label, 34, t);
    // Alignment 2 centres the text.
    for (Control* c : UnseenCount) c->Alignment = 2;
    for (auto* group : {&TingTile, &TingLeft, &UnseenSuit, &UnseenCount})
        for (Control* c : *group) c->Visible = false;
    TingBack->Visible = TingWord->Visible = UnseenBack->Visible = false;
    // These choices and dice are hidden as whole groups, so code that shows some of them starts
    // from none visible.
    for (auto* group : {&Chi, &Gang, &SZ_Image})
        for (Control* c : *group) c->Visible = false;
    // KeXi is the one part of the wildcard panel not in this list; its visibility is left as Add
    // made it.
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
    // Entry 0 is the button on screen and gets no picture here. Entries 1 to 3 only store its
    // looks, taken from consecutive picture numbers: i = 1 gives TitleClose itself, i = 3 gives
    // TitleClose + 2. All four share one size, so changing the look does not change the button's
    // area.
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
    // Pictures fill the place the layout gives them; only the backgrounds keep their own size.
    for (Control* c : form.Controls())
        if (c->Kind == ControlKind::Image) c->Stretch = true;
    // The button in entry 0 is hidden together with its three stored pictures; only entry 0 is
    // meant to be shown later, the others are read for their Picture.
    for (int i = 0; i < 4; ++i) ImgClose[i]->Visible = ImgMin[i]->Visible = false;

    // What a screen reader calls the controls the user can use. The user's tiles, the seats'
    // heads and the choices of a claim are named as they change (table/accessible_names,
    // table/claim_options); the claim buttons' names come with their keys (table/table_keys).
    Pic1->AccessibleName = "牌桌";
    Chat->AccessibleName = "聊天输入";
    Bank->AccessibleName = "道具仓库";
    imgword1->AccessibleName = "自己的短语";
    imgword2->AccessibleName = "常用短语";
    Lbchat->AccessibleName = "聊天记录";
    // Indexed in step with AnNiu. The naming loop runs to AnNiu's size, so a tenth button needs a
    // tenth name here, or the loop reads past the end of the table.
    static const char* const kButtons[9] = {"发送", "聊天", "继续", "设置", "隐藏", "战绩",
                                            "英雄榜", "规则", "退出"};
    for (std::size_t i = 0; i < AnNiu.size(); ++i) AnNiu[i]->AccessibleName = kButtons[i];
    // Starts at 1, so entry 0 gets no accessible name, and the spoken number equals the index:
    // ImgProp[3] is 宝箱3.
    for (std::size_t i = 1; i < ImgProp.size(); ++i) ImgProp[i]->AccessibleName = "宝箱" + std::to_string(i);
    ImgClose[0]->AccessibleName = "关闭";
    ImgMin[0]->AccessibleName = "最小化";
}

namespace {
// The dialogs' buttons: the first and third pictures of the dialog-button table.
constexpr int kDialogOk = 130;
constexpr int kDialogCancel = 132;
constexpr int kVoiceLanguage = 137;  // 天津话
}

// The window's size is written in twips and scaled by kTwip, while the offsets given to Move are
// plain pixels. The width is split into four equal columns, one for each player.
ScoreView::ScoreView() {
    form.Caption = "战绩板";
    form.Width = 9705 * kTwip;
    form.Height = 7050 * kTwip;
    const float column = form.Width / 4;
    for (int p = 0; p < 4; ++p) {
        Tou[p] = &form.Add("Tou", ControlKind::Image, p);
        Tou[p]->Move(p * column + 10, 10, 70, 62);
        ID[p] = &form.Add("ID", ControlKind::Label, p);
        ID[p]->Move(p * column + 85, 30, column - 90, 20);
    }
    // Entries 0 to 3 are the players' detail lists and 4 to 7 the totals below them. For k = 6, p
    // is 2 and total is true, so it lands in the third column at 360, five pixels under the detail
    // list that ends at 80 + 275 = 355.
    for (int k = 0; k < 8; ++k) {
        State[k] = &form.Add("State", ControlKind::ListBox, k);
        const int p = k % 4;
        const bool total = k >= 4;
        State[k]->Move(p * column + 6, total ? 360 : 80, column - 12, total ? 90 : 275);
        State[k]->FontSize = total ? 12 : 9;
        State[k]->FontBold = true;
        if (total) State[k]->ForeColor = 0xFF0000;
    }
    Image1 = &form.Add("Image1", ControlKind::Image, 1);
    // A 20 pixel button starting 26 from the right edge leaves a margin of 6.
    Image1->Move(form.Width - 26, 4, 20, 20);
    Image1->Picture = pic::TitleClose;
    Image1->AccessibleName = "关闭战绩板";
    form.Opacity = 200;
}

HeroView::HeroView() {
    form.Caption = "英雄榜";
    form.Width = 9825 * kTwip;
    form.Height = 6810 * kTwip;
    form.Opacity = 200;
    Num = &form.Add("Num", ControlKind::ListBox);
    Num->Move(8, 90, 96, 300);
    Num->FontSize = 10.5f;
    Num->FontBold = true;
    // The round-number list ends at 8 + 96 = 104 and the columns start at 110. Taking 112 off the
    // width therefore leaves 2 pixels free at the right edge after the fourth column.
    const float column = (form.Width - 112) / 4;
    for (int p = 0; p < 4; ++p) {
        const float left = 110 + p * column;
        Tou[p] = &form.Add("Tou", ControlKind::Image, p);
        Tou[p]->Move(left, 10, 70, 62);
        ID[p] = &form.Add("ID", ControlKind::Label, p);
        ID[p]->Move(left, 72, column - 6, 16);
        Grade[p] = &form.Add("Grade", ControlKind::ListBox, p);
        Grade[p]->Move(left, 90, column - 6, 300);
        Grade[p]->FontSize = 10.5f;
        Grade[p]->FontBold = true;
        sumScore[p] = &form.Add("sumScore", ControlKind::Label, p);
        sumScore[p]->Move(left, 400, column - 6, 20);
    }
    // This caption and the hint after it never change, so the view keeps no pointer to them.
    Control& total = form.Add("Label", ControlKind::Label, 0);
    total.Caption = "输赢总分：";
    total.Move(8, 400, 96, 20);
    Control& hint = form.Add("Label", ControlKind::Label, 1);
    hint.Caption = "点击查看详细战绩";
    hint.Move(8, 428, 200, 20);
    hint.ForeColor = 0x808080;
    Image1 = &form.Add("Image1", ControlKind::Image, 1);
    Image1->Move(form.Width - 26, 4, 20, 20);
    Image1->Picture = pic::TitleClose;
    Image1->AccessibleName = "关闭英雄榜";
    Num->AccessibleName = "局数";
    // The number keeps the four otherwise identical lists apart for a screen reader.
    for (int p = 0; p < 4; ++p) Grade[p]->AccessibleName = "各局得分" + std::to_string(p + 1);
}

InformationView::InformationView() {
    form.Opacity = 200;
    form.Width = 3300 * kTwip;
    form.Height = 4965 * kTwip;
    // The order fixes what each value label means: Inf[0] takes the nickname, Inf[3] the points,
    // Inf[8] the lost games. Reordering the captions without the code that fills Inf would put
    // values beside the wrong words.
    static const char* const kCaptions[] = {"玩家昵称", "性    别", "所 在 地", "积    分", "信 用 度",
                                            "登录次数", "掉线次数", "胜场次数", "败场次数"};
    for (int i = 0; i < 9; ++i) {
        Control& caption = form.Add("Caption", ControlKind::Label, i);
        caption.Caption = kCaptions[i];
        caption.Move(10, 12 + 34 * i, 56, 20);
        // A value is as large as its text (no size of its own), so a long nickname is not cut;
        // it stands a little higher than its caption, whose characters are smaller, and leaves
        // room for the longest nickname, eight characters of 16 pixels.
        Inf[i] = &form.Add("Inf", ControlKind::Label, i);
        Inf[i]->Move(70, 10 + 34 * i);
        Inf[i]->FontSize = 12;
    }
}

OtherExitView::OtherExitView() {
    form.Width = 300;
    form.Height = 150;
    Label1 = &form.Add("Label1", ControlKind::Label);
    Label1->Move(15, 20, 270, 60);
    imgOK = &form.Add("imgOK", ControlKind::Image);
    // The two buttons span 60 to 130 and 170 to 240, which leaves 60 pixels on either side of the
    // 300 wide window.
    imgOK->Move(60, 100, 70, 30);
    imgOK->Picture = kDialogOk;
    imgCancel = &form.Add("imgCancel", ControlKind::Image);
    imgCancel->Move(170, 100, 70, 30);
    imgCancel->Picture = kDialogCancel;
    imgOK->AccessibleName = "返回大厅";
    imgCancel->AccessibleName = "留下";
    form.Opacity = 200;
    form.Topmost = true;
}

ExitView::ExitView() {
    form.Width = 280;
    form.Height = 140;
    Label1 = &form.Add("Label1", ControlKind::Label);
    Label1->Caption = "您真的要退出吗？";
    Label1->Move(20, 20, 240, 20);
    Label2 = &form.Add("Label2", ControlKind::Label);
    Label2->Caption = "游戏正在进行，逃跑会扣分！";
    Label2->Move(20, 48, 240, 20);
    // Red: colours are written as 0xRRGGBB.
    Label2->ForeColor = 0xFF0000;
    pbCloseMe = &form.Add("pbCloseMe", ControlKind::Image);
    pbCloseMe->Move(50, 90, 65, 30);
    pbCloseMe->Picture = kDialogOk;
    pbCancel = &form.Add("pbCancel", ControlKind::Image);
    pbCancel->Move(160, 90, 65, 30);
    pbCancel->Picture = kDialogCancel;
    pbCloseMe->AccessibleName = "确定退出";
    pbCancel->AccessibleName = "取消";
    form.Opacity = 200;
}

namespace {
// A chat window's frame: its size, and the strip across its top that hides it when clicked.
Control* ChatWindowFrame(Form& form, float heightTwips, const char* strip) {
    // Only the height differs between the callers, so the width is fixed here. The strip's text
    // serves as both its caption and its accessible name. The label is returned for the caller's
    // Label1, through which a click handler can be attached.
    form.Width = 4785 * kTwip;
    form.Height = heightTwips * kTwip;
    form.Opacity = 200;
    Control* label = &form.Add("Label1", ControlKind::Label);
    label->Caption = strip;
    label->Move(0, 0, form.Width, 16);
    label->BackColor = 0x8C2A1E;
    label->ForeColor = 0xFFFFFF;
    label->AccessibleName = strip;
    label->AccessibleDescription = "单击隐藏";
    return label;
}
}  // namespace

VosSetView::VosSetView() {
    form.Caption = "音效设置";
    form.Width = 3315 * kTwip;
    // The extra 2 * 52 makes room for the two hint rows, each 52 pixels high. The same amount is
    // added to the OK and Cancel positions below, so a change in the number of rows has to be made
    // in kRows, kNames and all three places.
    form.Height = 4965 * kTwip + 2 * 52;
    form.Opacity = 200;
    static const char* const kNames[kRows] = {"背景音乐", "短语语音", "游戏音效", "语音方言",
                                              "听牌提示", "剩余牌数"};
    for (int i = 0; i < kRows; ++i) {
        Control& name = form.Add("Image1", ControlKind::Label, i);
        name.Caption = kNames[i];
        name.FontSize = 11;
        name.Move(24, 40 + 52 * i, 80, 24);
        Image1[static_cast<std::size_t>(i)] = &name;
        Control& button = form.Add("Command2", ControlKind::Image, i);
        // The switch stands 20 pixels right of its name, at 24 + 80 + 20 = 124, and 3 lower, so
        // row 0 is at 43 and row 5 at 303.
        button.Move(name.Left + name.Width + 20, name.Top + 3, 65, 30);
        // The hints start off, the sounds on.
        button.Picture = i == 3 ? kVoiceLanguage : i < 3 ? kSwitchOn : kSwitchOff;
        button.HandCursor = true;
        button.AccessibleName = kNames[i];
        // The switch picture shows the action a click would take, so the state is given in words
        // here. Whoever changes the picture must change this description too, or a screen reader
        // goes on telling the old state.
        button.AccessibleDescription = i == 3 ? "天津话" : SwitchWord(i < 3);
        Command2[static_cast<std::size_t>(i)] = &button;
    }
    Command1[0] = &form.Add("Command1", ControlKind::Image, 0);
    Command1[0]->Move(28, 264 + 2 * 52, 65, 30);
    Command1[0]->Picture = kDialogOk;
    Command1[1] = &form.Add("Command1", ControlKind::Image, 1);
    // 1.4 button widths further right: 28 + 91 = 119, which leaves 26 pixels after the OK button's
    // end at 93.
    Command1[1]->Move(28 + 1.4f * 65, 264 + 2 * 52, 65, 30);
    Command1[1]->Picture = kDialogCancel;
    Command1[0]->AccessibleName = "确定";
    Command1[1]->AccessibleName = "取消";
}

TalkView::TalkView() {
    form.Caption = "聊天";
    Label1 = ChatWindowFrame(form, 2715, "聊天记录");
    Text1 = &form.Add("Text1", ControlKind::ListBox);
    // The list starts 2 pixels under the 16 pixel strip, and the height less 22 leaves 4 free at
    // the bottom, the same as at the sides.
    Text1->Move(4, 18, form.Width - 8, form.Height - 22);
    Text1->FontSize = 9;
    Text1->BackColor = 0xFFFFFF;
}

HuifuView::HuifuView() {
    Label1 = ChatWindowFrame(form, 2700, "双击发送");
    List1 = &form.Add("List1", ControlKind::ListBox);
    List2 = &form.Add("List2", ControlKind::ListBox);
    // Both lists get the same rectangle and neither is hidden here, so the code that opens the
    // window has to show the one it wants and hide the other.
    for (Control* list : {List1, List2}) {
        list->Move(4, 18, form.Width - 8, form.Height - 22);
        list->FontSize = 14.25f;
        list->BackColor = 0xFFFFE1;  // light yellow
    }
    List2->ToolTip = "双击后发送你想说的话";
    List1->AccessibleName = "自己的短语";
    List2->AccessibleName = "常用短语";
}

// Position must be 1, 2 or 3, as it selects both the form's name and its picture. The constructor
// must not become explicit: Forms fills its array from braced pairs such as {pump, 1}, which the
// language allows only for a non-explicit one.
SpeakBoxView::SpeakBoxView(EventPump& pump, int position)
    : form("frmSpeakBox" + std::to_string(position)),
      tmrFadeIn(pump, "tmrFadeIn", kFadeTickMs),
      Position(position) {
    form.Caption = "speakbox";
    // Position 1 uses the first bubble picture and position 3 the one two further on.
    form.Picture = pic::SpeakBox + position - 1;
    form.ShapedByPicture = true;
    form.Width = pic::SpeakBoxWidth;
    form.Height = pic::SpeakBoxHeight;
    // Starts fully transparent; the fade has to raise the opacity before the bubble can be seen.
    form.Opacity = 0;
    form.Topmost = true;
    labPhrase = &form.Add("labPhrase", ControlKind::Label);
    labPhrase->Width = pic::SpeakBoxWidth - 40;
    labPhrase->Height = pic::SpeakBoxHeight - 36;
    labPhrase->FontSize = 10.5f;
    // The phrase fills the bubble's body, centred, as large as it fits (10.5 to 18 points).
    labPhrase->FitFontSize = 18.0f;
    labPhrase->Alignment = 2;
    labPhrase->Caption = "  ";
}

// Making this view starts no reconnect run, since both timers stay stopped until they are enabled.
ReconnectView::ReconnectView(EventPump& pump)
    : TimerCount(pump, "TimerCount", 3000), TimerReconnect(pump, "TimerReconnect", 1) {
    form.Caption = "发现网络断开，需要重连吗？";
    form.Width = 300;
    form.Height = 130;
    form.Opacity = 200;
    lbTime = &form.Add("lbTime", ControlKind::Label);
    // Starting text only: the 30 is written out, not worked out from either timer's interval.
    lbTime->Caption = "30 秒后自动重连";
    lbTime->Move(20, 20, 260, 20);
}

// Can be called again for every new second, as each call sets the text, the colour and the
// visibility anew. It has no counterpart here that hides the plate.
void MainFormView::ShowCountdown(int seconds) {
    Number->Caption = std::to_string(seconds);
    // Set on every call, so a colour given to the number in the meantime does not outlast the next
    // countdown.
    Number->ForeColor = 0x00C000;
    Number->Visible = Time_Img->Visible = true;
    // The plate is brought to the front first and the number after it. The other way round the
    // plate would cover its own number.
    form.ZOrder(*Time_Img, 0);
    form.ZOrder(*Number, 0);
    // Called last, when the plate already shows the new number. The check is needed because
    // calling an empty std::function throws.
    if (OnCountdownShown) OnCountdownShown(seconds);
}

// Returns thirteen windows, the ten single ones and the three bubbles, in a fresh vector on each
// call. The pointers lead into this object, so they are good only while it lives. The list is kept
// by hand: a window added to Forms must be added here too, or code that walks the list will miss
// it.
std::vector<Form*> Forms::All() {
    return {&Main.form,  &Exit.form, &OtherExit.form,   &Reconnecting.form, &Score.form,
            &Hero.form,  &Information.form, &VosSet.form, &Talk.form, &huifu.form,
            &SpeakBox[0].form, &SpeakBox[1].form, &SpeakBox[2].form};
}

}  // namespace tg
