// The table played from the keyboard: the own turn (Left, Right, Enter), the answers to an offer
// (C P K H Space, the digits for a choice, L Z N for the banker pull), each held to what a click
// on the same control sends; keys that find nothing offered, or the keyboard elsewhere, send
// nothing. Then the keys in the buttons' tooltips, and the names a screen reader is given.

#include <gtest/gtest.h>

#include "fakes.h"
#include "table/accessible_names.h"
#include "table/general.h"
#include "table/table_keys.h"

namespace tg::test {
namespace {

constexpr uint8_t kMaskAt[4] = {1, 8, 4, 2};
std::size_t At(int i) { return static_cast<std::size_t>(i); }
using Sends = std::vector<std::array<int, 5>>;

constexpr int kLeft = 37, kRight = 39, kEnter = 13, kSpace = 32;

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.SeatTable(0);
        c().general.ResetTableState(false);
        rig.Feed(wire::msg::HandStart(kMaskAt[0], {1, 1, 1, 1}, false), 3000);
        rig.Feed(wire::msg::WildcardThrow(1, 2, 0x17, 0x11), 2000);
        c().R.Buttons.ButtonLocked[2] = -1;  // a hand under way: the row's tiles can be raised
    }
    Client& c() { return *rig.client; }
    TableState& t() { return c().R.Table; }
    MainFormView& m() { return c().F.Main; }

    // Gives the user a hand (sorted as the table keeps it) and the turn with these offer bits.
    void Hand(const std::vector<int16_t>& codes, int16_t bits, bool ownTurn) {
        c().general.ResetTableState(false);
        SeatHand& me = t().Seats[0];
        me.HandCount = 0;
        for (int16_t code : codes) {
            const int s = me.HandStart + me.HandCount;
            me.Slots[At(s)] = TileSlot{1, code, static_cast<int16_t>(100 - s)};
            Control& tile = *m().MJ_Image[At(100 - s)];
            tile.Move(me.HandX + 48.0f * s, me.HandY, 48, 78);
            tile.Visible = true;
            ++me.HandCount;
        }
        t().DealState = 1;
        if (!ownTurn) t().LastDiscard = 0x25, t().LastDiscardImage = 60, t().LastDiscardPos = 2;
        rig.Feed(wire::msg::ClaimOffer(kMaskAt[0], static_cast<uint8_t>(bits), 10), 100);
        sent = rig.socket.SentPackets().size();
    }
    void Send(InputEvent e) {
        e.OnForm = &m().form;
        rig.Event([&] { c().OnInput(e); });
    }
    // A key on the table window itself, as the shell reports it (no control has the keyboard).
    void Key(int code, int shift = 0, Control* focus = nullptr) {
        InputEvent e;
        e.Kind = InputEvent::Type::KeyDown;
        e.Target = focus;
        e.KeyCode = code;
        e.ShiftMask = shift;
        Send(e);
    }
    void Keys(const std::vector<int>& codes) {
        for (int k : codes) Key(k);
    }
    void Click(Control* target) {
        InputEvent e;
        e.Kind = InputEvent::Type::Click;
        e.Target = target;
        e.Buttons = InputEvent::Left;
        Send(e);
    }
    void PressTile(int slot) {
        InputEvent e;
        e.Kind = InputEvent::Type::MouseDown;
        e.Target = m().MJ_Image[At(t().Seats[0].Slots[At(slot)].Image)];
        e.Buttons = InputEvent::Left;
        Send(e);
    }
    // Claims and discards sent since the last look, after letting the loop send them.
    Sends Sent() {
        rig.pump.RunFor(500);
        Sends out;
        auto all = rig.socket.SentPackets();
        for (std::size_t i = sent; i < all.size(); ++i) {
            const auto v = wire::msg::ReadClient(all[i]);
            if (v.Command == wire::cmd::KeepAlive) continue;
            out.push_back({v.Command, v.Values[0], v.Values[1], v.Values[2], v.Values[3]});
        }
        sent = all.size();  // each packet is told once
        return out;
    }
    // The slot of the user's raised tile, -1 when none.
    int RaisedSlot() {
        const int image = c().ownTurn.RaisedImage();
        const SeatHand& me = t().Seats[0];
        for (int s = me.HandStart; s < me.HandStart + me.HandCount; ++s)
            if (me.Slots[At(s)].Image == image) return s;
        return -1;
    }

    Rig rig;
    std::size_t sent = 0;
};

const std::vector<int16_t> kFourteen = {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x41,
                                        0x42, 0x43, 0x21, 0x22, 0x23, 0x15, 0x16};
const std::vector<int16_t> kPungHand = {0x81, 0x82, 0x25, 0x25, 0x41, 0x42, 0x43,
                                        0x21, 0x22, 0x23, 0x15, 0x16, 0x17};

TEST_F(KeyboardTest, ArrowsRaiseAlongTheRowAndEnterThrowsWhatAPressOnTheTileThrows) {
    struct Case {
        const char* name;
        std::vector<int> keys;  // before Enter
        int raisedSlot;         // the slot raised then (slots 4..17)
    };
    const Case cases[] = {
        {"Left raises the drawn tile", {kLeft}, 17},
        {"Right raises the first", {kRight}, 4},
        {"two to the left", {kLeft, kLeft, kLeft}, 15},
        {"left then back right", {kLeft, kLeft, kRight}, 17},
        {"the right end stops it", {kLeft, kRight, kRight, kRight}, 17},
        {"the left end stops it", {kRight, kLeft, kLeft}, 4},
        {"along the whole row", std::vector<int>(20, kRight), 17},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // What a press on that tile with the mouse sends.
        Hand(kFourteen, 0, true);
        PressTile(k.raisedSlot);
        const Sends byMouse = Sent();
        ASSERT_EQ(byMouse.size(), 2u);

        Hand(kFourteen, 0, true);
        Keys(k.keys);
        EXPECT_EQ(RaisedSlot(), k.raisedSlot);
        // One tile raised at a time, by the height the pointer raises it.
        const SeatHand& me = t().Seats[0];
        int up = 0;
        for (int s = me.HandStart; s < me.HandStart + me.HandCount; ++s)
            up += m().MJ_Image[At(me.Slots[At(s)].Image)]->Top == me.HandY - 10 ? 1 : 0;
        EXPECT_EQ(up, 1);
        EXPECT_TRUE(Sent().empty());
        Key(kEnter);
        EXPECT_EQ(Sent(), byMouse);
        EXPECT_EQ(t().Seats[0].HandCount, 13);
        Key(kEnter);  // the discard is spent
        EXPECT_TRUE(Sent().empty());
    }
}

TEST_F(KeyboardTest, EachOfferedButtonsKeySendsWhatItsClickSends) {
    struct Case {
        const char* name;
        std::vector<int16_t> hand;
        int16_t bits;
        bool ownTurn;
        int button;
        int key;
    };
    const Case cases[] = {
        {"pung", kPungHand, 0x08, false, 1, 'P'},
        {"kong on a discard", {0x25, 0x25, 0x25, 0x41, 0x42, 0x43, 0x21, 0x22, 0x23, 0x15, 0x16, 0x17, 0x81},
         0x10, false, 2, 'K'},
        {"concealed kong", {0x81, 0x81, 0x81, 0x81, 0x82, 0x83, 0x41, 0x42, 0x43, 0x21, 0x22, 0x23, 0x15, 0x16},
         0x20, true, 2, 'K'},
        {"win", kFourteen, 0x80, true, 3, 'H'},
        {"pass", kPungHand, 0x09, false, 4, kSpace},
        {"one chow", {0x23, 0x24, 0x41, 0x42, 0x43, 0x81, 0x82, 0x83, 0x15, 0x16, 0x17, 0x87, 0x87}, 0x04, false, 0,
         'C'},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Hand(k.hand, k.bits, k.ownTurn);
        Click(m().Operation[At(k.button)]);
        const Sends byMouse = Sent();
        ASSERT_EQ(byMouse.size(), 1u);

        Hand(k.hand, k.bits, k.ownTurn);
        Key(k.key);
        Key(k.key);  // held down: the repeat finds the offer answered
        EXPECT_EQ(Sent(), byMouse);
        EXPECT_EQ(t().OptionState, (std::array<int16_t, 5>{}));
    }
}

TEST_F(KeyboardTest, KeysThatFindNothingOfferedSendNothing) {
    struct Case {
        const char* name;
        std::vector<int16_t> hand;
        int16_t bits;
        bool ownTurn;
        int key;
        int shift = 0;
        bool chatFocus = false;
    };
    const std::vector<int16_t> thirteen(kFourteen.begin(), kFourteen.end() - 1);
    const Case cases[] = {
        {"chow not offered", kPungHand, 0x09, false, 'C'},
        {"kong not offered", kPungHand, 0x09, false, 'K'},
        {"win not offered", kPungHand, 0x09, false, 'H'},
        {"pung without an offer", thirteen, 0, false, 'P'},
        {"pass without an offer", thirteen, 0, false, kSpace},
        {"a tile raised on another's turn", thirteen, 0, false, kLeft},
        {"a throw on another's turn", thirteen, 0, false, kEnter},
        {"a digit with no choice shown", kPungHand, 0x09, false, '1'},
        {"a pull answer with no pull asked", kPungHand, 0x09, false, 'L'},
        {"Ctrl+P", kPungHand, 0x09, false, 'P', InputEvent::CtrlKey},
        {"Alt+Space", kPungHand, 0x09, false, kSpace, InputEvent::AltKey},
        {"P typed in the chat line", kPungHand, 0x09, false, 'P', 0, true},
        {"Space typed in the chat line", kPungHand, 0x09, false, kSpace, 0, true},
        {"a key of no button", kPungHand, 0x09, false, 'Q'},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Hand(k.hand, k.bits, k.ownTurn);
        const std::array<int16_t, 5> options = t().OptionState;
        Key(k.key, k.shift, k.chatFocus ? m().Chat : nullptr);
        EXPECT_TRUE(Sent().empty());
        EXPECT_EQ(t().OptionState, options);
        EXPECT_EQ(RaisedSlot(), -1);
    }
    // A button shown but not lit (grey, as the mouse cannot press it) takes no key either.
    Hand(kPungHand, 0x09, false);
    m().Operation[1]->Enabled = false;
    Key('P');
    EXPECT_TRUE(Sent().empty());
}

TEST_F(KeyboardTest, DigitsPickAmongTheChowAndKongChoices) {
    const std::vector<int16_t> chows = {0x23, 0x24, 0x26, 0x27, 0x41, 0x42, 0x43, 0x81, 0x82, 0x83, 0x15, 0x16, 0x17};
    struct Case {
        const char* name;
        std::vector<int16_t> hand;
        int16_t bits;
        bool ownTurn;
        int openKey;        // the key that lists the choices
        int digit;          // then the choice's digit
        Control* clicked;   // the picture a click on which picks the same choice
    };
    const std::vector<int16_t> twoKongs = {0x81, 0x81, 0x81, 0x81, 0x82, 0x82, 0x82, 0x82, 0x21, 0x22, 0x23, 0x15, 0x16, 0x17};
    const Case cases[] = {
        {"the first chow", chows, 0x04, false, 'C', '1', m().Chi[0]},
        {"the second chow", chows, 0x04, false, 'C', '2', m().Chi[3]},
        {"the third chow", chows, 0x04, false, 'C', '3', m().Chi[4]},
        {"the first kong", twoKongs, 0x20, true, 'K', '1', m().Gang[0]},
        {"the second kong", twoKongs, 0x20, true, 'K', '2', m().Gang[1]},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Hand(k.hand, k.bits, k.ownTurn);
        Click(m().Operation[At(k.openKey == 'C' ? 0 : 2)]);
        Click(k.clicked);
        const Sends byMouse = Sent();
        ASSERT_EQ(byMouse.size(), 1u);

        Hand(k.hand, k.bits, k.ownTurn);
        Key(k.openKey);
        Key('9');  // no ninth choice
        EXPECT_TRUE(Sent().empty());
        Key(k.digit);
        EXPECT_EQ(Sent(), byMouse);
    }
}

TEST_F(KeyboardTest, TheBankerPullIsAnsweredByItsKeys) {
    struct Case {
        int16_t phase;
        int option;
        int key;
    };
    const Case cases[] = {{1, 0, 'L'}, {5, 1, 'Z'}, {5, 2, 'N'}, {1, 2, 'N'}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        sent = rig.socket.SentPackets().size();
        c().R.Hand.PullOffers = 0;  // a first offer: its choices stand on the table
        rig.Feed(wire::msg::BankerPull(kMaskAt[0], k.phase, false), 100);
        Click(m().operZ[At(k.option)]);
        const Sends byMouse = Sent();
        ASSERT_EQ(byMouse.size(), 1u);
        c().R.Hand.PullOffers = 0;
        rig.Feed(wire::msg::BankerPull(kMaskAt[0], k.phase, false), 100);
        // Phase 1 offers no sitting, phase 5 no pulling: the key of the choice not shown does nothing.
        Key(k.phase == 1 ? 'Z' : 'L');
        EXPECT_TRUE(Sent().empty());
        Key(k.key);
        EXPECT_EQ(Sent(), byMouse);
    }
    // A third pull offer in a hand shows no choice: no key answers it.
    c().R.Hand.PullOffers = 2;
    rig.Feed(wire::msg::BankerPull(kMaskAt[0], 1, false), 100);
    for (int key : {'L', 'Z', 'N'}) Key(key);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(KeyboardTest, TooltipsShowTheKeysAndScreenReadersFindNames) {
    const char* const tips[5] = {"吃 (C)", "碰 (P)", "杠 (K)", "胡 (H)", "过 (空格)"};
    const char* const names[5] = {"吃", "碰", "杠", "胡", "过"};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(m().Operation[At(k)]->ToolTip, tips[k]);
        EXPECT_EQ(m().Operation[At(k)]->AccessibleName, names[k]);
    }
    EXPECT_EQ(m().operZ[0]->ToolTip, "拉庄 (L)");
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(m().AnNiu[At(i)]->AccessibleName.empty()) << i;
    for (Control* c0 : c().F.VosSet.Command2) EXPECT_FALSE(c0->AccessibleName.empty()) << c0->Key();
    EXPECT_EQ(c().F.VosSet.Command2[4]->AccessibleDescription, "已关闭");

    // The user's row by the tiles' names, the other seats' tiles nameless.
    Hand(kPungHand, 0x09, false);
    const SeatHand& me = t().Seats[0];
    std::vector<std::string> row;
    for (int s = me.HandStart; s < me.HandStart + me.HandCount; ++s)
        row.push_back(m().MJ_Image[At(me.Slots[At(s)].Image)]->AccessibleName);
    EXPECT_EQ(row, (std::vector<std::string>{"一筒", "二筒", "五条", "五条", "一万", "二万", "三万", "一条",
                                             "二条", "三条", "红中", "发财", "白板"}));
    EXPECT_EQ(m().MJ_Image[At(t().LastDiscardImage)]->AccessibleName, "");
    // The window's description says the hand and what the buttons offer, with their keys.
    const std::string& said = m().form.AccessibleDescription;
    EXPECT_NE(said.find("手牌13张："), std::string::npos) << said;
    EXPECT_NE(said.find("碰 (P)"), std::string::npos) << said;
    EXPECT_NE(said.find("过 (空格)"), std::string::npos) << said;
    EXPECT_EQ(said.find("吃 (C)"), std::string::npos) << said;
    // Answered, the offer is gone from it.
    Key(kSpace);
    EXPECT_EQ(m().form.AccessibleDescription.find("可选"), std::string::npos) << m().form.AccessibleDescription;
    // A raised tile is said as chosen.
    Hand(kFourteen, 0, true);
    Key(kLeft);
    EXPECT_EQ(m().MJ_Image[At(me.Slots[17].Image)]->AccessibleDescription, "已选");
    EXPECT_NE(m().form.AccessibleDescription.find("已选：发财"), std::string::npos) << m().form.AccessibleDescription;
}

TEST(SpokenTileNames, EveryKindHasItsName) {
    struct Case {
        int code;
        const char* name;
    };
    // Codes: the suit one-hot times 16 and the rank (1 honours, 2 条, 4 万, 8 筒).
    const Case cases[] = {{0x41, "一万"}, {0x49, "九万"}, {0x85, "五筒"}, {0x23, "三条"}, {0x11, "东风"},
                          {0x14, "北风"}, {0x15, "红中"}, {0x16, "发财"}, {0x17, "白板"}, {0, ""},
                          {0x4A, ""},    {0x18, ""},    {-1, ""},     {0x1FF, ""}};
    for (const Case& k : cases) EXPECT_EQ(SpokenTileName(k.code), k.name) << k.code;
}

}  // namespace
}  // namespace tg::test
