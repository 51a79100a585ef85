#pragma once
// The sound device as the table sees it: a stand-in that says yes to Open at once and opens
// the real device a moment later, once the window is up. The real device lives in a module
// of its own beside the program ("tablegame-sound.so"), so the audio libraries (Qt Multimedia
// and PulseAudio's client with its codecs, a dozen libraries) are neither loaded nor probed
// before the table window appears.
//
// Until the real device is open, the one channel's last request is kept (what to play, and
// at what volume) and carried out when it opens. When the module cannot be loaded or the
// device finds no output, OnFailed is told once and every later call is a no-op.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ports/ports.h"

namespace tg {

class DeferredSoundDevice : public QObject, public SoundDevice {
    Q_OBJECT
  public:
    // Makes the real device, or nothing when it cannot be had (the reason is on stderr).
    using Factory = std::function<std::unique_ptr<SoundDevice>()>;

    // The module's file name, looked for in the program's folder.
    static constexpr const char* kModuleName = "tablegame-sound.so";
    // How long after Open the real device is opened: past the window's first frames.
    static constexpr int kOpenDelayMs = 150;

    // The device of the module at modulePath (by default the one beside the program); Open
    // fails at once when there is no such file.
    explicit DeferredSoundDevice(QString modulePath = DefaultModulePath(), int openDelayMs = kOpenDelayMs);
    // The device that make gives.
    explicit DeferredSoundDevice(Factory make, int openDelayMs = kOpenDelayMs);
    ~DeferredSoundDevice() override;

    // True unless the device failed already; the real device opens kOpenDelayMs later.
    bool Open() override;
    void Close() override;
    bool Play(const std::string& path, bool looped, int channel) override;
    void Stop(int channel) override;
    void SetVolume(int channel, int volume) override;

    static QString DefaultModulePath();
    // Loads the module at path and makes its device; nothing (with the reason on stderr)
    // when the file is not a sound module.
    static std::unique_ptr<SoundDevice> FromModule(const QString& path);

    // For tests: whether the real device has been made and opened.
    bool RealOpen() const { return state_ == State::Open; }

  private:
    enum class State { Closed, Opening, Open, Failed };
    struct Request {
        std::string Path;
        bool Looped = false;
        std::optional<int> Volume;
    };

    void OpenReal();
    void Fail();

    Factory make_;
    QString modulePath_;  // the module, looked for at Open; empty with a factory given
    int openDelayMs_;
    State state_ = State::Closed;
    std::unique_ptr<SoundDevice> real_;
    std::optional<Request> pending_;  // the channel's last request while the device opens
    uint64_t generation_ = 0;         // bumped by Close: an opening under way lapses
};

}  // namespace tg
