/*
 * Builds the paths of sound files and plays them on channel 0 of the sound device. The effects and
 * the loop come from a table that LoadSoundTable must fill before PlaySound or StartMusic is
 * called, while voice paths are put together on each call from the player's voice fields. Playing
 * methods end in PlayFile, which stops the channel first. StartMusic looks at no switch, so its
 * caller has to decide whether the loop may run.
 */
#include "audio/audio.h"

#include <cstdio>
#include <filesystem>

#include "state/seating_state.h"
#include "ui/runtime.h"

namespace tg {

namespace {
// Index 0 is a filler because the slots count from 1; LoadSoundTable skips it.
constexpr std::array<const char*, 7> kEffects = {
    "", "majiang.wav", "dapai.wav", "qupai.wav", "xipai.wav", "zhise.wav", "tishi.wav"};
}  // namespace

std::string Audio::Folder(const char* name) const {
    std::string folder = rt_.ports().host.Folders().Sounds;
    // An empty folder gets no slash, which would turn the relative path into one from the root.
    if (!folder.empty() && !folder.ends_with('/')) folder += '/';
    return folder + name + "/";
}

void Audio::LoadSoundTable() {
    for (int slot = Music; slot <= Tick; ++slot)
        SoundFiles[static_cast<std::size_t>(slot)] = Folder("music") + kEffects[static_cast<std::size_t>(slot)];
    VoiceDir = Folder("tianjin");
}

void Audio::StartUp() {
    MusicOn = SoundOn = PhraseVoiceOn = true;
    LoadSoundTable();
    if (!SoundOn) return;
    opened_ = rt_.ports().sound.Open();
    if (!opened_) {
        SoundOn = false;
        return;
    }
    StopSound();
    StartMusic();
}

void Audio::PlayFile(const std::string& path, bool looped) {
    SoundDevice& device = rt_.ports().sound;
    LastFile = path;
    device.Stop(0);
    // A file that will not play costs only itself.
    if (device.Play(path, looped, 0)) device.SetVolume(0, kFullVolume);
}

void Audio::PlaySound(int slot) {
    // Slot 1 is refused because the loop must repeat, and this method plays a file once.
    if (!SoundOn || slot < Discard || slot > Tick) return;
    PlayFile(SoundFiles[static_cast<std::size_t>(slot)], false);
}

void Audio::StartMusic() {
    PlayFile(SoundFiles[Music], true);
}

void Audio::StopSound() {
    rt_.ports().sound.Stop(0);
}

std::string Audio::VoicePath(const PlayerInfo& player, std::string_view clip) const {
    // The fallback serves calls made before LoadSoundTable has set VoiceDir. The parts are joined
    // without separators: set "27", number "1", sexes 1 and 0 and clip "01.wav" give
    // "v2711001.wav".
    std::string path = VoiceDir.empty() ? Folder("tianjin") : VoiceDir;
    path += "v";
    path += player.VoiceSet;
    path += player.VoiceNumber;
    path += std::to_string(player.Sex);
    path += std::to_string(player.VoiceSex);
    path += clip;
    return path;
}

void Audio::PlayVoice(int pos, std::string_view clip) {
    if (!SoundOn || pos < 0 || pos > 3) return;
    LastVoiceClip = VoicePath(seating_.Players[static_cast<std::size_t>(pos)], clip);
    PlayFile(LastVoiceClip, false);
}

std::string Audio::TileCode(int code) {
    // The high four bits are the suit and the low four the rank: 0x45 becomes "85", 0x83 becomes
    // "43", and 0x17 stays "17".
    int suit = (code >> 4) & 15;
    if (suit == 4) suit = 8;
    else if (suit == 8) suit = 4;
    return std::to_string(suit) + std::to_string(code & 15);
}

void Audio::PlayTileVoice(int pos, int code) {
    PlayVoice(pos, TileCode(code) + ".wav");
}

std::string Audio::WinCode(const std::array<uint8_t, 4>& detail) {
    char code[9];
    std::snprintf(code, sizeof code, "%02X%02X%02X%02X", detail[0], detail[1], detail[2], detail[3]);
    // Each pair lowers the fourth digit from 2 to 1, so detail bytes 0, 2, 1, 0 give "00020100"
    // and then "00010100". A code that is not listed is returned unchanged.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kShared = {{
        {"00020000", "00010000"}, {"00020100", "00010100"}, {"00120000", "00110000"},
        {"00021000", "00011000"}, {"00021100", "00011100"}, {"00121000", "00111000"},
        {"00120100", "00110100"},
    }};
    for (const auto& [from, to] : kShared)
        if (from == code) return std::string(to);
    return code;
}

void Audio::PlayWinVoice(int pos, const std::array<uint8_t, 4>& detail) {
    // PlayVoice tests the same, but Players is indexed here before that call.
    if (!SoundOn || pos < 0 || pos > 3) return;
    const std::string clip = WinCode(detail) + ".wav";
    // With an error code a failed lookup counts as a missing clip and does not throw.
    std::error_code error;
    const bool exists =
        std::filesystem::exists(VoicePath(seating_.Players[static_cast<std::size_t>(pos)], clip), error);
    PlayVoice(pos, exists ? clip : "09.wav");
}

void Audio::PlayPhraseVoice(const PlayerInfo& player, int code) {
    if (!PhraseVoiceOn) return;
    LastVoiceClip = VoicePath(player, "a" + std::to_string(code) + ".wav");
    PlayFile(LastVoiceClip, false);
}

void Audio::DeviceFailed() {
    SoundOn = false;
    opened_ = false;
}

void Audio::Release() {
    StopSound();
    if (opened_) rt_.ports().sound.Close();
    // Cleared so that a second Release does not close the device again.
    opened_ = false;
}

}  // namespace tg
