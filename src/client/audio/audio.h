#pragma once
// Table sounds. The sound switches live for the run; a failing device switches sound off.

#include <string>
#include <string_view>

namespace tg {

class Runtime;
struct PlayerInfo;

class Audio {
public:
    explicit Audio(Runtime& rt) : rt_(rt) {}

    bool SoundOn = false;
    bool MusicOn = false;
    bool PhraseVoiceOn = true;  // quick-phrase voices, whether or not the other sounds are on

    void LoadSettings() {}
    // Opens the device and plays the start-up sound when sound is on.
    void StartUp();
    // Sound effect n of the table's sound list (6 = the countdown tick).
    void PlaySound(int n);
    // A voice clip of the player at a position ("01.wav" ...), while sound is on.
    void PlayVoice(int /*pos*/, const char* /*clip*/) {}
    void StopMusic() {}
    // The file of a voice clip in a player's voice: the voice folder beside the program, then
    // "v", the voice set and number, the digits of the player's sex and of the voice's sex, and
    // the clip ("a5.wav" …).
    std::string VoicePath(const PlayerInfo& player, std::string_view clip) const;
    // A quick phrase's voice: what plays stops, and the clip plays once, while phrase voices
    // are on.
    void PlayPhraseVoice(const PlayerInfo& player, int code);
    // The last voice clip asked for, whether or not the device could play it.
    std::string LastVoiceClip;
    void Release();

private:
    Runtime& rt_;
};

}  // namespace tg
