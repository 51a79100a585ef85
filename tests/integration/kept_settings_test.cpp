// The settings that stay between runs: what a table starts with for each kind of settings file
// (missing, empty, garbage, partial, valid, damaged values, refused), with one line on stderr for
// a damaged one; and the round trip: switches flipped, OK pressed, a new table starts with them,
// Cancel and a table without a configuration folder keep nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/kept_settings.h"
#include "bounded.h"
#include "fakes.h"
#include "temp_folder.h"
#include "ui/ini_file.h"

namespace tg::test {
namespace {

std::size_t At(int i) { return static_cast<std::size_t>(i); }
using Switches = std::array<bool, 5>;  // music, phrases, sounds, waits, unseen
constexpr Switches kDefaults = {true, true, true, false, false};

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A table started on a configuration folder.
struct Table {
    explicit Table(const std::string& config) {
        TableFolders f = rig.host.Host::Folders();
        f.Config = config;
        rig.host.folders = f;
        rig.Start();
    }
    Client& c() { return *rig.client; }
    // What the user sees and what plays: each switch's picture, and the records behind it.
    Switches Shown() {
        const VosSetView& w = c().F.VosSet;
        const auto on = [&](int row) { return w.Command2[At(row)]->Picture == VosSetView::kSwitchOn; };
        return {on(0), on(1), on(2), on(4), on(5)};
    }
    Switches Effective() {
        return {c().audio.MusicOn, c().audio.PhraseVoiceOn, c().audio.SoundOn, c().R.Hints.WaitsOn,
                c().R.Hints.UnseenOn};
    }
    void Click(Control* target) {
        InputEvent e;
        e.Kind = InputEvent::Type::Click;
        e.OnForm = &c().F.VosSet.form;
        e.Target = target;
        e.Buttons = InputEvent::Left;
        c().OnInput(e);
    }
    void Switch(int row) { Click(c().F.VosSet.Command2[At(row)]); }
    void Ok() { Click(c().F.VosSet.Command1[0]); }
    void Cancel() { Click(c().F.VosSet.Command1[1]); }

    Rig rig;
};

int Lines(const std::string& text, const std::string& word) {
    int n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

TEST(KeptSettings, EachKindOfFileGivesItsSwitches) {
    struct Case {
        const char* name;
        std::optional<std::string> content;  // none: no file
        Switches want;
        bool damaged;  // one line on stderr says so
    };
    const Case cases[] = {
        {"missing", std::nullopt, kDefaults, false},
        {"empty", "", kDefaults, true},
        {"garbage", std::string("\x01\xff\xfe garbage \0 [[[ ==\n", 20), kDefaults, true},
        {"another section only", "[sound]\nmusic=0\n", kDefaults, true},
        {"partial: the music off", "[switches]\nmusic=0\n", {false, true, true, false, false}, false},
        {"partial: the hints on", "[switches]\nwaits=1\nunseen=1\n", {true, true, true, true, true}, false},
        {"valid", "[switches]\nmusic=0\nphrases=0\nsounds=0\nwaits=1\nunseen=0\n",
         {false, false, false, true, false}, false},
        {"valid, in another case and spaced", "[SWITCHES]\r\n Music = 0 \r\nUNSEEN=1\r\n",
         {false, true, true, false, true}, false},
        {"valid, unknown keys beside", "[switches]\nsounds=0\nvolume=7\n[other]\nmusic=0\n",
         {true, true, false, false, false}, false},
        {"a value neither 0 nor 1", "[switches]\nmusic=0\nwaits=yes\n", kDefaults, true},
        {"a number out of range", "[switches]\nsounds=2\n", kDefaults, true},
        {"a negative", "[switches]\nunseen=-1\n", kDefaults, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TempFolder folder("kept-settings");
        ASSERT_FALSE(folder.Path().empty());
        const std::string file = folder.Path() + "/table.ini";
        if (k.content) std::ofstream(file, std::ios::binary) << *k.content;
        testing::internal::CaptureStderr();
        std::optional<Table> table;
        table.emplace(folder.Path());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(table->Shown(), k.want);
        EXPECT_EQ(table->Effective(), k.want);
        EXPECT_EQ(Lines(err, "table.ini is damaged"), k.damaged ? 1 : 0) << err;
        // Starting never writes the file.
        if (k.content) EXPECT_EQ(Read(file), *k.content);
        else EXPECT_FALSE(std::filesystem::exists(file));
    }
}

TEST(KeptSettings, WhatTheReaderRefusesReadsAsNoFile) {
    struct Case {
        const char* name;
        std::function<void(const std::string& file)> make;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& f) { std::filesystem::create_directory(f); }},
        {"a FIFO", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
        {"a link to nowhere", [](const std::string& f) { std::filesystem::create_symlink(f + ".none", f); }},
        {"larger than the reader takes",
         [](const std::string& f) {
             std::ofstream out(f, std::ios::binary);
             out << "[switches]\nmusic=0\n" << std::string(classIniFile::kFileLimit, ';');
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TempFolder folder("kept-settings");
        k.make(folder.Path() + "/table.ini");
        testing::internal::CaptureStderr();
        std::optional<Table> table;
        RunBounded(k.name, [&] { table.emplace(folder.Path()); });
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(table->Shown(), kDefaults);
        EXPECT_EQ(Lines(err, "is damaged"), 0) << err;
    }
}

TEST(KeptSettings, OkKeepsTheSwitchesForTheNextStartCancelDoesNot) {
    TempFolder folder("kept-settings");
    ASSERT_FALSE(folder.Path().empty());
    const std::string file = folder.Path() + "/table.ini";
    {
        Table first(folder.Path());
        first.Switch(0);  // the music off
        first.Switch(4);  // the waits on
        first.Switch(5);  // the unseen tiles on
        EXPECT_FALSE(std::filesystem::exists(file));  // nothing until OK
        first.Ok();
        EXPECT_EQ(Read(file), "[switches]\r\nmusic=0\r\nphrases=1\r\nsounds=1\r\nwaits=1\r\nunseen=1\r\n");
    }
    {
        Table second(folder.Path());
        EXPECT_EQ(second.Shown(), (Switches{false, true, true, true, true}));
        EXPECT_EQ(second.Effective(), (Switches{false, true, true, true, true}));
        // The loop that a start plays is stopped again for a switch kept off.
        ASSERT_FALSE(second.rig.sound.events.empty());
        EXPECT_EQ(second.rig.sound.events.back(), "stop");
        // Switched and taken back: the file stays as OK left it.
        second.Switch(2);
        second.Switch(5);
        second.Cancel();
        EXPECT_EQ(second.Shown(), (Switches{false, true, true, true, true}));
        second.Switch(1);
        second.Ok();
    }
    Table third(folder.Path());
    EXPECT_EQ(third.Shown(), (Switches{false, false, true, true, true}));
}

TEST(KeptSettings, NoConfigurationFolderKeepsNothing) {
    std::string programDir;
    {
        Table table("");
        programDir = table.rig.host.programDir;
        table.Switch(0);
        table.Ok();
        // Not in the program's folder either, nor in the working folder.
        EXPECT_FALSE(std::filesystem::exists(programDir + "/table.ini"));
        EXPECT_FALSE(std::filesystem::exists("table.ini"));
    }
    Table again("");
    EXPECT_EQ(again.Shown(), kDefaults);
}

TEST(KeptSettings, ASoundDeviceThatCannotOpenKeepsTheSwitchAsTheUserLeftIt) {
    TempFolder folder("kept-settings");
    std::ofstream(folder.Path() + "/table.ini") << "[switches]\nsounds=1\nmusic=1\n";
    // A table whose device cannot open keeps what the user chose, not the failure.
    Rig rig;
    rig.sound.openable = false;
    TableFolders f = rig.host.Host::Folders();
    f.Config = folder.Path();
    rig.host.folders = f;
    rig.Start();
    EXPECT_FALSE(rig.client->audio.SoundOn);
    rig.Event([&] { rig.client->keptSettings.Save(); });
    EXPECT_NE(Read(folder.Path() + "/table.ini").find("sounds=1"), std::string::npos);
}

}  // namespace
}  // namespace tg::test
