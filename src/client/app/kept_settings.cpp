/*
 * Carries the five on/off switches between the INI file and the two objects that own them,
 * SoundSettings and TileHints. Load reads through ReadSwitchSettings, which separates a file that
 * is absent or refused (defaults, silently) from a damaged one (nullopt and a reason), and then
 * sets all the switches. Save collects them again in the same key order. When there is no
 * configuration folder, both do nothing.
 */
#include "app/kept_settings.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "audio/sound_settings.h"
#include "hints/tile_hints.h"
#include "ui/ini_file.h"
#include "ui/runtime.h"

namespace tg {

namespace {
std::size_t At(int i) { return static_cast<std::size_t>(i); }
}  // namespace

std::optional<SwitchSettings> ReadSwitchSettings(const std::string& path, std::string& why) {
    SwitchSettings out;
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link passes the existence test; the
    // status call below follows it and ends in the defaults too.
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    // No file, or one the reader refuses and says so itself: the defaults.
    if (error || !std::filesystem::exists(status)) return out;
    if (!std::filesystem::is_regular_file(std::filesystem::status(path, error)) || error) return out;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > classIniFile::kFileLimit) return out;

    classIniFile file;
    file.INIFileName = path;
    const classIniFile::SectionValues values = file.ReadSection(KeptSettings::kSection);
    int found = 0;
    for (int i = 0; i < SwitchSettings::kCount; ++i) {
        const std::string value = values.Get(SwitchSettings::kKeys[At(i)]);
        // A key with an empty value counts as missing, and does not add to found.
        if (value.empty()) continue;
        // One bad value rejects the whole file: with music=0 and sounds=2, the music switch
        // already read is dropped and comes back on by default.
        if (value != "0" && value != "1") {
            why = std::string(SwitchSettings::kKeys[At(i)]) + " is neither 0 nor 1";
            return std::nullopt;
        }
        out.On[At(i)] = value == "1";
        ++found;
    }
    if (found == 0) {
        why = std::string("no [") + KeptSettings::kSection + "] switch in it";
        return std::nullopt;
    }
    return out;
}

std::string KeptSettings::Path() const {
    const std::string folder = rt_.ports().host.Folders().Config;
    if (folder.empty()) return {};
    return classIniFile::JoinPath(folder, kFileName);
}

void KeptSettings::Load() {
    const std::string path = Path();
    if (path.empty()) return;
    std::string why;
    std::optional<SwitchSettings> kept = ReadSwitchSettings(path, why);
    if (!kept) {
        std::fprintf(stderr, "TableGame: %s is damaged (%s): the default settings apply\n", path.c_str(),
                     why.c_str());
        std::fflush(stderr);
        kept = SwitchSettings{};
    }
    // Positions 0 to 2 are the sound switches; 3 and 4 become hint switches 0 and 1. Save uses the
    // same split in reverse, so a reordering of kKeys must change both.
    for (int i = 0; i < 3; ++i) sound_.Set(i, kept->On[At(i)]);
    for (int i = 0; i < 2; ++i) hints_.Set(i, kept->On[At(3 + i)]);
}

void KeptSettings::Save() {
    const std::string path = Path();
    if (path.empty()) return;
    std::vector<classIniFile::Entry> entries;
    for (int i = 0; i < SwitchSettings::kCount; ++i) {
        const bool on = i < 3 ? sound_.IsOn(i) : hints_.IsOn(i - 3);
        entries.emplace_back(SwitchSettings::kKeys[At(i)], on ? "1" : "0");
    }
    classIniFile file;
    file.INIFileName = path;
    // A failed write is only reported; the switches in use stay as they are.
    if (!file.WriteIniKeys(kSection, entries)) {
        std::fprintf(stderr, "TableGame: the settings could not be written to %s\n", path.c_str());
        std::fflush(stderr);
    }
}

}  // namespace tg
