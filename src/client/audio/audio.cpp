#include "audio/audio.h"

#include "state/seating_state.h"
#include "ui/runtime.h"

namespace tg {

void Audio::StartUp() {
    if (!SoundOn) return;
    if (!rt_.ports().sound.Open()) SoundOn = false;
}

void Audio::PlaySound(int /*n*/) {
    if (!SoundOn) return;
}

std::string Audio::VoicePath(const PlayerInfo& player, std::string_view clip) const {
    std::string path = rt_.ports().host.ProgramDir() + "/../common/tianjin/v";
    path += player.VoiceSet;
    path += player.VoiceNumber;
    path += std::to_string(player.Sex);
    path += std::to_string(player.VoiceSex);
    path += clip;
    return path;
}

void Audio::PlayPhraseVoice(const PlayerInfo& player, int code) {
    if (!PhraseVoiceOn) return;
    SoundDevice& device = rt_.ports().sound;
    LastVoiceClip = VoicePath(player, "a" + std::to_string(code) + ".wav");
    device.Stop(0);
    device.Play(LastVoiceClip, false, 0);
}

void Audio::Release() {
    if (SoundOn) rt_.ports().sound.Close();
}

}  // namespace tg
