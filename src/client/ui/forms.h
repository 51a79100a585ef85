#pragma once
// The table's windows and their named controls. Most controls of the main window lie on the
// table surface Pic1 and count their pixels from its corner; the title-bar controls of the
// framed window lie on the form itself.

#include <array>
#include <vector>

#include "ui/form_model.h"
#include "ui/form_timer.h"

namespace tg {

struct MainFormView {
    explicit MainFormView(EventPump& pump);

    // The countdown plate with its number in green, shown on top of the table.
    void ShowCountdown(int seconds);

    Form form{"MainForm"};

    // On the form.
    Control* Pic1;  // the table surface
    Control* Pic2;  // holds the small background picture
    Control* Skin;  // holds the window-frame picture
    Control* ImgIcon;
    std::array<Control*, 4> ImgClose;  // 0 the button, 1..3 normal, hover, pressed pictures
    std::array<Control*, 4> ImgMin;
    Control* LbMove;
    Control* lcaption;

    // On the table surface.
    Control* Host;
    Control* Zhuang;
    Control* Time_Img;
    Control* Number;
    std::array<Control*, 2> Sysmsg;
    Control* Location;
    Control* LblShuffle;
    Control* ImgShuffle;
    Control* WebBrowser1;
    Control* WebBrowser2;
    Control* Bank;
    Control* ZhiNan;
    Control* Words;
    Control* Chat;  // the chat input line
    std::vector<Control*> AnNiu;      // 9 table buttons
    std::vector<Control*> MJ_Image;   // 136 tiles
    std::vector<Control*> Operation;  // 5 action buttons
    std::vector<Control*> operZ;      // 3 banker-pulling choices
    std::vector<Control*> Speak;      // 6 bubbles and announcements
    std::vector<Control*> OK;         // 4 ready marks
    std::vector<Control*> Tou;        // 4 head pictures
    std::vector<Control*> Nid;        // 4 nicknames
    std::vector<Control*> Cash;       // 4 coin labels
    std::vector<Control*> Level;      // 4 level titles
    std::vector<Control*> Chi;        // 6 chow choice pictures
    std::vector<Control*> Gang;       // 5 kong choice pictures
    std::vector<Control*> SZ_Image;   // 16 dice pictures
    std::array<Control*, 2> Sai_Image;  // the two dice rolling on the table
    // The wildcard panel.
    Control* KeXi;
    Control* KXP_Image;
    std::array<Control*, 2> KX_Image;
    Control* imgGua;
    // The location strip.
    Control* imgword1;
    Control* imgword2;
    Control* imgLocation;
    Control* Lbchat;
    Control* Bird;
    // Stake indicators.
    Control* imgBeishu;
    Control* lblDifen;
    Control* Imgwealth;
    Control* lbwealth;
    std::array<Control*, 2> imgsezi;
    std::array<Control*, 3> lbfont;
    Control* LbProp;

    FormTimer TimerBong;
    FormTimer TimerKeepAlive;
    FormTimer TimerShuffle;
};

struct ScoreView {
    ScoreView();
    Form form{"Score"};
    std::array<Control*, 8> State;  // 0..3 details, 4..7 totals
    std::array<Control*, 4> Tou;
    std::array<Control*, 4> ID;
    Control* Image1;
};

struct HeroView {
    HeroView();
    Form form{"Hero"};
    Control* Num;
    std::array<Control*, 4> Grade;
    std::array<Control*, 4> ID;
    std::array<Control*, 4> Tou;
    std::array<Control*, 4> sumScore;
    Control* Image1;
};

struct InformationView {
    InformationView();
    Form form{"Information"};
    std::array<Control*, 9> Inf;
};

struct OtherExitView {
    OtherExitView();
    Form form{"frmOtherExit"};
    Control* Label1;
    Control* imgOK;
    Control* imgCancel;
};

struct ExitView {
    ExitView();
    Form form{"frmExit"};
    Control* Label1;
    Control* Label2;
    Control* pbCloseMe;
    Control* pbCancel;
};

// The reconnect window: loaded hidden when the line drops, it owns the two timers of the
// reconnect run and keeps its countdown label current. The table never shows it: a run starts
// at once, and the table's message line says what is happening.
struct ReconnectView {
    explicit ReconnectView(EventPump& pump);
    Form form{"frmReconnect"};
    Control* lbTime;
    FormTimer TimerCount;      // every 3 s: one attempt
    FormTimer TimerReconnect;  // the countdown before the first attempt
};

// Every window of the table client.
struct Forms {
    explicit Forms(EventPump& pump) : Main(pump), Reconnecting(pump) {}

    MainFormView Main;
    ExitView Exit;
    OtherExitView OtherExit;
    ReconnectView Reconnecting;
    ScoreView Score;
    HeroView Hero;
    InformationView Information;
    Form VosSet{"VosSet"};
    Form Talk{"Talk"};
    Form huifu{"huifu"};

    std::vector<Form*> All();
};

}  // namespace tg
