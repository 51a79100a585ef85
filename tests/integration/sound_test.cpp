// The table's sounds on a recording device: what one hand asks of the one channel, the three
// switches and the settings window's OK and Cancel, and a device that cannot be opened.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fakes.h"

namespace tg::test {
namespace {

// Seat masks by position when the user sits at seat 0.
constexpr uint8_t kMaskAt[4] = {1, 8, 4, 2};

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.host.programDir += "/bin";
        std::filesystem::create_directories(rig.host.programDir);
        rig.SeatTable(0);
    }
    Client& c() { return *rig.client; }

    // The channel's events while fn runs, as file names; each sound stops the one before.
    std::vector<std::string> During(const std::function<void()>& fn) {
        rig.sound.events.clear();
        fn();
        return rig.sound.events;
    }
    // The files played, without the stops between them.
    static std::vector<std::string> Played(const std::vector<std::string>& events) {
        std::vector<std::string> out;
        for (const std::string& e : events)
            if (e != "stop") out.push_back(e);
        return out;
    }
    std::string Voice(int pos, const std::string& clip) {
        const PlayerInfo& p = c().R.Seating.Players[static_cast<std::size_t>(pos)];
        return "play v" + p.VoiceSet + p.VoiceNumber + std::to_string(p.Sex) + std::to_string(p.VoiceSex) + clip;
    }
    void Click(Control* c0, Form& form) {
        InputEvent e;
        e.Kind = InputEvent::Type::Click;
        e.OnForm = &form;
        e.Target = c0;
        c().OnInput(e);
    }

    // A server message and the files it makes the table ask for ("@p clip": position p's voice).
    struct Step {
        const char* what;
        wire::PacketBytes packet;
        int64_t runMs;
        std::vector<std::string> files;
    };
    void Run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            const auto events = During([&] { rig.Feed(s.packet, s.runMs); });
            std::vector<std::string> want;
            for (const std::string& f : s.files)
                want.push_back(f[0] == '@' ? Voice(f[1] - '0', f.substr(3)) : f);
            EXPECT_EQ(Played(events), want);
            // One channel: every sound stops the one before it.
            for (std::size_t i = 0; i < events.size(); ++i) {
                if (events[i] != "stop") {
                    EXPECT_TRUE(i > 0 && events[i - 1] == "stop") << events[i];
                }
            }
        }
    }

    Rig rig;
};

TEST_F(SoundTest, AHandAsksForItsFilesOneAtATime) {
    // Start-up opened the device and started the loop.
    EXPECT_TRUE(rig.sound.opened);
    EXPECT_TRUE(c().audio.SoundOn);

    c().general.ResetTableState(false);
    const std::vector<Step> steps = {
        {"the hand starts: the wall, then the dice", wire::msg::HandStart(kMaskAt[0], {1, 1, 1, 1}, false), 3000,
         {"play xipai.wav", "play zhise.wav"}},
        {"the wildcards: the dice again", wire::msg::WildcardThrow(2, 3, 0x45, 0x44), 2000, {"play zhise.wav"}},
        {"the deal: one clatter per group and seat",
         wire::msg::DealTiles(kMaskAt[0], {0x89, 0x81, 0x45, 0x21, 0x17, 0x82, 0x83, 0x84, 0x46, 0x47, 0x22, 0x23}), 500,
         std::vector<std::string>(12, "play qupai.wav")},
    };
    Run(steps);
    const auto wildcard = static_cast<uint8_t>(c().R.Table.Wildcards[0]);
    ASSERT_NE(wildcard, 0);
    Run({
        {"a draw is silent", wire::msg::DrawTile(kMaskAt[1], 0), 1500, {}},
        {"a discard: the click, then 五万 in the discarder's voice", wire::msg::Discard(kMaskAt[1], 0x45, false, false),
         1500, {"play dapai.wav", "@1 85.wav"}},
        {"铲: its own word instead of the tile", wire::msg::Discard(kMaskAt[2], 0x23, true, false), 1500,
         {"play dapai.wav", "@2 37.wav"}},
        {"a pung by the right player", wire::msg::MeldNotice(kMaskAt[3], 8, 0x23, 0x23, 0x23, {}), 1500,
         {"play dapai.wav", "@3 02.wav"}},
        {"a kong on a discard by the left player", wire::msg::MeldNotice(kMaskAt[1], 16, 0x29, 0x29, 0x29, {}), 1500,
         {"play dapai.wav", "@1 03.wav"}},
        {"a concealed kong of a wildcard: 金杠", wire::msg::MeldNotice(kMaskAt[2], 32, wildcard, wildcard, wildcard, {}),
         1500, {"play dapai.wav", "@2 38.wav"}},
        {"a win whose clip is missing falls back to 09", wire::msg::MeldNotice(kMaskAt[3], 128, 0, 0, 0, {0, 2, 0, 0}),
         1500, {"@3 09.wav"}},
    });
}

TEST_F(SoundTest, WinClipsAndTileNames) {
    struct Case {
        std::array<uint8_t, 4> detail;
        const char* code;
    };
    const Case cases[] = {{{0, 2, 0, 0}, "00010000"}, {{0, 0x12, 0x01, 0}, "00110100"},
                          {{0xAB, 0, 0x10, 3}, "AB001003"}, {{0, 2, 1, 0}, "00010100"}};
    for (const Case& k : cases) EXPECT_EQ(Audio::WinCode(k.detail), k.code);
    EXPECT_EQ(Audio::TileCode(0x45), "85");  // 五万
    EXPECT_EQ(Audio::TileCode(0x83), "43");  // 三筒
    EXPECT_EQ(Audio::TileCode(0x27), "27");  // 七条
    EXPECT_EQ(Audio::TileCode(0x15), "15");  // 红中

    // A win clip that exists is played by its name.
    const PlayerInfo& p = c().R.Seating.Players[2];
    const std::string path = c().audio.VoicePath(p, "00010000.wav");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "RIFF";
    const auto events = During([&] { c().audio.PlayWinVoice(2, {0, 2, 0, 0}); });
    EXPECT_EQ(Played(events), std::vector<std::string>{Voice(2, "00010000.wav")});
}

TEST_F(SoundTest, TheSwitchesAndTheSettingsWindow) {
    VosSetView& w = c().F.VosSet;
    Audio& a = c().audio;
    // The loop stops at the first table sound and stays away.
    EXPECT_EQ(Played(During([&] { a.PlaySound(Audio::Dice); a.PlaySound(Audio::Tick); })),
              (std::vector<std::string>{"play zhise.wav", "play tishi.wav"}));

    // Sound off: the loop that plays is not stopped, table sounds and voices are silent, the
    // phrase voices are not.
    EXPECT_TRUE(During([&] { Click(w.Command2[2], w.form); }).empty());
    EXPECT_FALSE(a.SoundOn);
    EXPECT_EQ(w.Command2[2]->Picture, VosSetView::kSwitchOff);
    EXPECT_TRUE(During([&] { a.PlaySound(Audio::Discard); a.PlayVoice(1, "01.wav"); }).empty());
    EXPECT_EQ(Played(During([&] { a.PlayPhraseVoice(c().R.Seating.Players[1], 5); })),
              std::vector<std::string>{Voice(1, "a5.wav")});
    // The music switch starts the loop even with sound off, and stops it at once.
    EXPECT_EQ(During([&] { Click(w.Command2[0], w.form); }), std::vector<std::string>{"stop"});
    EXPECT_FALSE(a.MusicOn);
    EXPECT_EQ(Played(During([&] { Click(w.Command2[0], w.form); })), std::vector<std::string>{"loop majiang.wav"});
    Click(w.Command2[0], w.form);  // off again: three flips of the music, one pending change

    // Cancel takes back what is pending: music and sound come back on.
    Click(w.Command2[1], w.form);
    EXPECT_FALSE(a.PhraseVoiceOn);
    const auto undone = During([&] { Click(w.Command1[1], w.form); });
    EXPECT_TRUE(a.SoundOn && a.MusicOn && a.PhraseVoiceOn);
    EXPECT_EQ(Played(undone), std::vector<std::string>{"loop majiang.wav"});
    EXPECT_FALSE(w.form.Visible);
    for (const PlayerInfo& p : c().R.Seating.Players) EXPECT_EQ(p.VoiceSet, "27");

    // OK keeps the changes.
    Click(w.Command2[0], w.form);
    Click(w.Command2[1], w.form);
    Click(w.Command1[0], w.form);
    EXPECT_FALSE(a.MusicOn);
    EXPECT_FALSE(a.PhraseVoiceOn);
    Click(w.Command1[1], w.form);  // nothing pending any more
    EXPECT_FALSE(a.MusicOn);
}

TEST(SoundDevice, ATableWithoutADevicePlaysOnSilently) {
    // The device fails to open at once, or says it opened and finds no output a moment later
    // (told from the event loop once the table is up).
    for (const bool failsLater : {false, true}) {
        SCOPED_TRACE(failsLater ? "fails after opening" : "fails to open");
        Rig rig;
        rig.sound.openable = failsLater;
        rig.SeatTable(0);
        Client& c = *rig.client;
        EXPECT_EQ(c.audio.SoundOn, failsLater);
        if (failsLater) {
            ASSERT_TRUE(rig.sound.OnFailed);
            rig.sound.OnFailed();
            EXPECT_FALSE(c.audio.SoundOn);
        }
        rig.sound.events.clear();
        c.general.ResetTableState(false);
        rig.Feed(wire::msg::HandStart(kMaskAt[0], {1, 1, 1, 1}, false), 3000);
        rig.Feed(wire::msg::Discard(kMaskAt[1], 0x45, false, false), 1500);
        EXPECT_TRUE(rig.sound.events.empty());
        EXPECT_TRUE(c.R.Loop.HandInProgress);
    }
}

}  // namespace
}  // namespace tg::test
