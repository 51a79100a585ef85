/*
 * Plays one sound at a time from a wave file through Qt's audio output. A path is resolved, its
 * file is parsed into a format and raw samples, the result is cached for repeats, and a read-only
 * device feeds it to the sink. Open picks the output and must succeed before Play, Stop or
 * SetVolume has an effect; Close ends the sound and empties the cache. Every ending goes through
 * StopSink, whether it comes from a stop, a new sound, an idle output or the time limit.
 */
#include "platform/qt_sound_device.h"

#include <QAudioSink>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tg {

namespace {

// Larger files are not a table sound; reading one would stall the table.
constexpr qint64 kLargestFile = 64LL * 1024 * 1024;
// What the decoded files kept for the next Play may hold together.
constexpr qint64 kCacheBytes = 64LL * 1024 * 1024;
// A sound that is not looped is ended this long after its length at the latest, whatever
// the output reports.
constexpr int kEndGraceMs = 1000;

// RIFF numbers are little-endian: the bytes 44 AC (hex) give 0xAC44, or 44100. The casts through
// unsigned char keep bytes from 0x80 up from being sign-extended where char is signed.
quint16 U16(const char* p) {
    return static_cast<quint16>(static_cast<unsigned char>(p[0]) |
                                (static_cast<unsigned char>(p[1]) << 8));
}
quint32 U32(const char* p) {
    return static_cast<quint32>(U16(p)) | (static_cast<quint32>(U16(p + 2)) << 16);
}

std::optional<WavePcm> Fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return std::nullopt;
}

}  // namespace

// Walks the chunks in file order and returns at the first data chunk, so the format chunk has to
// come before it. Chunks of other kinds are skipped. On failure the reason goes to why, which may
// be null.
std::optional<WavePcm> ReadWaveFile(const QString& path, std::string* why) {
    const QFileInfo info(path);
    if (!info.exists()) return Fail(why, "no such file");
    // A FIFO or a device would block the read, and a folder has nothing to read.
    if (!info.isFile()) return Fail(why, "not a regular file");
    if (info.size() > kLargestFile) return Fail(why, "too large");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Fail(why, "cannot be read");
    const QByteArray bytes = file.readAll();
    const char* d = bytes.constData();
    const qint64 n = bytes.size();
    if (n < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0)
        return Fail(why, "not a RIFF WAVE file");

    bool haveFormat = false;
    quint16 tag = 0, channels = 0, blockAlign = 0, bits = 0;
    quint32 rate = 0;
    qint64 at = 12;
    // A chunk header takes 8 bytes; with fewer left the walk ends, which keeps the reads of id and
    // size inside the buffer.
    while (at + 8 <= n) {
        const char* id = d + at;
        const quint32 size = U32(d + at + 4);
        const qint64 body = at + 8;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (size < 16 || body + size > n) return Fail(why, "short format chunk");
            tag = U16(d + body);
            channels = U16(d + body + 2);
            rate = U32(d + body + 4);
            blockAlign = U16(d + body + 12);
            bits = U16(d + body + 14);
            // WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format's first two bytes.
            if (tag == 0xFFFE) {
                // The check above already proved that size bytes are in the file, so 40 or more
                // make the read at offset 24 valid.
                if (size < 40) return Fail(why, "short extensible format chunk");
                tag = U16(d + body + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!haveFormat) return Fail(why, "data before the format");
            QAudioFormat format;
            if (tag == 1 && bits == 8) format.setSampleFormat(QAudioFormat::UInt8);
            else if (tag == 1 && bits == 16) format.setSampleFormat(QAudioFormat::Int16);
            else if (tag == 1 && bits == 32) format.setSampleFormat(QAudioFormat::Int32);
            else if (tag == 3 && bits == 32) format.setSampleFormat(QAudioFormat::Float);
            else
                return Fail(why, "not 8, 16 or 32-bit PCM (format " + std::to_string(tag) + ", " +
                                     std::to_string(bits) + " bits)");
            // 16-bit stereo, for example, must have a blockAlign of 2 * 2 = 4. Passing this test
            // also means blockAlign is not zero, which the remainder below relies on.
            if (channels < 1 || channels > 8 || rate < 1000 || rate > 384000 ||
                blockAlign != channels * (bits / 8))
                return Fail(why, "impossible format");
            format.setChannelCount(channels);
            format.setSampleRate(static_cast<int>(rate));
            // 0xFFFFFFFF is a writer's "until the end of the file".
            qint64 length = size == 0xFFFFFFFFu ? n - body : static_cast<qint64>(size);
            if (body + length > n) return Fail(why, "truncated: the data chunk is shorter than its header says");
            // Only whole frames are kept: 10 bytes with a blockAlign of 4 become 8.
            length -= length % blockAlign;
            if (length == 0) return Fail(why, "no samples");
            return WavePcm{format, bytes.mid(body, length)};
        }
        // Chunks are padded to an even length, so one of 5 bytes moves on by 8 + 5 + 1 = 14. The
        // 64-bit position cannot wrap on a huge size; it just ends the walk.
        at = body + size + (size & 1);
    }
    return Fail(why, haveFormat ? "no data chunk" : "no format chunk");
}

// The samples of one sound as the output pulls them, from the start again when looped.
class PcmSource : public QIODevice {
  public:
    PcmSource(std::shared_ptr<const WavePcm> pcm, bool looped) : pcm_(std::move(pcm)), looped_(looped) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    // A looped sound reports its full length at every position, so the output never sees it run
    // dry.
    qint64 bytesAvailable() const override {
        const qint64 left = pcm_->Samples.size() - pos_;
        return (looped_ ? pcm_->Samples.size() : left) + QIODevice::bytesAvailable();
    }
    bool Looped() const { return looped_; }
    const WavePcm& Pcm() const { return *pcm_; }

  protected:
    // Fills the whole request when looped: with 10 bytes of samples and the position at 8, a read
    // of 6 copies 2, wraps and copies 4. Without looping it returns what is left, then 0. Samples
    // must not be empty, or a looped read would never finish; ReadWaveFile refuses such files.
    qint64 readData(char* data, qint64 maxSize) override {
        const QByteArray& s = pcm_->Samples;
        qint64 done = 0;
        while (done < maxSize) {
            if (pos_ == s.size()) {
                if (!looped_) break;
                pos_ = 0;
            }
            const qint64 chunk = std::min(maxSize - done, s.size() - pos_);
            std::memcpy(data + done, s.constData() + pos_, static_cast<size_t>(chunk));
            done += chunk;
            pos_ += chunk;
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    std::shared_ptr<const WavePcm> pcm_;
    bool looped_;
    qint64 pos_ = 0;
};

QtSoundDevice::QtSoundDevice(OutputProbe probe) : probe_(std::move(probe)) {
    if (!probe_) probe_ = [] { return QMediaDevices::defaultAudioOutput(); };
}

QtSoundDevice::~QtSoundDevice() { Close(); }

bool QtSoundDevice::Open() {
    if (open_) return true;
    // The output is chosen here and kept, so another default device is picked up only after a
    // Close and a new Open.
    output_ = probe_();
    if (output_.isNull()) {
        std::fprintf(stderr, "TableGame: no audio output; the table plays silently\n");
        return false;
    }
    open_ = true;
    return true;
}

void QtSoundDevice::Close() {
    StopSink();
    cache_.clear();
    cachedBytes_ = 0;
    open_ = false;
}

// Maps 0..3000 to an amplitude factor; 20 dB is a factor of ten, hence 2000 in hundredths. 3000
// gives 1.0, 2000 is 10 dB down and gives about 0.316, and 0 gives about 0.032, which is quiet but
// not silent.
double QtSoundDevice::LinearVolumeOf(int volume) {
    const int attenuation = 3000 - std::clamp(volume, 0, 3000);  // hundredths of a dB
    return std::pow(10.0, -attenuation / 2000.0);
}

void QtSoundDevice::SetVolume(int, int volume) {
    if (!open_) return;
    // Remembered even when nothing plays, because each Play makes a new sink and sets this volume
    // on it.
    linearVolume_ = LinearVolumeOf(volume);
    if (sink_) sink_->setVolume(linearVolume_);
}

bool QtSoundDevice::Playing() const {
    return sink_ && (sink_->state() == QAudio::ActiveState || sink_->state() == QAudio::IdleState);
}

void QtSoundDevice::StopSink() {
    if (sink_) {
        // Disconnected first, so that the state change caused by stop() does not come back into
        // our handler. The sink is stopped before the source is let go, since it pulls from it.
        sink_->disconnect(this);
        sink_->stop();
        // The output may still be inside one of its own calls; let it go once that is over.
        sink_.release()->deleteLater();
    }
    if (source_) source_.release()->deleteLater();
}

void QtSoundDevice::Stop(int) {
    if (!open_) return;
    // The next Play starts its file from the beginning.
    StopSink();
}

std::shared_ptr<const WavePcm> QtSoundDevice::Load(const QString& path) {
    // A hit does not look at the disk, so a file changed meanwhile is heard only once the cache
    // has been emptied. Failures are not cached and are tried again on the next Play.
    if (auto hit = cache_.find(path); hit != cache_.end()) return hit.value();
    std::string why;
    std::optional<WavePcm> pcm = ReadWaveFile(path, &why);
    if (!pcm) {
        std::fprintf(stderr, "TableGame: sound %s: %s\n", path.toLocal8Bit().constData(), why.c_str());
        return nullptr;
    }
    auto shared = std::make_shared<const WavePcm>(std::move(*pcm));
    // The cache is emptied as a whole: 50 MiB held plus 20 MiB new exceeds 64, leaving just the
    // new 20. A sound still in use keeps its samples through its own shared pointer.
    if (cachedBytes_ + shared->Samples.size() > kCacheBytes) {
        cache_.clear();
        cachedBytes_ = 0;
    }
    cache_.insert(path, shared);
    cachedBytes_ += shared->Samples.size();
    return shared;
}

bool QtSoundDevice::Play(const std::string& path, bool looped, int) {
    if (!open_) return false;
    // The old sound ends even if the new file then fails to load.
    StopSink();
    QString file = QString::fromStdString(path);
    // Relative paths start at the program's folder, not the working folder. Cleaning the path
    // afterwards gives "a/../b.wav" and "b.wav" the same cache entry.
    if (QFileInfo(file).isRelative()) file = QDir(QCoreApplication::applicationDirPath()).filePath(file);
    const std::shared_ptr<const WavePcm> pcm = Load(QDir::cleanPath(file));
    if (!pcm) return false;

    source_ = std::make_unique<PcmSource>(pcm, looped);
    sink_ = std::make_unique<QAudioSink>(output_, pcm->Format);
    sink_->setVolume(linearVolume_);
    QAudioSink* sink = sink_.get();
    connect(sink, &QAudioSink::stateChanged, this, [this, sink](QAudio::State state) {
        // A replaced sink lives on until its deferred deletion; its signals must not stop the
        // sound that followed it.
        if (sink != sink_.get()) return;
        // A sound that is not looped has run out: the output is idle for want of samples.
        if (state == QAudio::IdleState && !source_->Looped()) StopSink();
    });
    sink_->start(source_.get());
    if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
        std::fprintf(stderr, "TableGame: sound %s: the audio output refused it\n", path.c_str());
        StopSink();
        return false;
    }
    if (!looped) {
        // However the output reports the end, a sound once over is over.
        const qint64 lengthMs = pcm->Format.durationForBytes(static_cast<qint32>(
                                    std::min<qint64>(pcm->Samples.size(), INT32_MAX))) / 1000;
        // One second of samples is ended after 1000 + 1000 ms at the latest. With the sink as
        // context the timer dies with it, and the comparison covers a sink already released but
        // not yet deleted.
        QTimer::singleShot(static_cast<int>(lengthMs) + kEndGraceMs, sink, [this, sink] {
            if (sink == sink_.get()) StopSink();
        });
    }
    return true;
}

}  // namespace tg
