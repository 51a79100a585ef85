#pragma once
// The table's sounds: six effects, the background loop and the players' voices, through one
// channel (a new sound stops the one that plays, the loop included). Three switches decide
// what plays: the loop, the quick-phrase voices, and every other sound. A device that cannot
// be opened, at once or when it finishes opening, switches the other sounds off for good; a
// file that cannot be played skips that one sound.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "state/forward.h"

namespace tg {

class Runtime;
struct PlayerInfo;

class Audio {
public:
    // The effects by slot: 1 the background loop, 2 a discard or meld, 3 tiles dealt, 4 the
    // wall built, 5 the dice, 6 the countdown tick.
    enum Slot { Music = 1, Discard = 2, Deal = 3, Wall = 4, Dice = 5, Tick = 6 };
    static constexpr int kFullVolume = 3000;

    Audio(Runtime& rt, const SeatingState& seating) : rt_(rt), seating_(seating) {}

    bool SoundOn = true;
    bool MusicOn = true;
    bool PhraseVoiceOn = true;  // quick-phrase voices, whether or not the other sounds are on
    std::array<std::string, 7> SoundFiles;  // slots 1..6
    std::string VoiceDir;

    // Start: the switches on, the file table, the device opened and the loop started.
    void StartUp();
    void LoadSoundTable();
    // Effect slot 2..6, while sound is on.
    void PlaySound(int slot);
    // The background loop from its start, or silence.
    void StartMusic();
    void StopSound();
    // A voice clip of the player at a position ("01.wav" …), while sound is on.
    void PlayVoice(int pos, std::string_view clip);
    // The name of a discarded tile in that player's voice: the suit digit (万 and 筒 exchanged)
    // and the rank.
    void PlayTileVoice(int pos, int code);
    // A win in that player's voice: the clip named by the four win-detail bytes, or "09.wav"
    // when there is no such clip.
    void PlayWinVoice(int pos, const std::array<uint8_t, 4>& detail);
    // The clip file of a player's voice: the voice folder, then "v", the voice set and number,
    // the digits of the player's sex and of the voice's sex, and the clip.
    std::string VoicePath(const PlayerInfo& player, std::string_view clip) const;
    // A quick phrase's voice: what plays stops, and the clip plays once, while phrase voices
    // are on.
    void PlayPhraseVoice(const PlayerInfo& player, int code);
    // The clip code of a win: eight upper-case hex digits, with the terms that share a clip.
    static std::string WinCode(const std::array<uint8_t, 4>& detail);
    // The tile clip code: "85" for 五万.
    static std::string TileCode(int code);
    void Release();
    // The device said it opened but found no output after all: sound is off for good, as if
    // it had not opened.
    void DeviceFailed();
    // The device opened at start and has not failed since.
    bool Opened() const { return opened_; }

    // The last voice clip and the last file asked for, whether or not they could play.
    std::string LastVoiceClip;
    std::string LastFile;

private:
    void PlayFile(const std::string& path, bool looped);
    // A folder of the sound set beside the program: "<program>/../common/<name>/".
    std::string Folder(const char* name) const;

    Runtime& rt_;
    const SeatingState& seating_;
    bool opened_ = false;
};

}  // namespace tg
