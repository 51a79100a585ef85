#pragma once
// The table's windows and their named controls. Most controls of the main window lie on the
// table surface Pic1 and count their pixels from its corner; the title-bar controls of the
// framed window lie on the form itself.

#include <array>
#include <functional>
#include <vector>

#include "ui/form_model.h"
#include "ui/form_timer.h"

namespace tg {

struct MainFormView {
    explicit MainFormView(EventPump& pump);

    // The countdown plate with its number in green, shown on top of the table.
    void ShowCountdown(int seconds);
    // Told the seconds whenever ShowCountdown shows them, so that a record can keep what the
    // plate shows (wired by the client).
    std::function<void(int seconds)> OnCountdownShown;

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
    // The rules page shipped with the table, shown over it by the rules button.
    Control* RulesPage;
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
    // The props chests and prizes: 0 always there, 1..14 in use while the props plug-in runs.
    std::vector<Control*> ImgProp;
    // The waiting-tile strip below the user's row: its plate, its word, and a tile picture with
    // the count of that kind still unseen in each place. Hidden unless switched on.
    Control* TingBack;
    Control* TingWord;
    std::vector<Control*> TingTile;  // 11 places
    std::vector<Control*> TingLeft;  // 11 counts
    // The unseen-tile panel at the top left: its plate, the suits' names (万 筒 条) and the
    // count of every kind (rules' order: 万, 筒, 条 1..9, then 东 南 西 北 中 发 白).
    Control* UnseenBack;
    std::vector<Control*> UnseenSuit;   // 3
    std::vector<Control*> UnseenCount;  // 34

    FormTimer TimerBong;
    FormTimer TimerKeepAlive;
    FormTimer TimerShuffle;
    FormTimer TimerChat;  // reopens the chat line's Enter 800 ms after a line went out
    FormTimer TimerProp;  // the props label's hide and the prize count; its interval varies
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

// The table's settings: three sound switches (the background loop, the phrase voices, every
// other sound), the voice language and the two hint switches (the waiting tiles, the unseen
// tiles), with OK and Cancel.
struct VosSetView {
    // A switch shows 关闭 while its setting is on (a click turns it off), 开启 while it is off.
    static constexpr int kSwitchOn = 134, kSwitchOff = 135;
    // What a screen reader says of a switch's state (its accessible description).
    static const char* SwitchWord(bool on) { return on ? "已开启" : "已关闭"; }

    VosSetView();
    Form form{"VosSet"};
    // Rows 0..3 are the sounds' (3 the voice language), 4 and 5 the hints'.
    static constexpr int kRows = 6;
    std::array<Control*, kRows> Image1;    // the switches' names
    std::array<Control*, kRows> Command2;  // the switches
    std::array<Control*, 2> Command1;  // OK, Cancel
};

// The chat history: the lines said at the table, word-wrapped.
struct TalkView {
    TalkView();
    Form form{"Talk"};
    Control* Label1;  // the strip across the top; a click hides the window
    Control* Text1;   // the history list
};

// The quick-phrase window: the user's own phrases and the built-in ones, in the same place.
struct HuifuView {
    HuifuView();
    Form form{"huifu"};
    Control* Label1;
    Control* List1;  // the phrases of chat.txt
    Control* List2;  // the built-in phrases
};

// A speech bubble beside one player's place: a shaped, fading window with the phrase inside.
struct SpeakBoxView {
    // The fade timer's step. The bubble's timings count in steps of a timer that in practice
    // ticks about 60 times a second.
    static constexpr int kFadeTickMs = 16;

    SpeakBoxView(EventPump& pump, int position);
    Form form;
    Control* labPhrase;
    FormTimer tmrFadeIn;
    int Position;
    // The fade: the counter climbs by FadeIn to Perc, stays ShowTime more, then Perc falls by
    // FadeOut to nothing.
    int16_t Counter = 0, Perc = 0, FadeIn = 0, FadeOut = 0, ShowTime = 0;
};

// Every window of the table client.
struct Forms {
    explicit Forms(EventPump& pump)
        : Main(pump), Reconnecting(pump), SpeakBox{{{pump, 1}, {pump, 2}, {pump, 3}}} {}

    MainFormView Main;
    ExitView Exit;
    OtherExitView OtherExit;
    ReconnectView Reconnecting;
    ScoreView Score;
    HeroView Hero;
    InformationView Information;
    VosSetView VosSet;
    TalkView Talk;
    HuifuView huifu;
    // The bubbles of positions 1, 2 and 3 (entry p - 1).
    std::array<SpeakBoxView, 3> SpeakBox;

    std::vector<Form*> All();
};

}  // namespace tg
