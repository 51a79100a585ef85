#pragma once
// The sound device on Qt Multimedia: one voice that plays one WAV file at a time through a
// QAudioSink (PulseAudio on Linux). Files are read and checked whole before anything plays,
// so a bad file fails inside Play and never leaves a sound half-started.

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ports/ports.h"

class QAudioSink;

namespace tg {

// The samples of a WAV file and how to play them.
struct WavePcm {
    QAudioFormat Format;
    QByteArray Samples;  // whole frames only
};

// Reads an uncompressed PCM WAV file (8, 16 or 32-bit integer, or 32-bit float; 1 to 8
// channels). Anything else (missing, not a regular file, not RIFF/WAVE, compressed, a data
// chunk shorter than its header says, no frames) gives nothing and says why in *why.
std::optional<WavePcm> ReadWaveFile(const QString& path, std::string* why = nullptr);

class PcmSource;

class QtSoundDevice : public QObject, public SoundDevice {
    Q_OBJECT
  public:
    // The audio output to use; by default the system's default output (a null device when
    // there is none).
    using OutputProbe = std::function<QAudioDevice()>;
    explicit QtSoundDevice(OutputProbe probe = {});
    ~QtSoundDevice() override;

    // False, with one line on stderr, when there is no audio output; every later call is
    // then a no-op.
    bool Open() override;
    void Close() override;
    // Stops what plays, then plays the file (relative paths are taken from the program's
    // folder). False when the device is not open or the file will not play. There is one
    // voice: the channel number is not looked at.
    bool Play(const std::string& path, bool looped, int channel) override;
    // Stops the sound and rewinds it.
    void Stop(int channel) override;
    // volume 0..3000: an attenuation of (3000 - volume) hundredths of a dB.
    void SetVolume(int channel, int volume) override;

    // For tests and the inspection of the shell.
    bool IsOpen() const { return open_; }
    bool Playing() const;
    double LinearVolume() const { return linearVolume_; }
    static double LinearVolumeOf(int volume);

  private:
    void StopSink();
    std::shared_ptr<const WavePcm> Load(const QString& path);

    OutputProbe probe_;
    QAudioDevice output_;
    bool open_ = false;
    double linearVolume_ = 1.0;
    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<PcmSource> source_;
    QHash<QString, std::shared_ptr<const WavePcm>> cache_;
    qint64 cachedBytes_ = 0;
};

}  // namespace tg
