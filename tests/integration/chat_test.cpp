// Talking at a seated table: lines worded for this user, the Enter gate, addressing and taking
// the address back, quick phrases with their bubbles and voices, bad lines, and the F keys by
// focus.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "bounded.h"
#include "fakes.h"
#include "ui/ini_file.h"
#include "wire/cp936.h"

namespace tg::test {
namespace {

// The user is alice at seat 0, nicknamed 我; position 1 is dave (Pdave), 2 carol (Pcarol),
// 3 bob (Pbob).
constexpr uint8_t kMaskAt[4] = {1, 8, 4, 2};

class ChatTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.SeatTable(0);
        sentBefore = rig.socket.SentPackets().size();
    }

    Client& c() { return *rig.client; }
    MainFormView& m() { return c().F.Main; }

    void Event(InputEvent::Type kind, Control* target, Form* form = nullptr) {
        InputEvent e;
        e.Kind = kind;
        e.OnForm = form ? form : &m().form;
        e.Target = target;
        c().OnInput(e);
    }
    void Type(const std::string& text) {
        m().Chat->Caption = text;
        m().Chat->SelStart = static_cast<int>(wire::SplitUtf8(text).size());
        Event(InputEvent::Type::Change, m().Chat);
    }
    void Press(const std::string& typed) {
        InputEvent e;
        e.Kind = InputEvent::Type::KeyPress;
        e.OnForm = &m().form;
        e.Target = m().Chat;
        e.Text = typed;
        c().OnInput(e);
    }
    void Key(int code, Control* target) {
        InputEvent e;
        e.Kind = InputEvent::Type::KeyDown;
        e.OnForm = &m().form;
        e.Target = target;
        e.KeyCode = code;
        c().OnInput(e);
    }
    // The chat packets the client sent since the test began, as (values, UTF-8 text).
    std::vector<std::pair<std::array<int16_t, 4>, std::string>> Sent() {
        rig.pump.RunFor(200);
        std::vector<std::pair<std::array<int16_t, 4>, std::string>> out;
        const auto all = rig.socket.SentPackets();
        for (std::size_t i = sentBefore; i < all.size(); ++i) {
            const auto v = wire::msg::ReadClient(all[i]);
            if (v.Command != wire::cmd::ChatLine) continue;
            out.push_back({v.Values, wire::Cp936ToUtf8(wire::msg::ReadChatText(all[i]))});
        }
        return out;
    }
    void Receive(int fromPos, wire::msg::ChatFields fields, const std::string& utf8) {
        const uint8_t seat = fromPos < 0 ? 0 : kMaskAt[fromPos];
        rig.Feed(wire::msg::ChatLine(seat, fields, wire::Utf8ToCp936(utf8)));
    }
    const std::vector<std::string>& History() { return c().F.Talk.Text1->Items; }

    Rig rig;
    std::size_t sentBefore = 0;
};

TEST_F(ChatTest, LinesAreWordedForThisUser) {
    struct Case {
        const char* name;
        int from;           // position, -1 for the system
        uint8_t addressee;  // seat mask
        const char* text;
        const char* shown;
        bool blinks;
    };
    const Case cases[] = {
        {"own line", 0, 0, "我说道： hi", "你说道： hi", false},
        {"a line to me", 1, kMaskAt[0], "hello", "Pdave对你说道： hello", true},
        {"a line to another", 1, kMaskAt[2], "hello", "Pdave对Pcarol说道： hello", true},
        {"my line to another", 0, kMaskAt[3], "hey", "你对Pbob说道： hey", false},
        {"filtered", 2, 0, "Pcarol说道： 他妈的Shit", "Pcarol说道： Shit", true},
        {"the system, as it is", -1, 0, "他妈的 系统", "他妈的 系统", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        m().Sysmsg[0]->Clear(), m().Sysmsg[1]->Clear();
        c().R.Loop.ChatBlinkCount = 0;
        Receive(k.from, {0, k.addressee, 0, 0}, k.text);
        ASSERT_FALSE(History().empty());
        EXPECT_EQ(History().back(), k.shown);
        EXPECT_EQ(m().Sysmsg[0]->Items, std::vector<std::string>{k.shown});
        EXPECT_EQ(c().R.Loop.ChatBlinkCount > 0, k.blinks);
    }
    // The strip keeps the last two lines, the older on top.
    Receive(1, {}, "one");
    Receive(1, {}, "two");
    EXPECT_EQ(m().Sysmsg[0]->Items, std::vector<std::string>{"one"});
    EXPECT_EQ(m().Sysmsg[1]->Items, std::vector<std::string>{"two"});
    Receive(1, {}, "three");
    EXPECT_EQ(m().Sysmsg[0]->Items, std::vector<std::string>{"two"});
    EXPECT_EQ(m().Sysmsg[1]->Items, std::vector<std::string>{"three"});
    EXPECT_EQ(c().F.Talk.Text1->TopIndex, static_cast<int>(History().size()) - 1);
}

TEST_F(ChatTest, ANameWithAFilteredWordIsFilteredToo) {
    rig.Feed(UserInfoPacket(2, "bob", "色情王", "w3", 0, 510, "雀圣"));  // bob, position 3
    Receive(3, {0, kMaskAt[0], 0, 0}, "hi");
    EXPECT_EQ(History().back(), "王对你说道： hi");
}

TEST_F(ChatTest, EnterSendsOnceIn800Milliseconds) {
    Type("hi");
    Press("\r");
    Type("again");
    Press("\r");  // too soon
    EXPECT_EQ(m().Chat->Caption, "");
    EXPECT_EQ(History().back(), "（发送消息太快！）");
    rig.pump.RunFor(800);
    Type("later");
    Press("\r");
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].second, "我说道： hi");
    EXPECT_EQ(sent[0].first, (std::array<int16_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(sent[1].second, "我说道： later");

    // An empty box sends nothing but still closes the gate; the send button ignores it.
    rig.pump.RunFor(1000);
    Press("\r");
    Type("button");
    Press("\r");
    EXPECT_EQ(History().back(), "（发送消息太快！）");
    Type("button");
    Event(InputEvent::Type::Click, m().AnNiu[0]);
    EXPECT_EQ(Sent().back().second, "我说道： button");
}

TEST_F(ChatTest, AnAddressComesWithAHeadClickAndGoesWithOneBackspace) {
    Type("hi");
    Event(InputEvent::Type::Click, m().Tou[2]);
    EXPECT_EQ(m().Chat->Caption, "你对Pcarol说 ：hi");
    EXPECT_EQ(m().form.FocusTarget, m().Chat);
    // Another head replaces the address, not the text.
    Event(InputEvent::Type::Click, m().Tou[1]);
    EXPECT_EQ(m().Chat->Caption, "你对Pdave说 ：hi");
    Press("\r");
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, "hi");
    EXPECT_EQ(sent[0].first[1], kMaskAt[1]);

    // Backspace with the caret inside the address takes the whole address out.
    rig.pump.RunFor(1000);
    Type("yo");
    Event(InputEvent::Type::Click, m().Tou[3]);
    m().Chat->SelStart = 3;
    Press("\b");
    m().Chat->Caption = "你对bob说 ：yo";  // what the box shows after its own Backspace
    Event(InputEvent::Type::Change, m().Chat);
    EXPECT_EQ(m().Chat->Caption, "yo");
    EXPECT_EQ(c().R.Chat.ChatTarget, 0);
    Press("\r");
    EXPECT_EQ(Sent().back().second, "我说道： yo");
    EXPECT_EQ(Sent().back().first[1], 0);
}

TEST_F(ChatTest, PhrasesTravelWithTheirNumbersAndRaiseBubblesAndVoices) {
    {
        std::ofstream f(rig.host.programDir + "/chat.txt");
        f << "[chat]\nnum=3\n1=first\n3=third\n5=extra\n";  // key 2 missing, key 5 beyond num
    }
    Event(InputEvent::Type::Click, m().imgword2);
    ASSERT_TRUE(c().F.huifu.form.Visible);
    EXPECT_EQ(c().F.huifu.List2->Items.size(), 14u);
    EXPECT_EQ(c().F.huifu.List1->Items, (std::vector<std::string>{"first", "", "third"}));

    // Double-clicking 快点! (row 3) sends code 5 and plays the user's own clip.
    InputEvent dbl;
    dbl.Kind = InputEvent::Type::DblClick;
    dbl.OnForm = &c().F.huifu.form;
    dbl.Target = c().F.huifu.List2;
    dbl.ListRow = 3;
    c().OnInput(dbl);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, (std::array<int16_t, 4>{2, 0, 97, 5}));
    EXPECT_EQ(sent[0].second, "我说道： 快点!");
    ASSERT_FALSE(rig.sound.played.empty());
    EXPECT_TRUE(rig.sound.played.back().ends_with("a5.wav")) << rig.sound.played.back();
    EXPECT_FALSE(c().F.huifu.form.Visible);
    // An empty row of chat.txt says nothing.
    dbl.Target = c().F.huifu.List1;
    dbl.ListRow = 1;
    c().OnInput(dbl);
    EXPECT_EQ(Sent().size(), 1u);

    // From position 3 (bob): the receiver's own text of the phrase in bob's bubble, bob's voice.
    rig.sound.played.clear();
    Receive(3, {2, 0, 97, 5}, "Pbob说道： 快点!");
    const SpeakBoxView& bubble = c().F.SpeakBox[2];
    EXPECT_TRUE(bubble.form.Visible);
    EXPECT_EQ(bubble.labPhrase->Caption, "快点!");
    EXPECT_FLOAT_EQ(bubble.form.Left, m().form.Left + 11400.0f / 15 * c().R.Settings.ScaleX);
    EXPECT_FLOAT_EQ(bubble.form.Top, m().form.Top + 3000.0f / 15 * c().R.Settings.ScaleY);
    const PlayerInfo& bob = c().R.Seating.Players[3];
    ASSERT_EQ(rig.sound.played.size(), 1u);
    EXPECT_EQ(rig.sound.played[0], c().audio.VoicePath(bob, "a5.wav"));
    EXPECT_TRUE(rig.sound.played[0].ends_with("/../common/tianjin/v" + bob.VoiceSet + bob.VoiceNumber +
                                              std::to_string(bob.Sex) + std::to_string(bob.VoiceSex) + "a5.wav"));

    // It fades in, stays, fades out and goes.
    rig.pump.RunFor(SpeakBoxView::kFadeTickMs * 30);
    EXPECT_GE(bubble.form.Opacity, 200);
    rig.pump.RunFor(SpeakBoxView::kFadeTickMs * 200);
    EXPECT_TRUE(bubble.form.Visible);
    rig.pump.RunFor(SpeakBoxView::kFadeTickMs * 110);
    EXPECT_FALSE(bubble.form.Visible);

    // An own-list phrase shows the receiver's own row; a row the receiver lacks, no bubble.
    Receive(1, {1, 0, 0, 3}, "Pdave说道： whatever dave has");
    EXPECT_EQ(c().F.SpeakBox[0].labPhrase->Caption, "third");
    Receive(2, {1, 0, 0, 9}, "Pcarol说道： more");
    EXPECT_FALSE(c().F.SpeakBox[1].form.Visible);
}

// The whole list comes from one reading of the file, however many phrases it holds: counted
// as the kernel sees the file opened, not by the clock.
TEST_F(ChatTest, OwnPhrasesComeFromOneReadingOfTheFile) {
    const std::string path = rig.host.programDir + "/chat.txt";
    {
        std::ofstream f(path);
        f << "[chat]\nnum=200\n";
        for (int k = 1; k <= 200; ++k) f << k << "=phrase " << k << "\n";
    }
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Closes are watched too: the kernel folds an event into the one before it when they are
    // the same, so opens one after another would count as one.
    ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
    Event(InputEvent::Type::Click, m().imgword1);
    int opens = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
        for (const char* at = events; at < events + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            opens += (event->mask & IN_OPEN) != 0;
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(opens, 1);
    ASSERT_EQ(c().F.huifu.List1->Items.size(), 200u);
    EXPECT_EQ(c().F.huifu.List1->Items.back(), "phrase 200");
}

// Something in the place of chat.txt that is not a whole phrase file: the window opens at once
// with the built-in phrases and none of the user's own, as without the file, and stderr says
// which file was refused and why, once.
TEST_F(ChatTest, APhraseFileThatCannotBeReadGivesTheWindowWithoutOwnPhrases) {
    namespace fs = std::filesystem;
    const std::string path = rig.host.programDir + "/chat.txt";
    const auto cases = test::NotWholeFilesAt(path, "[chat]\nnum=1\n1=hi\n", classIniFile::kFileLimit);
    for (const test::NotAWholeFile& k : cases) {
        SCOPED_TRACE(k.Name);
        fs::remove(path);
        k.Make();
        c().F.huifu.form.Loaded = c().F.huifu.form.Visible = false;
        ::testing::internal::CaptureStderr();
        test::RunBounded(k.Name, [&] { Event(InputEvent::Type::Click, m().imgword1); });
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(c().F.huifu.form.Visible);
        EXPECT_TRUE(c().F.huifu.List1->Items.empty());
        EXPECT_EQ(c().F.huifu.List2->Items.size(), 14u);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(path + " is refused (" + k.Reason), std::string::npos) << said;
    }
}

// An installed copy: the phrase window lists the user's own chat.txt from the user's folder when
// there is anything under that name, else the phrases shipped with the table; a table with no
// user folder lists the shipped ones.
TEST_F(ChatTest, ThePhraseWindowTakesTheUsersFileElseTheShippedOne) {
    namespace fs = std::filesystem;
    const std::string base = rig.host.programDir;
    const std::string shipped = base + "/share/chat.txt";
    const std::string userDir = base + "/user";
    fs::create_directories(base + "/share");
    fs::create_directories(userDir);
    {
        std::ofstream f(shipped);
        f << "[chat]\nnum=2\n1=shipped one\n2=shipped two\n";
    }
    struct Case {
        const char* name;
        std::string user;  // the user's folder ("" none)
        std::function<void()> make;  // what stands at <user>/chat.txt
        std::vector<std::string> listed;
    };
    const std::string own = userDir + "/chat.txt";
    const std::vector<Case> cases = {
        {"no own file", userDir, [&] { fs::remove(own); }, {"shipped one", "shipped two"}},
        {"no user folder", "", [&] { fs::remove(own); }, {"shipped one", "shipped two"}},
        {"an own file", userDir,
         [&] {
             std::ofstream f(own);
             f << "[chat]\nnum=1\n1=mine\n";
         },
         {"mine"}},
        // A file of the user's that the reader refuses stays theirs: no phrases, not the shipped.
        {"an own folder in its place", userDir,
         [&] {
             fs::remove(own);
             fs::create_directory(own);
         },
         {}},
        {"an own link to nowhere", userDir,
         [&] {
             fs::remove(own);
             fs::create_symlink(base + "/nowhere", own);
         },
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TableFolders folders = rig.host.Host::Folders();
        folders.User = k.user;
        folders.ShippedPhrases = shipped;
        rig.host.folders = folders;
        k.make();
        c().F.huifu.form.Loaded = c().F.huifu.form.Visible = false;
        ::testing::internal::CaptureStderr();
        Event(InputEvent::Type::Click, m().imgword1);
        ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(c().F.huifu.form.Visible);
        EXPECT_EQ(c().F.huifu.List1->Items, k.listed);
        EXPECT_EQ(c().F.huifu.List2->Items.size(), 14u);
    }
    fs::remove_all(own);
}

TEST_F(ChatTest, BadLinesHaveADefinedOutcome) {
    struct Case {
        const char* name;
        wire::msg::ChatFields fields;
        std::string cp936;
        bool bubble;
        bool voice;
        std::size_t items;  // history items it becomes
    };
    const Case cases[] = {
        {"phrase number out of range", {2, 0, 97, 99}, wire::Utf8ToCp936("Pdave说道： ?"), false, false, 1},
        {"code 4, never sent", {2, 0, 97, 4}, wire::Utf8ToCp936("x"), true, false, 1},
        {"not the clip letter", {2, 0, 47, 5}, wire::Utf8ToCp936("x"), true, false, 1},
        {"negative row", {1, 0, 0, -3}, wire::Utf8ToCp936("x"), false, false, 1},
        {"undecodable text", {}, std::string("\x81\x20\xFF\xFE", 4), false, false, 1},
        // 45 characters, then four items of a blank and at most 44.
        {"a text filling the field", {}, std::string(200, 'a'), false, false, 5},
        {"an addressee nobody is", {0, 0x70, 0, 0}, wire::Utf8ToCp936("hm"), false, false, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (SpeakBoxView& b : c().F.SpeakBox) b.form.Visible = false;
        rig.sound.played.clear();
        const std::size_t before = History().size();
        rig.Feed(wire::msg::ChatLine(kMaskAt[1], k.fields, k.cp936));
        EXPECT_EQ(History().size() - before, k.items);
        EXPECT_EQ(c().F.SpeakBox[0].form.Visible, k.bubble);
        EXPECT_EQ(!rig.sound.played.empty(), k.voice);
        EXPECT_FALSE(rig.host.ended);
    }
}

TEST_F(ChatTest, FunctionKeysByFocus) {
    // F1 in the chat line: automatic play that answers at once.
    c().R.Table.TurnSeconds = 8;
    Key(112, m().Chat);
    EXPECT_TRUE(c().R.Auto.AutoPlayMode);
    EXPECT_EQ(c().R.Table.TurnSeconds, 0);
    // F1 on the window itself keeps the decision time.
    c().OnWindowStateChanged(WindowState::Normal);
    ASSERT_FALSE(c().R.Auto.AutoPlayMode);
    Key(112, nullptr);
    EXPECT_TRUE(c().R.Auto.AutoPlayMode);
    EXPECT_EQ(c().R.Table.TurnSeconds, 8);
    // The Alt, C sequence brings the history up where it belongs; in the history it hides it.
    Key(18, nullptr);
    Key(67, nullptr);
    EXPECT_TRUE(c().F.Talk.form.Visible);
    EXPECT_FLOAT_EQ(c().F.Talk.form.Left, m().Pic1->Left + m().form.Left + 0.3f * m().Pic1->Width);
    InputEvent k;
    k.Kind = InputEvent::Type::KeyDown;
    k.OnForm = &c().F.Talk.form;
    k.Target = c().F.Talk.Text1;
    k.KeyCode = 18;
    c().OnInput(k);
    k.KeyCode = 67;
    c().OnInput(k);
    EXPECT_FALSE(c().F.Talk.form.Visible);
}

// A phrase said just before the table is cleared for the next hand goes with the clear-up,
// whichever way the clear-up comes; the next phrase from that place shows in a bubble again.
TEST_F(ChatTest, TheClearUpBetweenHandsTakesTheBubblesAway) {
    struct Case {
        const char* name;
        std::function<void()> clearUp;
    };
    const auto press = [this] { Event(InputEvent::Type::Click, m().AnNiu[2]); };
    const Case cases[] = {
        {"the continue button", press},
        {"the continue countdown", [this] { rig.pump.RunFor(13000); }},
        {"everybody else ready", [this] {
             c().R.Seating.HandBegun = -1;
             for (int seat = 1; seat < 4; ++seat)
                 rig.Feed(wire::msg::ReadyMark(Rig::Account(seat)), 100);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The hand is over and the continue prompt is up.
        c().R.Loop.TableCleared = false;
        c().R.Hand.ContinueDue = true;
        for (Control* ok : m().OK) ok->Visible = false;
        rig.Feed(wire::msg::TableStatusHandOver(true, 0), 100);
        ASSERT_EQ(c().R.Buttons.ButtonLocked[2], 0);
        Receive(2, {2, 0, 97, 5}, "Pcarol说道： 快点!");
        const SpeakBoxView& bubble = c().F.SpeakBox[1];
        ASSERT_TRUE(bubble.form.Visible);
        rig.pump.RunFor(SpeakBoxView::kFadeTickMs * 30);  // fully faded in

        k.clearUp();
        ASSERT_TRUE(c().R.Loop.TableCleared);
        EXPECT_FALSE(bubble.form.Visible);
        EXPECT_FALSE(bubble.form.Loaded);
        EXPECT_FALSE(bubble.tmrFadeIn.Enabled());
        // Nothing of it comes back while the fade it had would have lasted.
        bool seen = false;
        for (int t = 0; t < 400; ++t) {
            rig.pump.RunFor(SpeakBoxView::kFadeTickMs);
            seen = seen || bubble.form.Visible || bubble.form.Opacity > 0;
        }
        EXPECT_FALSE(seen);

        Receive(2, {2, 0, 97, 2}, "Pcarol说道： 别磨叽了,快打!");
        EXPECT_TRUE(bubble.form.Visible);
        EXPECT_EQ(bubble.labPhrase->Caption, "别磨叽了,快打!");
        rig.pump.RunFor(SpeakBoxView::kFadeTickMs * 30);
        EXPECT_GE(bubble.form.Opacity, 200);
        rig.pump.RunFor(SpeakBoxView::kFadeTickMs * 400);  // and it fades out as ever
        EXPECT_FALSE(bubble.form.Visible);
    }
}

TEST_F(ChatTest, BubblesKeepOutOfAMinimisedTable) {
    Receive(2, {2, 0, 97, 1}, "Pcarol说道： 想跑了是吧,全国都解放了!");
    ASSERT_TRUE(c().F.SpeakBox[1].form.Visible);
    c().OnWindowStateChanged(WindowState::Minimised);
    EXPECT_FALSE(c().F.SpeakBox[1].form.Visible);
    rig.sound.played.clear();
    Receive(2, {2, 0, 97, 2}, "Pcarol说道： 别磨叽了,快打!");
    EXPECT_FALSE(c().F.SpeakBox[1].form.Visible);  // no bubble, but the line and the voice
    EXPECT_EQ(History().back(), "Pcarol说道： 别磨叽了,快打!");
    EXPECT_EQ(rig.sound.played.size(), 1u);
}

}  // namespace
}  // namespace tg::test
