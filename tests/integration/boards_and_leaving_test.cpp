// The history board's rows, the record board's colours and F1, every way of leaving the table,
// the title bar, and three results of a hand's bookkeeping: the wealth line of the panel, a
// settlement run cut short, and the count of other users after a table ran out of coins.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "bounded.h"
#include "fakes.h"
#include "settlement/records.h"
#include "table/general.h"
#include "ui/ini_file.h"
#include "ui/pictures.h"
#include "wire/cp936.h"

namespace tg::test {
namespace {

// Drives a client seated at a faked table and checks what its boards and windows show. Server
// packets go in through the rig, user actions through OnInput and lobby messages through
// OnLobbyMessage; results are read from the controls and the client's state. The fixture starts
// each of its tests with a hand begun, while the coins and leaving tests build their own rigs
// because they need another starting point. Position 0 is the user, and this table turns a
// position into its seat mask, so position 1 is mask 8 and position 3 is mask 2.
constexpr uint8_t kMaskAt[4] = {1, 8, 4, 2};
// Turns an int loop counter into an index without a sign-conversion warning.
std::size_t At(int i) { return static_cast<std::size_t>(i); }

class BoardTest : public ::testing::Test {
protected:
    // The order matters: the table is seated, its state cleared, and only then is a hand started.
    // That start counts as hand 1, so a test that feeds another HandStart is playing hand 2.
    void SetUp() override {
        rig.SeatTable(0);
        c().general.ResetTableState(false);
        rig.Feed(wire::msg::HandStart(kMaskAt[0], {1, 1, 1, 1}, false), 3000);
    }
    Client& c() { return *rig.client; }
    HeroView& hero() { return c().F.Hero; }
    ScoreView& score() { return c().F.Score; }

    // The defaults describe an event that hit no list row and carries no key. The left button is
    // always set, so a test of another button has to build its own event.
    void Send(Form& form, Control* target, InputEvent::Type kind, int row = -1, int key = 0) {
        InputEvent e;
        e.Kind = kind;
        e.OnForm = &form;
        e.Target = target;
        e.ListRow = row;
        e.KeyCode = key;
        e.Buttons = InputEvent::Left;
        c().OnInput(e);
    }
    // Three hands on file, each with its own first line, and their rows on the history board.
    void FileThreeHands() {
        // SaveHandRecord files what the score lists hold at that moment, so they are refilled
        // before each save. Row n - 1 of the history board then belongs to hand n: row 2 shows "3"
        // and grades of 30.
        for (int n = 1; n <= 3; ++n) {
            for (Control* list : score().State) list->Clear();
            score().State[0]->AddItem("hand " + std::to_string(n));
            score().State[4]->AddItem("total " + std::to_string(n));
            c().records.SaveHandRecord(n);
            hero().Num->AddItem(std::to_string(n));
            for (Control* g : hero().Grade) g->AddItem(std::to_string(10 * n));
        }
        // Emptied so that text seen later can only have come from the file.
        for (Control* list : score().State) list->Clear();
        score().form.Visible = false;
    }
    static wire::PacketBytes Tally(int pos, int32_t round) {
        return wire::msg::SeatTally(kMaskAt[pos], {round, round, false, false});
    }
    // The units follow the sign of the coins: a gain carries 3, anything else, zero included,
    // carries -1. The title is converted because text travels in code page 936, not in UTF-8.
    static wire::PacketBytes Record(int pos, int64_t coins) {
        wire::msg::RecordFields f;
        f.CoinsChange = coins;
        f.WinUnits = coins > 0 ? 3 : -1;
        f.BaseStake = 1;
        f.LevelTitle = wire::Utf8ToCp936("雀圣");
        return wire::msg::SettlementRecord(kMaskAt[pos], f);
    }

    Rig rig;
};

// A click or double click on any of the five lists loads that row's hand and moves the other four
// lists along. For the second case, row 2 of Num with top row 1, the board must read "hand 3" and
// "total 3", and all five lists must end with ListIndex 2 and TopIndex 1.
TEST_F(BoardTest, EveryHistoryRowShowsItsOwnHand) {
    FileThreeHands();
    struct Case {
        Control* list;
        InputEvent::Type kind;
        int row;
        int top;  // the clicked list's top row, which the others take over
    };
    const Case cases[] = {
        {hero().Num, InputEvent::Type::Click, 0, 0},
        {hero().Num, InputEvent::Type::DblClick, 2, 1},
        {hero().Grade[0], InputEvent::Type::Click, 1, 1},
        {hero().Grade[2], InputEvent::Type::DblClick, 2, 2},
        {hero().Grade[3], InputEvent::Type::Click, 2, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.list->Key() + " row " + std::to_string(k.row));
        // Undo the previous case first. A board still visible, or lists already scrolled alike,
        // would let a click that does nothing pass.
        score().form.Visible = false;
        score().State[0]->Clear();
        for (Control* g : hero().Grade) g->TopIndex = 0;
        hero().Num->TopIndex = 0;
        // Set after the others were put back to 0, so that only the clicked list is scrolled and
        // the others have something to follow.
        k.list->TopIndex = k.top;
        Send(hero().form, k.list, k.kind, k.row);
        EXPECT_TRUE(score().form.Visible);
        EXPECT_TRUE(score().form.Topmost);
        EXPECT_EQ(score().State[0]->Items, std::vector<std::string>{"hand " + std::to_string(k.row + 1)});
        EXPECT_EQ(score().State[4]->Items, std::vector<std::string>{"total " + std::to_string(k.row + 1)});
        for (Control* list : {hero().Num, hero().Grade[0], hero().Grade[1], hero().Grade[2], hero().Grade[3]}) {
            EXPECT_EQ(list->ListIndex, k.row) << list->Key();
            EXPECT_EQ(list->TopIndex, k.top) << list->Key();
        }
        // Centred on the table picture.
        const MainFormView& m = c().F.Main;
        // The picture's Left and Top are relative to the main form, so the form's own position is
        // added before the two centres are compared.
        EXPECT_FLOAT_EQ(score().form.Left + score().form.Width / 2, m.form.Left + m.Pic1->Left + m.Pic1->Width / 2);
        EXPECT_FLOAT_EQ(score().form.Top + score().form.Height / 2, m.form.Top + m.Pic1->Top + m.Pic1->Height / 2);
    }
    // Below the last row (or on the scroll bar) nothing happens.
    score().form.Visible = false;
    Send(hero().form, hero().Grade[1], InputEvent::Type::DblClick, -1);
    EXPECT_FALSE(score().form.Visible);
}

// Where the records file is kept: the program's folder in a build, the user's folder that the
// shell names for an installed copy; with no user folder no hand is filed, and the boards show
// what they hold without one.
TEST_F(BoardTest, TheRecordsFileIsKeptInTheUsersFolder) {
    namespace fs = std::filesystem;
    const std::string program = rig.host.programDir;
    const std::string user = program + "/data/tablegame";
    fs::create_directories(user);
    struct Case {
        const char* name;
        std::optional<std::string> userFolder;  // none: the program's own tree
        std::string file;                       // where the hand goes ("" nowhere)
    };
    const Case cases[] = {
        {"a build", std::nullopt, program + "/info.kx"},
        {"an installed copy", user, user + "/info.kx"},
        {"an installed copy without a user folder", std::string(), ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove(program + "/info.kx");
        fs::remove(user + "/info.kx");
        rig.host.folders.reset();
        if (k.userFolder) {
            TableFolders folders = rig.host.Host::Folders();
            folders.User = *k.userFolder;
            rig.host.folders = folders;
        }
        EXPECT_EQ(c().records.FilePath(), k.file);
        for (Control* list : score().State) list->Clear();
        score().State[0]->AddItem("the hand");
        c().records.SaveHandRecord(1);
        for (const std::string& place : {program + "/info.kx", user + "/info.kx"})
            EXPECT_EQ(fs::exists(place), place == k.file) << place;
        score().State[0]->Clear();
        c().records.LoadHandRecord(1);
        EXPECT_EQ(score().State[0]->Items,
                  k.file.empty() ? std::vector<std::string>{} : std::vector<std::string>{"the hand"});
        c().records.DeleteFile();
        EXPECT_FALSE(fs::exists(program + "/info.kx"));
        EXPECT_FALSE(fs::exists(user + "/info.kx"));
    }
    rig.host.folders.reset();
}

// Something in the place of the records file that is not a whole records file: filing a hand
// and showing one return at once, the record board comes up as for a missing file (empty names
// and lists), the thing is left where it was, and stderr says which file was refused, once.
TEST_F(BoardTest, ARecordsFileThatCannotBeReadShowsAnEmptyBoardAndStaysAsItIs) {
    namespace fs = std::filesystem;
    const std::string path = c().records.FilePath();
    const auto cases = test::NotWholeFilesAt(
        path, "[juNum:1]\nname( 0 )=old\ncount( 0 )=1\ncount( 0 )( 0 )=old line\n", classIniFile::kFileLimit);
    hero().Num->AddItem("1");
    for (Control* g : hero().Grade) g->AddItem("10");
    for (const test::NotAWholeFile& k : cases) {
        SCOPED_TRACE(k.Name);
        fs::remove(path);
        k.Make();
        const auto kind = fs::symlink_status(path).type();
        const auto size = fs::is_regular_file(fs::symlink_status(path)) ? fs::file_size(path) : 0;
        score().State[0]->Clear();
        score().State[0]->AddItem("this hand");
        score().ID[0]->Caption = "me";
        ::testing::internal::CaptureStderr();
        test::RunBounded(k.Name, [&] {
            c().records.SaveHandRecord(1);
            Send(hero().form, hero().Num, InputEvent::Type::DblClick, 0);
        });
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(score().form.Visible);
        EXPECT_TRUE(score().State[0]->Items.empty());
        EXPECT_EQ(score().ID[0]->Caption, "");
        EXPECT_EQ(fs::symlink_status(path).type(), kind);
        if (size) {
            EXPECT_EQ(fs::file_size(path), size);
        }
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(path + " is refused (" + k.Reason), std::string::npos) << said;
    }
}

// The colours come from a whole section only: one that stops before its last count, or no
// section at all, leaves the lists' colours as they were.
TEST_F(BoardTest, TheColoursOfTheListsComeOnlyFromAWholeSection) {
    const auto section = [](int lists) {
        std::string s = "[juNum:1]\nname( 0 )=A\n";
        for (int k = 0; k < lists; ++k)
            s += "count( " + std::to_string(k) + " )=1\ncount( " + std::to_string(k) + " )( 0 )=x\n";
        for (int p = 0; p < 4; ++p) s += "count( " + std::to_string(p) + " ) ForeColor=255\n";
        return s;
    };
    constexpr uint32_t kBefore = 0x008000, kRedOnFile = 0xFF0000;
    struct Case {
        const char* name;
        std::string file;
        std::size_t lastList;  // items of State(7)
        uint32_t colour;
    };
    const Case cases[] = {
        {"a whole section", section(8), 1, kRedOnFile},
        {"no count for the last list", section(7), 5, kBefore},
        {"no count at all", section(0), 5, kBefore},
        {"another hand's section", "[juNum:2]\ncount( 0 )=1\n", 5, kBefore},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        {
            std::ofstream out(c().records.FilePath(), std::ios::trunc);
            out << k.file;
        }
        for (Control* list : score().State) {
            list->Clear();
            for (int j = 0; j < 5; ++j) list->AddItem("earlier");
            list->ForeColor = kBefore;
        }
        c().records.LoadHandRecord(1);
        EXPECT_EQ(score().State[7]->Items.size(), k.lastList);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(score().State[At(p)]->ForeColor, k.colour) << p;
    }
}

TEST_F(BoardTest, HistoryBoardOpensOnItsNewestRows) {
    // Thirty rows have indexes 0 to 29, which makes 29 the top index expected once the button has
    // opened the board.
    for (int n = 1; n <= 30; ++n) {
        hero().Num->AddItem(std::to_string(n));
        for (Control* g : hero().Grade) g->AddItem("1");
    }
    Send(c().F.Main.form, c().F.Main.AnNiu[6], InputEvent::Type::Click);
    ASSERT_TRUE(hero().form.Visible);
    for (Control* list : {hero().Num, hero().Grade[0], hero().Grade[1], hero().Grade[2], hero().Grade[3]})
        EXPECT_EQ(list->TopIndex, 29) << list->Key();  // the shell shows the page that ends there
}

TEST_F(BoardTest, F1OnTheRecordBoardSendsEverythingToTheTaskBar) {
    // All four windows are shown first, otherwise finding them hidden afterwards would prove
    // nothing.
    for (Form* f : {&score().form, &c().F.Talk.form, &c().F.huifu.form, &c().F.Information.form})
        f->Visible = true;
    // Drops what seating the table posted, so the last message checked below is a result of the
    // key.
    rig.lobby.posted.clear();
    // 112 is the virtual key code of F1. The event has the score form but no control as its
    // target, as when the form itself has the focus.
    Send(score().form, nullptr, InputEvent::Type::KeyDown, -1, 112);
    EXPECT_EQ(c().F.Main.form.State, WindowState::Minimised);
    for (Form* f : {&score().form, &c().F.Talk.form, &c().F.huifu.form, &c().F.Information.form})
        EXPECT_FALSE(f->Visible) << f->Name;
    ASSERT_FALSE(rig.lobby.posted.empty());
    // 274 is WM_SYSCOMMAND, and the 61472 that goes with it is SC_MINIMIZE.
    EXPECT_EQ(rig.lobby.posted.back().Message, 274);
    EXPECT_EQ(rig.lobby.posted.back().WParam, 61472);  // the lobby is minimised too
    EXPECT_FALSE(c().R.Auto.AutoPlayMode);             // F1 here is not automatic play
}

TEST_F(BoardTest, TheWealthLineOfThePanelCarriesTheLabelsValue) {
    // SetUp's hand began before the label had this value, so another HandStart follows, after
    // which WealthShown must be "3".
    c().R.Seating.WealthMultiplier = 3;
    c().F.Main.lbwealth->Caption = "3";
    rig.Feed(wire::msg::HandStart(kMaskAt[0], {1, 1, 1, 1}, false), 3000);
    EXPECT_EQ(c().R.Hand.WealthShown, "3");
    // The four results sum to zero. They serve both as the tallies and as the coins of the
    // records, so position 0 gets 6 with 3 units and the others -2 with -1 unit.
    const int32_t rounds[4] = {6, -2, -2, -2};
    for (int p = 0; p < 4; ++p) rig.Feed(Tally(p, rounds[p]), 100);
    // The records follow once all four tallies are in; the fourth record completes the panel whose
    // lists are searched below.
    for (int p = 0; p < 4; ++p) rig.Feed(Record(p, rounds[p]), 100);
    for (int p = 0; p < 4; ++p) {
        const auto& items = score().State[At(p)]->Items;
        EXPECT_NE(std::find(items.begin(), items.end(), "财富加倍 ×3"), items.end()) << p;
    }
}

TEST_F(BoardTest, ASettlementRunCutShortDoesNotShiftTheNextHand) {
    // Only two of the four records arrive, which leaves the count at 2 with no panel shown.
    rig.Feed(Record(0, 5), 100);
    rig.Feed(Record(1, -5), 100);
    EXPECT_EQ(c().R.Hand.SettleCount, 2);
    rig.Feed(wire::msg::HandStart(kMaskAt[0], {1, 1, 1, 1}, false), 3000);
    // The panel appears at the fourth record. With a count left at 2, the second record of the new
    // hand would already be taken for the fourth and would file a half-filled board.
    EXPECT_EQ(c().R.Hand.SettleCount, 0);
    for (int p = 0; p < 4; ++p) rig.Feed(Tally(p, p == 0 ? 3 : -1), 100);
    for (int p = 0; p < 3; ++p) rig.Feed(Record(p, p == 0 ? 3 : -1), 100);
    EXPECT_TRUE(hero().Num->Items.empty()) << "a panel after three records of the new hand";
    rig.Feed(Record(3, -1), 100);
    // The cut-short hand still used up number 1, so the first row ever filed carries number 2.
    EXPECT_EQ(hero().Num->Items, std::vector<std::string>{"           2"});
    EXPECT_TRUE(score().form.Visible);
}

TEST(CoinsShort, TheCountOfOtherUsersStaysOnTheTableAndARejoinRestoresTheWindow) {
    Rig rig;
    rig.SeatTable(0);
    Client& c = *rig.client;
    // Only bob's seat goes on: the user is out of coins.
    rig.Feed(wire::msg::TableStatusCoinsShort(kMaskAt[3], 0), 3000);
    EXPECT_EQ(c.R.Seating.PlayerCount, 0);
    EXPECT_TRUE(c.F.OtherExit.form.Visible);
    // Back at a table after the lobby's join: the third newcomer restores the window and gives
    // it the focus.
    c.OnLobbyMessage(22, 0, 0);
    rig.pump.RunFor(500);
    rig.socket.DeliverPacket(wire::msg::LoginReply(wire::msg::kLoginAccepted, 3, 4, ""));
    rig.pump.RunFor(200);
    c.F.Main.form.State = WindowState::Minimised;
    rig.Feed(UserInfoPacket(15, "alice", "我", "m1", 1, 1000, "新手"));
    const char* const others[] = {"bob", "carol", "dave"};
    c.F.Main.form.SetFocus(*c.F.Main.Chat);
    const uint64_t focusRequests = c.F.Main.form.FocusRequests;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(c.F.Main.form.State, WindowState::Minimised) << k;
        EXPECT_EQ(c.F.Main.form.FocusRequests, focusRequests) << k;
        rig.Feed(UserInfoPacket(0, others[k], std::string("P") + others[k], "m5", 1, 600, "雀圣"));
        EXPECT_EQ(c.R.Seating.PlayerCount, k + 1);
    }
    EXPECT_EQ(c.F.Main.form.State, WindowState::Normal);
    EXPECT_EQ(c.F.Main.form.FocusRequests, focusRequests + 1);
    EXPECT_EQ(c.F.Main.form.FocusTarget, nullptr);  // the window itself
    EXPECT_FALSE(c.F.Main.Nid[3]->Caption.empty());
}

// Every way off the table ends in the same emptied table.
TEST(Leaving, EveryWayOffTheTableEmptiesItAlike) {
    // The values index names, so both lists must keep the same order.
    enum Path { Dialog, Notice, LobbyUser, LobbyClear };
    const char* const names[] = {"leave dialog", "closed notice", "lobby WM_USER", "lobby WM_CLEAR"};
    for (Path path : {Dialog, Notice, LobbyUser, LobbyClear}) {
        SCOPED_TRACE(names[path]);
        // Built anew for each path, since leaving closes the socket and empties the table.
        Rig rig;
        rig.SeatTable(0);
        Client& c = *rig.client;
        c.general.ResetTableState(false);
        rig.Feed(wire::msg::HandStart(kMaskAt[0], {1, 1, 1, 1}, false), 3000);
        MainFormView& m = c.F.Main;
        // What a table in use shows: chat history, the wildcard pictures, a hovered phrase
        // picture, both dialogs, the wealth indicators.
        c.F.Talk.Text1->AddItem("alice: hi");
        for (Control* k : {m.KXP_Image, m.KX_Image[0], m.KX_Image[1], m.imgGua}) k->Visible = true;
        InputEvent e;
        e.Kind = InputEvent::Type::MouseMove;
        e.OnForm = &m.form;
        e.Target = m.imgword1;
        c.OnInput(e);
        // Proves that the hover took effect; without it the check for the plain picture after
        // leaving would pass on a picture that never changed.
        ASSERT_EQ(m.imgword1->Picture, pic::Word1 + 1);
        // Both dialogs are open on every path, so closing only the one that was clicked is not
        // enough.
        for (Form* f : {&c.F.Exit.form, &c.F.OtherExit.form}) f->Visible = f->Loaded = true;
        m.lbwealth->Caption = "4";
        m.lbwealth->Visible = m.Imgwealth->Visible = true;
        c.R.Seating.WealthBySeat = {4, 4, 4, 4};
        c.R.Loop.HandInProgress = false;

        // The hover event is reused as a click. The two dialog paths fill in their form and
        // control; the two lobby paths ignore it and send 1024 (WM_USER) or 771 (WM_CLEAR)
        // instead.
        e.Kind = InputEvent::Type::Click;
        switch (path) {
            case Dialog: e.OnForm = &c.F.Exit.form, e.Target = c.F.Exit.pbCloseMe, c.OnInput(e); break;
            case Notice: e.OnForm = &c.F.OtherExit.form, e.Target = c.F.OtherExit.imgOK, c.OnInput(e); break;
            case LobbyUser: c.OnLobbyMessage(1024, 0, 0); break;
            case LobbyClear: c.OnLobbyMessage(771, 0, 0); break;
        }

        EXPECT_TRUE(c.F.Talk.Text1->Items.empty());
        for (Control* k : {m.KXP_Image, m.KX_Image[0], m.KX_Image[1], m.imgGua}) EXPECT_FALSE(k->Visible) << k->Key();
        EXPECT_EQ(m.imgword1->Picture, pic::Word1);
        EXPECT_EQ(c.R.Hover.Word1Hover, 0);
        for (Form* f : {&c.F.Exit.form, &c.F.OtherExit.form}) {
            EXPECT_FALSE(f->Visible) << f->Name;
            EXPECT_FALSE(f->Loaded) << f->Name;
        }
        EXPECT_FALSE(m.lbwealth->Visible);
        EXPECT_FALSE(m.Imgwealth->Visible);
        EXPECT_EQ(c.R.Seating.WealthBySeat, (std::array<int32_t, 4>{0, 0, 0, 0}));
        EXPECT_EQ(m.form.State, WindowState::Minimised);
        EXPECT_EQ(rig.socket.GetState(), Socket::Closed);
        for (Control* tile : m.MJ_Image) EXPECT_FALSE(tile->Visible) << tile->Key();
        // One check for another player's seat and one for the user's own, as both have to be
        // emptied.
        EXPECT_EQ(c.R.Table.Seats[1].Name, "");
        EXPECT_EQ(c.R.Table.Seats[0].SeatMask, 0);
        // Leaving the table minimises the window and closes the connection, but the program keeps
        // running.
        EXPECT_FALSE(rig.host.ended);
    }
}

TEST_F(BoardTest, TitleBarButtonsShowPressedAndHoverPicturesAndTheStripDragsTheWindow) {
    MainFormView& m = c().F.Main;
    // Element 0 is the picture on screen; 2 and 3 hold the hover and pressed looks. Releasing the
    // button goes back to hover, not to the plain look, because the pointer is still over it. No
    // Click is sent, only down and up.
    for (int which = 0; which < 2; ++which) {
        const auto& button = which == 0 ? m.ImgClose : m.ImgMin;
        Send(m.form, button[0], InputEvent::Type::MouseDown);
        EXPECT_EQ(button[0]->Picture, button[3]->Picture) << which;
        Send(m.form, button[0], InputEvent::Type::MouseUp);
        EXPECT_EQ(button[0]->Picture, button[2]->Picture) << which;
    }
    c().F.Talk.form.Visible = c().F.huifu.form.Visible = true;
    const uint64_t before = m.form.MoveRequests;
    // Built by hand because Send always reports the left button.
    InputEvent right;
    right.Kind = InputEvent::Type::MouseDown;
    right.OnForm = &m.form;
    right.Target = m.LbMove;
    right.Buttons = InputEvent::Right;
    c().OnInput(right);
    EXPECT_EQ(m.form.MoveRequests, before);  // only the left button drags
    Send(m.form, m.LbMove, InputEvent::Type::MouseDown);
    // Exactly one request for each press; the chat history and phrase windows are hidden by the
    // same press.
    EXPECT_EQ(m.form.MoveRequests, before + 1);
    EXPECT_FALSE(c().F.Talk.form.Visible);
    EXPECT_FALSE(c().F.huifu.form.Visible);
}

TEST_F(BoardTest, TheSnapshotWritesNumbersThatReadBackExactly) {
    // 0.78125 and 632.03125 are exact in binary, so they must be written in these few digits. One
    // third is not, and needs enough digits to find the same float again.
    c().R.Settings.ScaleX = 0.78125f;
    c().F.Main.MJ_Image[5]->Left = 632.03125f;
    c().F.Main.MJ_Image[6]->Left = 1.0f / 3.0f;
    const std::string json = c().InspectionJson();
    EXPECT_NE(json.find("\"ScaleX\":0.78125"), std::string::npos);
    EXPECT_NE(json.find("\"left\":632.03125"), std::string::npos);
    // A float written in full reads back as the same float.
    const auto at = json.find("\"left\":0.33");
    // Stops here if the text is missing, because the next line does arithmetic on the position.
    ASSERT_NE(at, std::string::npos);
    // The key with its quotes and colon is 7 characters long, so reading starts at the first digit
    // and strtof stops at whatever follows the number.
    EXPECT_EQ(std::strtof(json.c_str() + at + 7, nullptr), 1.0f / 3.0f);
}

}  // namespace
}  // namespace tg::test
