#pragma once
// The settings that stay between runs: the settings window's three sound switches and two hint
// switches, kept in table.ini of the user's configuration folder (TableFolders::Config) in the
// table's INI format:
//
//   [switches]
//   music=1      背景音乐    (1 on, 0 off)
//   phrases=1    短语语音
//   sounds=1     游戏音效
//   waits=0      听牌提示
//   unseen=0     剩余牌数
//
// Written when the user presses OK in the settings window, read once at start. A key that is
// missing keeps its default; a file that is there but is no settings file (no switch in it, or
// a switch that is neither 0 nor 1) is taken for damaged: every switch keeps its default and
// stderr says so in one line. A file the reader refuses (not a regular file, too large) reads as
// missing, as ui/ini_file says.

#include <array>
#include <optional>
#include <string>

namespace tg {

class Runtime;
class SoundSettings;
class TileHints;

// The five switches, in the order of the file (and of the settings window's rows 0, 1, 2, 4, 5).
struct SwitchSettings {
    static constexpr int kCount = 5;
    static constexpr std::array<const char*, kCount> kKeys = {"music", "phrases", "sounds", "waits",
                                                             "unseen"};
    // The defaults: the sounds on, the hints off.
    std::array<bool, kCount> On{true, true, true, false, false};
    bool operator==(const SwitchSettings&) const = default;
};

// The switches a settings file holds: nullopt when it is damaged (why says how, in a few
// words); the defaults when there is no file.
std::optional<SwitchSettings> ReadSwitchSettings(const std::string& path, std::string& why);

class KeptSettings {
public:
    static constexpr const char* kFileName = "table.ini";
    static constexpr const char* kSection = "switches";

    KeptSettings(Runtime& rt, SoundSettings& sound, TileHints& hints)
        : rt_(rt), sound_(sound), hints_(hints) {}

    // At start: the switches as the file keeps them (the defaults when it is missing or damaged).
    void Load();
    // OK in the settings window: the switches as they stand now, into the file.
    void Save();

private:
    // The file's path; empty when the table keeps no settings.
    std::string Path() const;

    Runtime& rt_;
    SoundSettings& sound_;
    TileHints& hints_;
};

}  // namespace tg
