#pragma once
// Table sounds. The sound switches live for the run; a failing device switches sound off.

namespace tg {

class Runtime;

class Audio {
public:
    explicit Audio(Runtime& rt) : rt_(rt) {}

    bool SoundOn = false;
    bool MusicOn = false;

    void LoadSettings() {}
    // Opens the device and plays the start-up sound when sound is on.
    void StartUp();
    // Sound effect n of the table's sound list (6 = the countdown tick).
    void PlaySound(int n);
    // A voice clip of the player at a position ("01.wav" ...), while sound is on.
    void PlayVoice(int /*pos*/, const char* /*clip*/) {}
    void StopMusic() {}
    void Release();

private:
    Runtime& rt_;
};

}  // namespace tg
