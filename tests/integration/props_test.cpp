// The props plug-in from the table's side: starting and closing the component, the hand's
// end show with and without the chest round, the prize count, the requests the component
// makes on every tick, and a component that answers badly.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <sstream>

#include "fake_props.h"
#include "fakes.h"
#include "props/props_values.h"
#include "state/props_state.h"
#include "table/general.h"
#include "wire/cp936.h"

namespace tg::test {
namespace {

// Drives a whole client with fed packets, input events and a stepped clock, while a scripted
// component answers its calls and records them. PropsTable holds the client, the loader and the
// answers; Seat starts the component, then StartHand, Notice and EndHand play a hand up to the end
// show, and RunTicks or Click carries it on to the result panel. The scripted answers read the
// table's fields when they are called, so a test can change the result or the waiting time between
// two steps. Answers that concern the start must be in place before Seat.
constexpr uint8_t kMaskAt[4] = {1, 8, 4, 2};
std::size_t At(int i) { return static_cast<std::size_t>(i); }

// The chest layout the scripted component delivers.
constexpr int kOpenX = 500, kOpenY = 350, kCaptionX = 500, kCaptionY = 150;
// Fifteen chests in three rows of five, numbered along the rows. Chest 7 is column 2 of row 1:
// left 100 + 60 * 2 = 220, top 200 + 80 * 1 = 280.
int ChestLeft(int s) { return 100 + 60 * (s % 5); }
int ChestTop(int s) { return 200 + 80 * (s / 5); }
int TargetLeft(int p) { return 100 * p + 50; }
constexpr int kTargetTop = 600;
const std::vector<uint8_t> kChestPng = {0x89, 'P', 'N', 'G', 1, 2, 3};
// Must differ from the chest picture's bytes, since the start test expects the two pictures to get
// different numbers.
const std::vector<uint8_t> kPrizePng = {0x89, 'P', 'N', 'G', 4, 5, 6};

// Gives the nine values in the order of the arguments of "GetBaoInfo": chest places, opening
// point, prize targets, caption point, interval and steps, then each picture followed by its size.
// The order is the contract, as the values carry no names.
std::vector<PropsValue> Layout(int interval = 100, int steps = 10) {
    std::vector<int32_t> places, targets;
    // The pairs go in as left, top, left, top, so the 15 by 2 array is laid out row by row and
    // chest s takes cells 2s and 2s + 1.
    for (int s = 0; s < 15; ++s) places.push_back(ChestLeft(s)), places.push_back(ChestTop(s));
    for (int p = 0; p < 4; ++p) targets.push_back(TargetLeft(p)), targets.push_back(kTargetTop);
    // A second dimension of 0 marks a plain list, as against the tables of places and targets,
    // which have two columns.
    const auto two = [](int a, int b) { return PropsArray<int32_t>{2, 0, {a, b}}; };
    return {PropsArray<int32_t>{15, 2, places}, two(kOpenX, kOpenY), PropsArray<int32_t>{4, 2, targets},
            two(kCaptionX, kCaptionY), two(interval, steps), PropsPicture{kChestPng}, two(48, 40),
            PropsPicture{kPrizePng}, two(32, 32)};
}

// What "GetScoreInfo" delivers.
struct Result {
    // All four arrays are indexed by table position, with 0 for the user. The defaults, empty
    // texts and zero amounts, stand for a result without prizes.
    std::array<std::string, 4> Text{};
    std::array<double, 4> Bonus{};
    std::array<std::string, 4> Names{};
    std::array<std::string, 4> Items{};
};

// Builds the start line for a user by splitting the rig's own line at each '$', setting two fields
// and joining it again, so the other fields keep the rig's values.
std::string Line(const std::string& user) {
    std::vector<std::string> f;
    std::stringstream in(Rig::DirectLine(user));
    for (std::string field; std::getline(in, field, '$');) f.push_back(field);
    // Makes sure that fields 13 and 14 exist before they are written, however short the line was;
    // getline also gives no field for an empty end after the last '$'.
    f.resize(16);
    f[13] = "1";  // props allowed
    f[14] = "7";  // the props parameter
    std::string out;
    // The separator goes before every field but the first, so sixteen fields give fifteen '$'
    // signs.
    for (std::size_t i = 0; i < f.size(); ++i) out += (i ? "$" : "") + f[i];
    return out;
}

// The label shows the count on a first line and the message on a second, so a test has to compare
// both with the CR LF between them.
std::string Caption(int count, const char* message) { return std::to_string(count) + "\r\n" + message; }

// A seated table with the scripted component, and the steps of a hand.
struct PropsTable {
    // Installs the two answers most tests share. They capture this and read the fields at the time
    // of the call, so setting layoutOffered or notReadyFor later still takes effect.
    PropsTable() {
        script().Answers["GetBaoInfo"] = [this](std::vector<PropsValue>& a, PropsValue& r) {
            // Two outcomes are kept apart here: the value in r is the component's answer, the
            // returned bool says whether the call itself worked. This line is a call that works
            // and answers no.
            if (!layoutOffered) return r = false, true;
            const auto l = Layout(prizeInterval, prizeSteps);
            // Fills only the slots the caller passed and never lengthens the list; a list that
            // comes back longer counts as a failed call, as the test of the bad component shows.
            for (std::size_t i = 0; i < a.size() && i < l.size(); ++i) a[i] = l[i];
            r = true;
            return true;
        };
        script().Answers["GetScoreInfo"] = [this](std::vector<PropsValue>& a, PropsValue& r) {
            // Answers 0, not ready, and counts down. With notReadyFor at 3 the first three calls
            // give 0 and the fourth delivers the result.
            if (notReadyFor > 0) return --notReadyFor, r = int32_t{0}, true;
            std::vector<std::string> info(result.Names.begin(), result.Names.end());
            // Names first, then items, so that the 2 by 4 array has the four names as row 0 and
            // the four item lists as row 1.
            info.insert(info.end(), result.Items.begin(), result.Items.end());
            a[0] = PropsArray<std::string>{4, 0, {result.Text.begin(), result.Text.end()}};
            a[1] = PropsArray<double>{4, 0, {result.Bonus.begin(), result.Bonus.end()}};
            a[2] = PropsArray<std::string>{2, 4, info};
            r = int32_t{1};
            return true;
        };
    }
    Client& c() { return *rig.client; }
    PropsScript& script() { return *loader.script; }
    PropsState& p() { return c().R.Props; }
    HandState& h() { return c().R.Hand; }
    MainFormView& m() { return c().F.Main; }

    // Logs in as alice with props allowed and seats the table; the component starts with the
    // user's profile.
    void Seat(bool withLoader = true) {
        // The loader has to be in the ports before Start. Without it the pointer keeps the rig's
        // own value, which is how the tests play with no component.
        if (withLoader) rig.ports.props = &loader;
        rig.Start(Line("alice"));
        rig.LogIn();
        for (int seat = 0; seat < 4; ++seat)
            rig.socket.DeliverPacket(wire::msg::SeatName(wire::msg::MaskOf(seat), Rig::Account(seat)));
        rig.socket.DeliverPacket(UserInfoPacket(15, "alice", "我", "m1", 1, 1000, "新手"));
        // The mask of seat s is 1 shifted left by s, so seat 3 is announced with mask 8. That is
        // the mask kMaskAt gives for position 1, so the positions run against the seat numbers.
        for (int seat = 1; seat < 4; ++seat)
            rig.socket.DeliverPacket(UserInfoPacket(static_cast<uint8_t>(1 << seat), Rig::Account(seat),
                                                    std::string("P") + Rig::Account(seat), "w3", 0,
                                                    500, "雀圣"));
        rig.socket.DeliverPacket(wire::msg::TableStatusStarted(wire::msg::MaskOf(0), 0));
        rig.pump.RunFor(5000);
    }
    void StartHand() {
        // Puts the table back to its state before a hand, so that StartHand can be called again
        // for a second hand in the same test.
        c().general.ResetTableState(false);
        rig.Feed(wire::msg::HandStart(kMaskAt[0], {1, 1, 1, 1}, false), 3000);
        rig.Feed(wire::msg::DealTiles(kMaskAt[0], {0x89, 0x81, 0x45, 0x21, 0x17, 0x82, 0x83, 0x84,
                                                   0x46, 0x47, 0x22, 0x23}),
                 500);
    }
    // Tells the client that a props result will follow. The component gets it as "Rec_MSG", and
    // the hand then waits for "GetScoreInfo" before it settles; without it the hand settles at
    // once and never asks.
    void Notice() { rig.Feed(ServerPacket(46), 100); }
    // The four tallies and the four settlement records; runs until the last one is dispatched,
    // which hands the hand over (the tick that dispatches it also runs the props service).
    void EndHand(std::array<int32_t, 4> rounds = {12, -4, -4, -4}) {
        // The index q is a table position, and kMaskAt turns it into the seat mask the packets
        // carry. The default amounts add up to zero: 12 - 4 - 4 - 4.
        for (int q = 0; q < 4; ++q)
            rig.Feed(wire::msg::SeatTally(kMaskAt[q], {rounds[At(q)], rounds[At(q)], false, false}), 100);
        for (int q = 0; q < 4; ++q) {
            wire::msg::RecordFields f;
            f.CoinsChange = rounds[At(q)];
            f.WinUnits = rounds[At(q)] > 0 ? 3 : -3;
            f.BaseStake = 1;
            f.LevelTitle = wire::Utf8ToCp936("雀圣");
            // The last record runs no time of its own, so the loop below can stop close to the
            // moment it is dispatched.
            rig.Feed(wire::msg::SettlementRecord(kMaskAt[q], f), q < 3 ? 100 : 0);
        }
        // Steps of 5 ms, well under a tick, for one second at most. It stops when the end show
        // opens, or when the panel is up already because there was nothing to wait for.
        for (int i = 0; i < 200 && h().PropsEndShowOpen == 0 && !PanelShown(); ++i) rig.pump.RunFor(5);
    }
    // Runs until the settlement was handed to the plug-in (the record's own dispatch).
    void RunTicks(int ticks) { rig.pump.RunFor(50 * ticks); }
    bool PanelShown() { return c().F.Score.form.Visible; }
    // Hands the event straight to the client with the target already chosen. No hit test takes
    // part, so whether a disabled or repeated click counts is up to the client's own handling.
    void Click(Control* target) {
        InputEvent e;
        e.Kind = InputEvent::Type::Click;
        e.OnForm = &m().form;
        e.Target = target;
        c().OnInput(e);
    }
    // Returns the index of each visible chest control in control order, so the tests can compare
    // the list without sorting it.
    std::vector<int> VisibleChests() {
        std::vector<int> out;
        for (Control* c : m().ImgProp)
            if (c->Visible) out.push_back(c->Index);
        return out;
    }
    // The countdown captions shown while time runs for ms, one for each change (sampled also
    // inside the waits of the chest animations).
    std::vector<std::string> Countdown(int64_t ms, const char* message) {
        // Shared between the samplers, so the list lives as long as the last of them.
        auto seen = std::make_shared<std::vector<std::string>>();
        // The samplers are queued before the clock runs. A chest animation waits inside a handler,
        // and a plain loop around RunFor would not get a look in until that handler was done.
        for (int64_t t = 5; t <= ms; t += 5)
            rig.pump.At(t, [this, seen, message] {
                const std::string& now = m().LbProp->Caption;
                // Captions without the message are left out, and a caption is added only when it
                // differs from the last one kept, so a count that stands still for many samples
                // gives one entry.
                if (now.find(message) != std::string::npos && (seen->empty() || seen->back() != now))
                    seen->push_back(now);
            });
        rig.pump.RunFor(ms);
        return *seen;
    }
    // The label's captions, one for each change, while time runs for ms.
    std::vector<std::string> Captions(int64_t ms) {
        std::vector<std::string> seen;
        for (int64_t t = 0; t < ms; t += 5) {
            rig.pump.RunFor(5);
            if (seen.empty() || seen.back() != m().LbProp->Caption) seen.push_back(m().LbProp->Caption);
        }
        return seen;
    }

    // The message strip holds the line (in either of its two rows).
    bool InStrip(const std::string& line) {
        // Only the last line of each row is compared, so a line that newer ones have followed no
        // longer counts as being in the strip.
        for (Control* row : m().Sysmsg)
            if (!row->Items.empty() && row->Items.back() == line) return true;
        return false;
    }

    Rig rig;
    FakePropsLoader loader;
    // When false, "GetBaoInfo" answers no and the component runs without chests, in state 1
    // instead of 2.
    bool layoutOffered = true;
    // Milliseconds between two steps of the prize count and the number of steps: 100 and 10 make a
    // count of about one second.
    int prizeInterval = 100, prizeSteps = 10;
    // How many times "GetScoreInfo" still answers that the result is not ready.
    int notReadyFor = 0;
    Result result;
};

// Each test gets a fresh seated-table setup from here. Tests that need a new client for each case
// build their own PropsTable or Rig in the loop.
class PropsTest : public ::testing::Test, public PropsTable {};

TEST_F(PropsTest, StartsWithTheSettingsAndTheLayout) {
    // Looked for in the program's own tree, beside its sounds, whatever the working folder.
    rig.host.programDir = "/opt/tablegame/bin";
    Seat();
    ASSERT_EQ(loader.asked, std::vector<std::string>{"/opt/tablegame/plugin/tools/PropDll.so"});
    // The library is opened by a root and a path below it, with the "bin" folder dropped from the
    // root; the existence check before it asks for the joined path.
    ASSERT_EQ(loader.opened, (std::vector<std::pair<std::string, std::string>>{
                                 {"/opt/tablegame", "plugin/tools/PropDll.so"}}));
    EXPECT_EQ(p().State, 2);
    EXPECT_TRUE(p().ServiceOn);
    const PropsCall& init = script().Calls.at(0);
    ASSERT_EQ(init.Operation, "Initdll");
    // The count is asserted because the lines below index into the list up to 14.
    ASSERT_EQ(init.Args.size(), 15u);
    EXPECT_EQ(std::get<std::string>(init.Args[0]), "alice");
    EXPECT_EQ(std::get<std::string>(init.Args[1]), "key123");
    EXPECT_EQ(std::get<std::string>(init.Args[2]), "DLL");
    EXPECT_EQ(std::get<std::string>(init.Args[4]), "vezoza");
    for (int i = 5; i < 13; ++i) EXPECT_TRUE(std::holds_alternative<std::monostate>(init.Args[At(i)]));
    EXPECT_EQ(std::get<int32_t>(init.Args[13]), 1);  // scale 1.0
    // The 7 is field 14 of the start line, passed on to the component as a number.
    EXPECT_EQ(std::get<int32_t>(init.Args[14]), 7);
    EXPECT_EQ(script().Calls.at(1).Operation, "GetBaoInfo");
    EXPECT_EQ(script().Calls.at(1).Args.size(), 9u);
    // Chest 7 checks both the row and the column: (220, 280) would come out otherwise if the rows
    // and columns of the array were swapped.
    EXPECT_EQ(p().ChestPositions[7][0], ChestLeft(7));
    EXPECT_EQ(p().ChestPositions[7][1], ChestTop(7));
    EXPECT_EQ(p().PrizeTargets[3][0], TargetLeft(3));
    EXPECT_EQ(p().PrizeAnim[1], 10);
    EXPECT_NE(p().ChestPicture, p().PrizePicture);
    EXPECT_GE(p().ChestPicture, 9000);
    // Every seated player is registered once the component runs.
    EXPECT_EQ(script().Count("SetUserinfo"), 4);
    EXPECT_TRUE(VisibleChests().empty());
}

// Feeds the user's profile twice, because every profile is a chance to start the component. The
// cases differ in whether the second one may try again.
TEST_F(PropsTest, StartOutcomes) {
    struct Case {
        const char* name;
        bool loader, present, refuse;
        std::function<void(PropsScript&)> script;
        // State 0 may be started again by a later profile, and -1 is given up for the rest of the
        // run. A refusal by "Initdll" leads to 0, a call that fails or throws leads to -1.
        int state;
        int opens;          // after two profiles of the user
        // A refusal drops the object, so the next profile opens the library anew and opens reaches
        // 2. After a failed call the object is kept but not used again, and opens stays at 1.
        bool objectKept;
        bool refuseFile = false;  // the file is unfit to load
    };
    const Case cases[] = {
        {"no loader", false, true, false, nullptr, -1, 0, false},
        {"no file", true, false, false, nullptr, -1, 0, false},
        // Every try would load the library again, running its code: once is all it gets.
        {"not created", true, true, true, nullptr, -1, 1, false},
        {"file refused", true, true, false, nullptr, -1, 1, false, true},
        {"initdll refuses", true, true, false,
         [](PropsScript& s) { s.Answers["Initdll"] = [](auto&, PropsValue& r) { return r = false, true; }; },
         0, 2, false},
        {"initdll fails", true, true, false,
         [](PropsScript& s) { s.Answers["Initdll"] = [](auto&, PropsValue&) { return false; }; }, -1, 1,
         true},
        {"initdll throws", true, true, false,
         [](PropsScript& s) {
             // The return type has to be written out: a lambda that only throws would be deduced
             // as void and would not fit the answer's bool.
             s.Answers["Initdll"] = [](auto&, PropsValue&) -> bool { throw std::runtime_error("x"); };
         },
         -1, 1, true},
        {"getbaoinfo fails", true, true, false,
         [](PropsScript& s) { s.Answers["GetBaoInfo"] = [](auto&, PropsValue&) { return false; }; }, -1, 1,
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Rig r;
        FakePropsLoader l;
        l.present = k.present;
        l.refuse = k.refuse;
        l.refuseFile = k.refuseFile;
        if (k.script) k.script(*l.script);
        if (k.loader) r.ports.props = &l;
        r.Start(Line("alice"));
        r.LogIn();
        for (int i = 0; i < 2; ++i) r.Feed(UserInfoPacket(15, "alice", "我", "m1", 1, 1000, "新手"), 100);
        EXPECT_EQ(r.client->R.Props.State, k.state);
        EXPECT_EQ(l.opens, k.opens);
        EXPECT_EQ(r.client->R.Props.Object != nullptr, k.objectKept);
        EXPECT_FALSE(r.client->R.Props.ServiceOn);
        // Two profiles must not double the log, since players' profiles arrive again and again
        // during play.
        EXPECT_LE(r.client->props.log.Lines.size(), 2u);  // one line per kind, not per profile
        if (k.refuseFile) {
            EXPECT_EQ(r.client->props.log.Lines,
                      std::vector<std::string>{
                          "the props component is refused (refused by the test); the table plays without props"});
        }
        // The table plays on.
        r.pump.RunFor(500);
        EXPECT_FALSE(r.host.ended);
    }
}

// The component is handed the seats but has nothing to draw their pictures on: the table
// keeps showing every head, whether the component runs, turned the user down or is missing.
TEST(PropsSeatPictures, EverySeatKeepsItsPicture) {
    struct Case {
        const char* what;
        bool loader;
        std::function<void(PropsScript&)> script;
        int state;
    };
    const Case cases[] = {
        {"the component runs", true, nullptr, 2},
        {"the component turns the user down", true,
         [](PropsScript& s) { s.Answers["SetUserinfo"] = [](auto&, PropsValue& r) { return r = false, true; }; },
         -1},
        {"no component", false, nullptr, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PropsTable table;
        // Has to come before Seat, which is where the players are registered through
        // "SetUserinfo".
        if (k.script) k.script(table.script());
        table.Seat(k.loader);
        EXPECT_EQ(table.p().State, k.state);
        for (int pos = 0; pos < 4; ++pos) {
            SCOPED_TRACE(pos);
            const Control& tou = *table.m().Tou[At(pos)];
            EXPECT_TRUE(tou.Visible);
            EXPECT_TRUE(tou.Enabled);
            // The head of the profile: "m1" for the user, "w3" for the others.
            EXPECT_EQ(tou.Picture, table.c().R.Pictures.HeadPictures[pos == 0 ? 0 : 12]);
        }
    }
}

TEST_F(PropsTest, AWholeHandWithAChestRound) {
    Seat();
    // Drops the calls made while starting, so that the list below holds this hand alone and can be
    // compared from index 0.
    script().Calls.clear();
    StartHand();
    Notice();
    // Four calls in all: one in the tick that ends EndHand and three in RunTicks(3). The first
    // three answer 0 and the fourth brings the result.
    notReadyFor = 3;
    result.Names[0] = "我";
    result.Items[0] = "金币卡|宝石";
    result.Bonus[0] = 1500;
    result.Text[0] = "宝箱奖励00000255";
    EndHand();
    EXPECT_EQ(h().PropsEndShowOpen, 1);
    RunTicks(3);
    // The result is in: the user's five chests wait for a click.
    EXPECT_FALSE(PanelShown());
    EXPECT_TRUE(p().ChestRoundOn);
    EXPECT_EQ(VisibleChests(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(m().ImgProp[2]->Enabled);
    EXPECT_EQ(m().ImgProp[2]->Left, ChestLeft(2));
    EXPECT_EQ(m().ImgProp[2]->Width, 48);
    EXPECT_EQ(m().LbProp->Caption, Caption(5, "请选择一个宝箱打开"));
    // The label's colour is held as red, green, blue, so this is pure red.
    EXPECT_EQ(m().LbProp->ForeColor, 0xFF0000u);
    // The width follows the longer line: nine Chinese characters count as 18 columns of 14 each,
    // 252 in all. Half of that is taken off the caption point, so the left edge is 500 - 126 =
    // 374.
    EXPECT_FLOAT_EQ(m().LbProp->Width, 14 * 18);
    EXPECT_FLOAT_EQ(m().LbProp->Left, kCaptionX - 14 * 18 / 2);

    Click(m().ImgProp[2]);
    Click(m().ImgProp[3]);  // a second click does nothing
    EXPECT_EQ(p().ChestPick[0], 2);
    rig.pump.RunFor(3000);
    EXPECT_TRUE(PanelShown());
    EXPECT_EQ(h().PropsEndShowOpen, 2);
    // The prize is added to the hand's own amount before the panel shows it: 12 + 1500 = 1512.
    EXPECT_EQ(h().CoinsChange[0], 12 + 1500);
    EXPECT_FALSE(m().LbProp->Visible);  // hidden a second after the panel
    // The prize landed on the user's place and stays until the next deal.
    EXPECT_EQ(VisibleChests(), std::vector<int>{2});
    EXPECT_EQ(m().ImgProp[2]->Left, TargetLeft(0));
    EXPECT_EQ(m().ImgProp[2]->Top, kTargetTop);
    EXPECT_EQ(m().ImgProp[2]->Picture, p().PrizePicture);

    struct Expected {
        const char* op;
        std::vector<PropsValue> args;  // empty: not checked
    };
    // The whole conversation in order. "InitShowNext" comes with true when the hand starts and
    // with false once it is settled, and "ShowGif" comes as a pair, on and then off.
    const Expected expected[] = {
        {"InitShowNext", {true}}, {"Rec_MSG", {}},       {"InitShowEnd", {}},
        {"GetScoreInfo", {}},     {"GetScoreInfo", {}},  {"GetScoreInfo", {}},
        {"GetScoreInfo", {}},     {"ShowGif", {int32_t{1}, true}}, {"ShowGif", {int32_t{1}, false}},
        {"InitShowNext", {false}},
    };
    const auto& calls = script().Calls;
    // Stops the test on a different length, as the loop reads expected and calls with the same
    // index; the message lists what was called.
    ASSERT_EQ(calls.size(), std::size(expected)) << ::testing::PrintToString(script().Operations());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].Operation, expected[i].op) << i;
        if (!expected[i].args.empty()) {
            EXPECT_EQ(calls[i].Args, expected[i].args) << i;
        }
    }
    // The end show started with empty result arrays.
    EXPECT_EQ(std::get<PropsArray<std::string>>(calls[3].Args[0]).Cells, std::vector<std::string>(4));

    // The next deal clears the prizes and starts the component's next hand once.
    script().Calls.clear();
    c().clearUp.ClearTable();
    StartHand();
    EXPECT_TRUE(VisibleChests().empty());
    EXPECT_EQ(script().Operations(), std::vector<std::string>{"InitShowNext"});
}

TEST_F(PropsTest, WithoutChestRoundsTheHandSettlesOnceTheResultIsIn) {
    layoutOffered = false;
    Seat();
    EXPECT_EQ(p().State, 1);
    StartHand();
    Notice();
    // Seven calls are needed: one in EndHand, five in the loop, all answered 0 with the first six,
    // and the seventh in the ticks after it.
    notReadyFor = 6;
    result.Text[2] = "道具奖励00000255";
    result.Bonus[2] = 30;
    // A name would normally earn a group of chests. With no layout delivered there is nowhere to
    // put them, so the hand goes straight to the panel.
    result.Names[2] = "Pcarol";
    EndHand();
    for (int tick = 0; tick < 5; ++tick) {
        RunTicks(1);
        EXPECT_FALSE(PanelShown()) << tick;
    }
    RunTicks(3);
    EXPECT_TRUE(PanelShown());
    EXPECT_EQ(script().Count("GetScoreInfo"), 7);
    EXPECT_TRUE(VisibleChests().empty());
    EXPECT_FALSE(p().ChestRoundOn);
    EXPECT_EQ(h().CoinsChange[2], -4 + 30);
    const auto& items = c().F.Score.State[2]->Items;
    // The eight digits at the end of the text set the colour of the line and are cut off before it
    // is listed.
    EXPECT_NE(std::find(items.begin(), items.end(), "道具奖励"), items.end());
    EXPECT_EQ(script().Calls.back().Operation, "InitShowNext");
    EXPECT_EQ(script().Calls.back().Args, std::vector<PropsValue>{false});
}

TEST_F(PropsTest, AHandWithoutANoticeSettlesOnTheFirstTick) {
    Seat();
    StartHand();
    // EndHand returns because the panel is up, not because an end show has opened.
    EndHand();
    EXPECT_TRUE(PanelShown());
    EXPECT_FALSE(h().PropsEndShowDue);
    EXPECT_EQ(script().Count("GetScoreInfo"), 0);
    EXPECT_EQ(script().Calls.back().Operation, "InitShowNext");
}

TEST_F(PropsTest, ACloseDuringTheEndShowWaitsForThePanel) {
    Seat();
    StartHand();
    Notice();
    // Far more than the ticks this test runs, so the end show stays open until notReadyFor is set
    // to 0.
    notReadyFor = 1000;
    EndHand();
    RunTicks(3);
    ASSERT_EQ(h().PropsEndShowOpen, 1);
    // A player leaves while the component still works on the result.
    c().props.RequestClose();
    EXPECT_TRUE(h().PropsCloseRequested);
    EXPECT_EQ(p().State, 2);
    EXPECT_EQ(script().Count("InitExit"), 0);
    notReadyFor = 0;  // the result comes, without prizes
    RunTicks(3);
    EXPECT_TRUE(PanelShown());
    ASSERT_EQ(script().Count("InitExit"), 1);
    EXPECT_EQ(script().Calls.back().Operation, "InitExit");
    EXPECT_EQ(script().Calls.back().Args, std::vector<PropsValue>{int32_t{0}});
    EXPECT_EQ(p().State, 0);
    EXPECT_FALSE(p().ServiceOn);
    EXPECT_EQ(h().PropsEndShowOpen, 0);
    // The clear-up resets the hand's props flags.
    c().clearUp.ClearTable();
    EXPECT_FALSE(h().PropsCloseRequested);
    EXPECT_FALSE(p().HandPropsReset);
}

TEST_F(PropsTest, AClosedComponentIsKeptAndStartedAgain) {
    Seat();
    // Closing ends the service but keeps the object, so the next profile calls "Initdll" a second
    // time on the same one and the library is not opened again.
    c().props.ClosePropsPlugin(0);
    EXPECT_EQ(p().State, 0);
    EXPECT_NE(p().Object, nullptr);
    EXPECT_FALSE(script().Destroyed);
    EXPECT_FALSE(m().LbProp->Visible);
    rig.Feed(UserInfoPacket(15, "alice", "我", "m1", 1, 1000, "新手"), 100);
    EXPECT_EQ(p().State, 2);
    EXPECT_TRUE(p().ServiceOn);
    EXPECT_EQ(loader.opens, 1);
    EXPECT_EQ(script().Count("Initdll"), 2);
    // The final unload closes with code 1 and drops the object.
    c().Close();
    EXPECT_EQ(script().Count("InitExit"), 2);
    EXPECT_TRUE(script().Destroyed);
}

TEST_F(PropsTest, TheNoStakePanelCountsFromFifteen) {
    Seat();
    StartHand();
    Notice();
    result.Text[1] = "宝箱奖励00000255|谢谢";
    result.Bonus[1] = 20;
    // With four zero amounts the hand counts as having no stake, and the panel is built in another
    // way than for a won hand.
    EndHand({0, 0, 0, 0});
    EXPECT_TRUE(h().NoStakeHand);
    RunTicks(3);
    // Only position 1 has a result text but no prize entries: no chests, straight to the panel.
    EXPECT_TRUE(PanelShown());
    EXPECT_TRUE(VisibleChests().empty());
    const auto& bob = c().F.Score.State[1]->Items;
    // Needed before the lines that count back from the end: the size is unsigned, and a shorter
    // list would wrap round to a huge index.
    ASSERT_GE(bob.size(), 5u);
    EXPECT_EQ(bob[bob.size() - 5], "      黄  庄");
    EXPECT_EQ(bob[bob.size() - 3], "宝箱奖励00000255");  // no colour read here
    // The hand itself brings 0 here, so the final score is the bonus alone: 0 + 20 = 20.
    EXPECT_EQ(c().F.Score.State[5]->Items.back(), "最终分：20金币");
    EXPECT_EQ(c().F.Hero.Grade[1]->Items.back(), "       20金币");
    EXPECT_EQ(m().Sysmsg[0]->Items, std::vector<std::string>{"请点击【继续】按钮继续游戏！"});
    EXPECT_EQ(m().Sysmsg[1]->Items, std::vector<std::string>{"游戏将在15秒内开始"});
    EXPECT_EQ(c().R.Table.TurnCountdown, 15);
    EXPECT_TRUE(c().R.Loop.ContinueCountdownOn);
    EXPECT_EQ(h().PropsEndShowOpen, 2);
}

TEST_F(PropsTest, TimedLabels) {
    struct Case {
        // Read as interval, count, font size, colour and alignment. The label hides after interval
        // times count, so 500 * 6 = 3000 ms, and a 0 in either of the two means that it stays.
        std::vector<int32_t> style;
        bool shownAt2900, shownAt3100;
    };
    const Case cases[] = {
        {{500, 6, 12, 255, 2}, true, false},
        {{500, 0, 12, 255, 2}, true, true},
        {{0, 6, 12, 255, 2}, true, true},
        {{500}, true, true},  // a short style: no hide, the rest of the label as it was
    };
    Seat();
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.style));
        // The rectangle gives the width first and the left edge third, which is why 200 and 100
        // are looked for below.
        script().Requests.push_back(PropsRequest(1, "道具到了", {200, 40, 100, 300}, k.style));
        RunTicks(1);
        ASSERT_TRUE(m().LbProp->Visible);
        EXPECT_EQ(m().LbProp->Caption, "道具到了");
        EXPECT_EQ(m().LbProp->Left, 100);
        EXPECT_EQ(m().LbProp->Width, 200);
        if (k.style.size() == 5) {
            // The component's colour has red in its lowest byte, so 255 becomes 0xFF0000 on the
            // label.
            EXPECT_EQ(m().LbProp->ForeColor, 0xFF0000u);
            EXPECT_EQ(m().LbProp->Alignment, 2);
            EXPECT_EQ(m().LbProp->FontSize, 12);
        }
        // The tick above has used 50 ms already, so this looks at 2900 ms and the next run at 3100
        // ms, either side of the 3000 ms limit.
        rig.pump.RunFor(2900 - 50);
        EXPECT_EQ(m().LbProp->Visible, k.shownAt2900);
        rig.pump.RunFor(200);
        EXPECT_EQ(m().LbProp->Visible, k.shownAt3100);
        // Hidden by hand, because three of the cases leave the label up, and the next case must
        // show it by its own request.
        m().LbProp->Visible = false;
    }
}

// Type 3 picks a player to talk to and type 5 opens a player's card, each with a table position as
// text. Only the leading number counts: " 1.4xyz" gives position 1, mask 8, which is Pdave.
// Position 0, the user, numbers past 3 and an empty text do nothing in the chat.
TEST_F(PropsTest, SeatRequestsActAsTheUserWould) {
    struct Case {
        int type;
        const char* text;
        std::string chatPrefix;  // after the request
        bool card;
    };
    const Case cases[] = {
        {3, "2", "你对Pcarol说 ：", false}, {3, "0", "", false},    {3, "4", "", false},
        {3, " 1.4xyz", "你对Pdave说 ：", false}, {3, "2.5", "你对Pcarol说 ：", false},
        {3, "", "", false},                 {5, "3", "", true},     {5, "7", "", false},
    };
    Seat();
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.type) + " " + k.text);
        // Cleared for each case, so that an expected empty prefix proves the request did nothing
        // and is not left over from the case before.
        c().R.Chat.ChatPrefix.clear();
        c().F.Information.form.Visible = false;
        script().Requests.push_back(PropsRequest(k.type, k.text));
        RunTicks(1);
        EXPECT_EQ(c().R.Chat.ChatPrefix, k.chatPrefix);
        EXPECT_EQ(c().F.Information.form.Visible, k.card);
        EXPECT_TRUE(script().Requests.empty());
    }
}

TEST_F(PropsTest, TextsKeysAndPackets) {
    Seat();
    // Drops what login and seating sent, so that only packets caused by the requests are counted.
    rig.socket.ForgetSent();
    const wire::PacketBytes blank = wire::msg::Blank(wire::cmd::PropsMessageB, 0);
    const std::vector<uint8_t> packet(blank.begin(), blank.end());
    script().Requests.push_back(PropsRequest(0, "【系统】你获得了一个宝箱"));
    script().Requests.push_back(PropsRequest(2, "", {}, {}, packet));
    script().Requests.push_back(PropsRequest(2, "", {}, {}, std::vector<uint8_t>(100, 1)));
    script().Requests.push_back(PropsRequest(4, "112"));  // F1 on the table: automatic play
    RunTicks(2);
    EXPECT_TRUE(script().Requests.empty());
    const auto& history = c().F.Talk.Text1->Items;
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.back(), "【系统】你获得了一个宝箱");
    EXPECT_TRUE(InStrip("【系统】你获得了一个宝箱"));
    const auto sent = rig.socket.SentPackets();
    int props = 0;
    // Each comparison adds 1 or 0, so props ends as the number of packets with that command.
    for (const auto& s : sent) props += wire::msg::ReadClient(s).Command == wire::cmd::PropsMessageB;
    EXPECT_EQ(props, 1);  // the short packet is dropped
    EXPECT_TRUE(c().R.Auto.AutoPlayMode);
}

// Every way into automatic play tells the component of F1 once: the key wherever it was
// pressed, the hide button and the title bar's minimise.
TEST_F(PropsTest, EveryWayIntoAutomaticPlayTellsTheComponentOfF1Once) {
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const auto key = [this](Control* target) {
        InputEvent e;
        e.Kind = InputEvent::Type::KeyDown;
        e.OnForm = &m().form;
        e.Target = target;
        e.KeyCode = 112;
        c().OnInput(e);
    };
    const Case cases[] = {
        {"F1 on the window", [&] { key(nullptr); }},
        {"F1 in the chat line", [&] { key(m().Chat); }},
        {"F1 on the table", [&] { key(m().Pic1); }},
        {"F1 on the lower strip", [&] { key(m().Pic2); }},
        {"F1 on the message lines", [&] { key(m().Sysmsg[0]); }},
        {"the hide button", [&] { Click(m().AnNiu[4]); }},
        {"the title bar's minimise", [&] { Click(m().ImgMin[0]); }},
    };
    Seat();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Restoring the window ends the automatic play of the case before. The calls are cleared
        // after it, since restoring also makes a call to the component.
        c().OnWindowStateChanged(WindowState::Normal);
        ASSERT_FALSE(c().R.Auto.AutoPlayMode);
        script().Calls.clear();
        k.act();
        EXPECT_TRUE(c().R.Auto.AutoPlayMode);
        EXPECT_EQ(m().form.State, WindowState::Minimised);
        EXPECT_EQ(script().Count("SetKeyDown"), 1);
        for (const PropsCall& call : script().Calls)
            if (call.Operation == "SetKeyDown") {
                EXPECT_EQ(call.Args, std::vector<PropsValue>{int32_t{112}});
            }
    }
}

// The user's 1500 over ten steps grows by 150 each time, and the last step puts in the exact
// amounts in place of a computed one.
TEST_F(PropsTest, PrizeCountStepsToTheExactAmount) {
    Seat();
    StartHand();
    Notice();
    result.Names[0] = "我";
    result.Bonus[0] = 1500;
    result.Bonus[1] = -30;  // shows 0 while counting, its exact amount at the end
    result.Names[1] = "Pbob";
    EndHand();
    RunTicks(3);
    ASSERT_TRUE(p().ChestRoundOn);
    Click(m().ImgProp[0]);
    const auto seen = Captions(1200);
    // The widest amount, "1500", has four characters, so every amount is padded to four and the
    // lines keep their places while counting: " -30" for the other player.
    EXPECT_EQ(p().AmountWidth, 4);
    std::vector<std::string> expected{""};
    // Nine captions, from 0 to 150 * 8 = 1200. The negative amount stays at 0 in all of them.
    for (int k = 0; k <= 8; ++k)
        expected.push_back("我" + PadLeft(std::to_string(150 * k), 4) + "金币\r\nPbob   0金币");
    expected.push_back("我1500金币\r\nPbob -30金币");
    ASSERT_GE(seen.size(), expected.size());
    // Compares the end of the list only, because the captions before the count, from the choosing
    // and opening of the chests, are not part of this test.
    EXPECT_EQ(std::vector<std::string>(seen.end() - static_cast<std::ptrdiff_t>(expected.size()), seen.end()),
              expected);
    // The amounts went to the history and the strip too.
    EXPECT_EQ(c().F.Talk.Text1->Items.back(), "Pbob -30金币");
    EXPECT_TRUE(InStrip("我1500金币\r\nPbob -30金币"));
    EXPECT_EQ(m().LbProp->ForeColor, 0xFFFF00u);
}

TEST_F(PropsTest, TheChestDrawFavoursTheMiddleThree) {
    struct Case {
        double u;
        int chest;
    };
    const Case cases[] = {{0.0, 0}, {0.12, 0}, {0.125, 0}, {0.13, 1}, {0.375, 2}, {0.5, 2},
                          {0.625, 2}, {0.874, 3}, {0.875, 4}, {0.999, 4}};
    Seat();
    for (const Case& k : cases) {
        // Takes the place of the random source, so the draw depends on the case alone.
        c().props.chests.Uniform = [&] { return k.u; };
        EXPECT_EQ(c().props.chests.DrawChest(), k.chest) << k.u;
    }
}

TEST_F(PropsTest, TheUserWhoDoesNotClickGetsADrawnChestAtZero) {
    Seat();
    c().props.chests.Uniform = [] { return 0.6; };  // 2.4 rounds to chest 2
    StartHand();
    Notice();
    result.Names[0] = "我";
    result.Items[0] = "宝石";
    EndHand();
    ASSERT_TRUE(p().ChestRoundOn);
    const char* pick = "请选择一个宝箱打开";
    // Includes the 0: a user's round runs all the way down before a chest is drawn, while a round
    // of other players only ends at 2.
    const auto counts = Countdown(7000, pick);
    EXPECT_EQ(counts, (std::vector<std::string>{Caption(5, pick), Caption(4, pick), Caption(3, pick),
                                                Caption(2, pick), Caption(1, pick), Caption(0, pick)}));
    EXPECT_EQ(p().ChestPick[0], 2);
    EXPECT_FALSE(p().ChestRoundOn);
    EXPECT_TRUE(PanelShown());
}

TEST_F(PropsTest, OnlyOtherPlayersChestsOpenByThemselvesAtTwo) {
    Seat();
    // The groups follow the winners, not the positions: the first winner gets chests 0 to 4, the
    // next 5 to 9. A draw of 1 therefore means chest 1 for position 2 and chest 5 + 1 = 6 for
    // position 3.
    c().props.chests.Uniform = [] { return 0.3; };  // 1.2: the second chest of each group
    StartHand();
    Notice();
    result.Names[2] = "Pcarol";
    result.Items[2] = "宝石";
    result.Names[3] = "Pdave";
    // A name without items is enough to get a group of chests.
    EndHand();
    ASSERT_TRUE(p().ChestRoundOn);
    EXPECT_EQ(VisibleChests(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The user has no prize here, so no chest may be clicked, although all ten are shown.
    for (int s : VisibleChests()) EXPECT_FALSE(m().ImgProp[At(s)]->Enabled) << s;
    EXPECT_EQ(p().ChestPick[2], 1);
    EXPECT_EQ(p().ChestPick[3], 6);
    const char* wait = "请等待玩家打开宝箱";
    EXPECT_EQ(Countdown(6000, wait),
              (std::vector<std::string>{Caption(4, wait), Caption(3, wait), Caption(2, wait)}));
    EXPECT_TRUE(PanelShown());
    EXPECT_EQ(VisibleChests(), (std::vector<int>{1, 6}));
    // The prizes end on the targets of their owners' positions, so chest 1 goes to position 2 at
    // left 250.
    EXPECT_EQ(m().ImgProp[1]->Left, TargetLeft(2));
    EXPECT_EQ(m().ImgProp[6]->Left, TargetLeft(3));
}

TEST_F(PropsTest, TheBankAndTheRestoredWindowReachTheComponent) {
    Seat();
    script().Calls.clear();
    Click(m().Bank);
    c().OnWindowStateChanged(WindowState::Minimised);
    c().OnWindowStateChanged(WindowState::Normal);
    // Three events but two calls: minimising the window through this path tells the component
    // nothing.
    ASSERT_EQ(script().Operations(), (std::vector<std::string>{"setbankstate", "FixBuffPos"}));
    EXPECT_EQ(script().Calls[0].Args, std::vector<PropsValue>{int32_t{0}});
}

// A component that answers badly never stops the table: the bad request is dropped and said
// once, the queue drains, and a hand still settles.
TEST_F(PropsTest, ABadComponentLeavesTheTablePlaying) {
    struct Case {
        const char* name;
        std::function<void(PropsTable&)> arrange;
        int stateAfter;       // the plug-in's state once the hand is settled
        std::string logKind;  // the kind of line said once
    };
    // Queues the whole list twice, so the same mistake comes round again and must not be logged
    // again. The list is copied into the lambda, which runs long after this call has returned.
    const auto requests = [](std::vector<std::vector<PropsValue>> list) {
        return [list](PropsTable& t) {
            for (int round = 0; round < 2; ++round)
                for (const auto& r : list) t.script().Requests.push_back(r);
        };
    };
    std::vector<PropsValue> textAsNumber = PropsRequest(0);
    // In a request the text is value 1, the type value 3 and the rectangle value 4; each of these
    // three spoils one of them and leaves the rest in order.
    textAsNumber[1] = int32_t{5};
    std::vector<PropsValue> typeAsText = PropsRequest(0, "x");
    typeAsText[3] = std::string("zero");
    std::vector<PropsValue> rectAsText = PropsRequest(1, "x");
    rectAsText[4] = std::string("1,2,3,4");
    const Case cases[] = {
        {"a text that is a number", requests({textAsNumber}), 2, "request a text that is not text"},
        {"a type that is text", requests({typeAsText}), 2, "request a type that is not a number"},
        {"a rectangle that is text", requests({rectAsText}), 2, "label shape"},
        {"a short rectangle", requests({PropsRequest(1, "x", {10, 10, 10})}), 2, "label shape"},
        {"a rectangle off the window", requests({PropsRequest(1, "x", {100, 100, 5000, 10})}), 2,
         "label rect"},
        {"an unknown type", requests({PropsRequest(9, "x"), PropsRequest(-7, "x")}), 2, "type"},
        {"a huge queue",
         [](PropsTable& t) {
             // Claims about a billion waiting requests on every call. The client must take a
             // limited number in a tick, or the test would hang here.
             t.script().Answers["CheckSendBuff"] = [](auto&, PropsValue& r) { return r = int32_t{1 << 30}, true; };
         },
         2, "many requests"},
        {"a failing request call",
         [](PropsTable& t) {
             t.script().Requests.push_back(PropsRequest(0, "x"));
             t.script().Answers["GetSendBuff"] = [](auto&, PropsValue&) { return false; };
         },
         -1, "fail GetSendBuff"},
        {"a throwing forward",
         [](PropsTable& t) {
             // Is reached only when Notice forwards its packet during the hand, so the component
             // fails in the middle of play and the hand must settle without it.
             t.script().Answers["Rec_MSG"] = [](auto&, PropsValue&) -> bool { throw std::runtime_error("boom"); };
         },
         -1, "fail Rec_MSG"},
        {"an argument list that grows",
         [](PropsTable& t) {
             t.script().Answers["InitShowEnd"] = [](std::vector<PropsValue>& a, PropsValue&) {
                 a.emplace_back(int32_t{1});
                 return true;
             };
         },
         -1, "fail InitShowEnd"},
        {"a result of the wrong shape",
         [](PropsTable& t) {
             t.script().Answers["GetScoreInfo"] = [](std::vector<PropsValue>& a, PropsValue& r) {
                 // Two texts where four are due, and further down a 4 by 2 table where 2 by 4 is
                 // due; eight cells are not enough if the shape differs. Wrong data loses only
                 // this result, so the state stays 2, whereas a failed call ends in -1.
                 a[0] = PropsArray<std::string>{2, 0, {"a", "b"}};
                 a[1] = PropsArray<double>{4, 0, {1, 2, 3, 4}};
                 a[2] = PropsArray<std::string>{4, 2, std::vector<std::string>(8, "x")};
                 r = int32_t{1};
                 return true;
             };
         },
         2, "score"},
        {"a result that fails",
         [](PropsTable& t) { t.script().Answers["GetScoreInfo"] = [](auto&, PropsValue&) { return false; }; },
         -1, "fail GetScoreInfo"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PropsTable t;
        t.Seat();
        k.arrange(t);
        t.RunTicks(4);
        // Once a call has failed the client no longer asks for requests, so some may be left in
        // the queue; a running component must have been drained.
        EXPECT_TRUE(t.script().Requests.empty() || t.p().State < 0);
        t.StartHand();
        t.Notice();
        t.EndHand();
        t.RunTicks(10);
        EXPECT_TRUE(t.PanelShown());
        EXPECT_FALSE(t.h().PropsEndShowDue);
        EXPECT_EQ(t.p().State, k.stateAfter);
        EXPECT_TRUE(t.c().props.log.Logged(k.logKind)) << ::testing::PrintToString(t.c().props.log.Lines);
        const auto& lines = t.c().props.log.Lines;
        // A set drops repeats, so equal sizes mean that no line was logged twice.
        EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size());
        EXPECT_FALSE(t.rig.host.ended);
        // The table still plays: the next hand deals.
        t.c().clearUp.ClearTable();
        t.StartHand();
        EXPECT_GT(t.c().R.Table.Seats[0].HandCount, 0);
    }
}

// First spoils one value at a time and reads the layout directly, then has a running component
// deliver a bad one. Losing the layout costs the chests alone, and the component goes on in state
// 1.
TEST_F(PropsTest, AChestLayoutThatCannotBeUsedMeansNoChests) {
    struct Case {
        const char* name;
        std::function<void(std::vector<PropsValue>&)> spoil;
    };
    const Case cases[] = {
        {"places of the wrong shape", [](auto& l) { l[0] = PropsArray<int32_t>{14, 2, std::vector<int32_t>(28)}; }},
        {"places with too few cells", [](auto& l) { l[0] = PropsArray<int32_t>{15, 2, std::vector<int32_t>(20)}; }},
        {"a point that is text", [](auto& l) { l[1] = std::string("500,350"); }},
        {"a count without an interval", [](auto& l) { l[4] = PropsArray<int32_t>{2, 0, {0, 10}}; }},
        {"no chest picture", [](auto& l) { l[5] = PropsValue{}; }},
        {"a size that is not a number", [](auto& l) { l[6] = PropsArray<double>{2, 0, {48, std::nan("")}}; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PropsState into;
        // A fresh valid layout for each case, so the one spoiled value is the only reason for the
        // refusal.
        auto l = Layout();
        k.spoil(l);
        std::string why;
        EXPECT_FALSE(props_values::ReadLayout(l, into, why));
        EXPECT_FALSE(why.empty());
    }
    script().Answers["GetBaoInfo"] = [](std::vector<PropsValue>& a, PropsValue& r) {
        // The copy has the same nine values as the argument list, so its length stays right and
        // only the first value is at fault.
        a = Layout();
        a[0] = int32_t{3};
        r = true;
        return true;
    };
    Seat();
    EXPECT_EQ(p().State, 1);
    EXPECT_TRUE(c().props.log.Logged("layout"));
}

}  // namespace
}  // namespace tg::test
