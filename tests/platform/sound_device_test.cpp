// The sound device: WAV files read whole and checked, the device without an audio output,
// and the device on a real PulseAudio server with a null sink that the test starts itself.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/deferred_sound_device.h"
#include "platform/qt_sound_device.h"
#include "platform_test_support.h"

namespace tg {
namespace {

// Builds WAV files in memory, writes them to temporary folders and checks how they are read and
// played. Wave turns a WaveShape into the bytes of a file and Write stores them; the reader's test
// goes through good and bad files, while the device tests mostly need one good sine. The deferred
// device is tested with RecordingSound in place of a real one, so the calls that get through can
// be compared as a list. The last fixture starts its own PulseAudio server and counts the streams
// on it, which checks the playing from outside the device.
void Put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
// Low half first, as RIFF numbers are little-endian: 22050 is 0x5622 and becomes 22 56 00 00.
void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// The defaults describe a good file, so each test case changes only the field it is about.
struct WaveShape {
    unsigned Tag = 1;  // 1 PCM, 3 float, 0x55 MP3, 0xFFFE extensible (PCM inside)
    unsigned Channels = 1;
    unsigned Rate = 22050;
    unsigned Bits = 16;
    int Ms = 300;
    // The data chunk's size as the header states it; -1: the true size.
    long long DeclaredData = -1;
};

// A sine of 440 Hz at half scale (silence for sample sizes the test does not fill in).
std::string Wave(const WaveShape& w) {
    // Multiplying before dividing keeps the count exact: 22050 * 300 / 1000 = 6615 frames. With Ms
    // = 0 the data chunk is there but empty.
    const unsigned frames = w.Rate * static_cast<unsigned>(w.Ms) / 1000;
    // Bytes of one frame over all channels: 2 for 16-bit mono and also for 8-bit stereo.
    const unsigned block = w.Channels * w.Bits / 8;
    std::string samples;
    for (unsigned i = 0; i < frames; ++i) {
        const double v = 0.5 * std::sin(2 * M_PI * 440.0 * i / w.Rate);
        for (unsigned c = 0; c < w.Channels; ++c) {
            // 16-bit samples are signed; going through int16 keeps the two's complement bits of
            // negative values. 8-bit samples are unsigned around 128, so half scale runs from 65
            // to 191.
            if (w.Bits == 16) Put16(samples, static_cast<unsigned>(static_cast<std::int16_t>(v * 32767)) & 0xFFFF);
            else if (w.Bits == 8) samples += static_cast<char>(128 + static_cast<int>(v * 127));
            else samples.append(w.Bits / 8, '\0');
        }
    }
    std::string fmt;
    Put16(fmt, w.Tag);
    Put16(fmt, w.Channels);
    Put32(fmt, w.Rate);
    // Bytes per second, 22050 * 2 = 44100 for the default shape.
    Put32(fmt, w.Rate * block);
    Put16(fmt, block);
    Put16(fmt, w.Bits);
    if (w.Tag == 0xFFFE) {
        // The extension's length: 2 bytes of valid bits, 4 of channel mask and 16 of GUID. Only
        // the first two GUID bytes carry meaning here; the other 14 are filler, so a reader that
        // compared the whole GUID would refuse this file.
        Put16(fmt, 22);
        Put16(fmt, w.Bits);
        Put32(fmt, 0);
        Put16(fmt, 1);  // the PCM sub-format's GUID, first two bytes
        fmt.append(14, '\x10');
    }
    // The space after "fmt" belongs to the four-character chunk name.
    std::string body = "WAVEfmt ";
    Put32(body, static_cast<std::uint32_t>(fmt.size()));
    body += fmt;
    body += "data";
    Put32(body, w.DeclaredData < 0 ? static_cast<std::uint32_t>(samples.size())
                                   : static_cast<std::uint32_t>(w.DeclaredData));
    body += samples;
    std::string file = "RIFF";
    // Counts everything after these first eight bytes. It stays true even when DeclaredData is
    // not, so only the data chunk's size is wrong in such a file.
    Put32(file, static_cast<std::uint32_t>(body.size()));
    return file + body;
}

// Returns the path so that a table of cases can write its files in place. A failed open is
// reported with EXPECT because ASSERT cannot be used in a function that returns a value. The file
// is closed on return, so a reader sees all of it.
QString Write(const QTemporaryDir& dir, const char* name, const std::string& bytes) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
}

TEST(SoundFile, ReadsPcmAndRefusesEverythingElseAtOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WaveShape stereo8;
    stereo8.Channels = 2;
    stereo8.Bits = 8;
    WaveShape extensible;
    extensible.Tag = 0xFFFE;
    WaveShape truncated;
    // 44100 bytes declared, but only 6615 * 2 = 13230 follow.
    truncated.DeclaredData = 22050 * 2;  // says one second, holds 300 ms
    WaveShape mp3;
    mp3.Tag = 0x55;
    WaveShape bits24;
    bits24.Bits = 24;
    WaveShape empty;
    empty.Ms = 0;
    const std::string sine = Wave({});
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    const QString fifo = dir.filePath(QStringLiteral("fifo.wav"));
    // Nobody ever writes to this FIFO, so a plain blocking open for reading would hang the test.
    // The reader has to look at the kind of file first.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    struct Case {
        const char* What;
        QString Path;
        QAudioFormat::SampleFormat Format;  // Unknown: refused
        const char* Why;
    };
    // The cut at 30 bytes falls inside the format chunk: 12 bytes of RIFF header and 8 of chunk
    // header leave 10 of its 16 bytes.
    const std::vector<Case> cases = {
        {"16-bit mono", Write(dir, "sine.wav", sine), QAudioFormat::Int16, ""},
        {"8-bit stereo", Write(dir, "s8.wav", Wave(stereo8)), QAudioFormat::UInt8, ""},
        {"extensible PCM", Write(dir, "ext.wav", Wave(extensible)), QAudioFormat::Int16, ""},
        {"truncated", Write(dir, "trunc.wav", Wave(truncated)), QAudioFormat::Unknown, "truncated"},
        {"cut inside the header", Write(dir, "cut.wav", sine.substr(0, 30)), QAudioFormat::Unknown, "chunk"},
        {"MP3 inside", Write(dir, "mp3.wav", Wave(mp3)), QAudioFormat::Unknown, "PCM"},
        {"24-bit", Write(dir, "s24.wav", Wave(bits24)), QAudioFormat::Unknown, "PCM"},
        {"no samples", Write(dir, "empty.wav", Wave(empty)), QAudioFormat::Unknown, "no samples"},
        {"text", Write(dir, "text.wav", "this is not a sound\n"), QAudioFormat::Unknown, "RIFF"},
        {"empty file", Write(dir, "zero.wav", ""), QAudioFormat::Unknown, "RIFF"},
        {"missing", dir.filePath(QStringLiteral("missing.wav")), QAudioFormat::Unknown, "no such file"},
        {"folder", dir.filePath(QStringLiteral("folder")), QAudioFormat::Unknown, "regular"},
        {"FIFO (would block)", fifo, QAudioFormat::Unknown, "regular"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::string why;
        const std::optional<WavePcm> pcm = ReadWaveFile(c.Path, &why);
        if (c.Format == QAudioFormat::Unknown) {
            EXPECT_FALSE(pcm);
            // Looks for one telling word, so a file refused for the wrong reason still fails the
            // case.
            EXPECT_NE(why.find(c.Why), std::string::npos) << why;
            continue;
        }
        ASSERT_TRUE(pcm) << why;
        EXPECT_EQ(pcm->Format.sampleFormat(), c.Format);
        EXPECT_EQ(pcm->Format.sampleRate(), 22050);
        // Only whole frames may come out. Every good file holds the same 6615 frames, whatever its
        // sample size and channel count.
        EXPECT_EQ(pcm->Samples.size() % pcm->Format.bytesPerFrame(), 0);
        EXPECT_EQ(pcm->Samples.size() / pcm->Format.bytesPerFrame(), 22050 * 300 / 1000);
    }
}

TEST(SoundDevice, VolumeIsAnAttenuationInHundredthsOfADecibel) {
    // The gain is 10^((volume - 3000) / 2000): 2400 is 6 dB down, about 0.501, and 1000 is 20 dB
    // down, 0.1. Values outside 0 to 3000 count as the nearer end, so -7 gives the same 30 dB down
    // as 0.
    const struct {
        int Volume;
        double Linear;
    } cases[] = {{3000, 1.0}, {5000, 1.0}, {2400, 0.501187}, {1000, 0.1}, {0, 0.0316228}, {-7, 0.0316228}};
    for (const auto& c : cases) EXPECT_NEAR(QtSoundDevice::LinearVolumeOf(c.Volume), c.Linear, 1e-5) << c.Volume;
}

TEST(SoundDevice, WithoutAnAudioOutputOpenFailsOnceAndEveryCallIsANoOp) {
    QTemporaryDir dir;
    const QString sine = Write(dir, "sine.wav", Wave({}));
    // The function hands back a null QAudioDevice, so the test does not depend on the outputs of
    // the machine it runs on.
    QtSoundDevice device([] { return QAudioDevice(); });
    testing::internal::CaptureStderr();
    EXPECT_FALSE(device.Open());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "TableGame: no audio output; the table plays silently\n");
    // The file is a good one, so the refusal comes from the device and not from the reader.
    EXPECT_FALSE(device.Play(sine.toStdString(), true, 0));
    device.SetVolume(0, 3000);
    device.Stop(0);
    EXPECT_FALSE(device.Playing());
    device.Close();
}

// What the real device behind the deferred one was asked, in order.
class RecordingSound : public SoundDevice {
  public:
    // Keeps a reference to the test's list, because the deferred device owns this object and the
    // test could not ask it afterwards. The list has to outlive the device.
    explicit RecordingSound(std::vector<std::string>& said, bool openable = true)
        : said_(said), openable_(openable) {}
    bool Open() override {
        // Noted even when the answer is no, so a failed opening shows in the list too.
        said_.push_back("open");
        return openable_;
    }
    void Close() override { said_.push_back("close"); }
    bool Play(const std::string& path, bool looped, int) override {
        said_.push_back((looped ? "loop " : "play ") + path);
        return true;
    }
    void Stop(int) override { said_.push_back("stop"); }
    void SetVolume(int, int volume) override { said_.push_back("volume " + std::to_string(volume)); }

  private:
    std::vector<std::string>& said_;
    bool openable_;
};

TEST(DeferredSoundDevice, OpensAfterTheCallAndCarriesOutTheChannelsLastRequest) {
    std::vector<std::string> said;
    int made = 0;
    DeferredSoundDevice device([&] {
        ++made;
        return std::make_unique<RecordingSound>(said);
    }, 0);
    int failed = 0;
    device.OnFailed = [&] { ++failed; };
    ASSERT_TRUE(device.Open());
    // The start-up sound asked for before the device is up: only the last request of the one
    // channel is kept, with the volume set after it.
    EXPECT_TRUE(device.Play("first.wav", false, 0));
    device.SetVolume(0, 1000);
    EXPECT_TRUE(device.Play("music.wav", true, 0));
    device.SetVolume(0, 3000);
    // None of the calls so far may have made the real device; that waits for the event loop.
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(device.Open());  // opening twice is one opening
    ASSERT_TRUE(test::WaitFor([&] { return device.RealOpen(); }));
    EXPECT_EQ(made, 1);
    // The first request and its volume 1000 are gone. The volume comes after the play, in the
    // order the caller gave them.
    EXPECT_EQ(said, (std::vector<std::string>{"open", "loop music.wav", "volume 3000"}));
    // Once open, every call goes straight through.
    said.clear();
    EXPECT_TRUE(device.Play("tick.wav", false, 0));
    device.SetVolume(0, 2000);
    device.Stop(0);
    EXPECT_EQ(said, (std::vector<std::string>{"play tick.wav", "volume 2000", "stop"}));
    EXPECT_EQ(failed, 0);

    // A stop while it opens leaves nothing to play; a close lets the opening lapse.
    std::vector<std::string> second;
    DeferredSoundDevice stopped([&] { return std::make_unique<RecordingSound>(second); }, 0);
    ASSERT_TRUE(stopped.Open());
    stopped.Play("music.wav", true, 0);
    stopped.Stop(0);
    stopped.SetVolume(0, 3000);
    ASSERT_TRUE(test::WaitFor([&] { return stopped.RealOpen(); }));
    // Not even the volume set after the stop is passed on, as there is no sound for it to apply
    // to.
    EXPECT_EQ(second, std::vector<std::string>{"open"});
    std::vector<std::string> third;
    DeferredSoundDevice closed([&] { return std::make_unique<RecordingSound>(third); }, 0);
    ASSERT_TRUE(closed.Open());
    closed.Play("music.wav", true, 0);
    closed.Close();
    EXPECT_FALSE(closed.Play("music.wav", true, 0));
    // Here the wait is meant to run out: 200 ms of event loop without an opening. The empty list
    // then shows that no real device was asked for anything.
    EXPECT_FALSE(test::WaitFor([&] { return closed.RealOpen(); }, 200));
    EXPECT_TRUE(third.empty());
}

TEST(DeferredSoundDevice, ADeviceThatCannotBeHadIsToldOnceAndThenSilent) {
    const struct {
        const char* Name;
        bool Made;
        bool Openable;
    } cases[] = {{"the module gives no device", false, false}, {"the device finds no output", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> said;
        // The return type is spelled out because the two returns, nullptr and a unique_ptr to
        // RecordingSound, would not deduce to one type.
        DeferredSoundDevice device([&]() -> std::unique_ptr<SoundDevice> {
            if (!c.Made) return nullptr;
            return std::make_unique<RecordingSound>(said, c.Openable);
        }, 0);
        int failed = 0;
        device.OnFailed = [&] { ++failed; };
        // Still true, since whether a device can be had is found out only later; the bad news
        // comes through OnFailed.
        ASSERT_TRUE(device.Open());
        EXPECT_TRUE(device.Play("music.wav", true, 0));
        ASSERT_TRUE(test::WaitFor([&] { return failed > 0; }));
        // Runs the loop a little longer, as a second report would come only from there.
        EXPECT_FALSE(test::WaitFor([&] { return failed > 1; }, 100));
        EXPECT_FALSE(device.Open());
        EXPECT_FALSE(device.Play("tick.wav", false, 0));
        // After the failure these calls have to end in the deferred device: the list below allows
        // one open and one close and nothing else.
        device.SetVolume(0, 3000);
        device.Stop(0);
        device.Close();
        EXPECT_FALSE(device.RealOpen());
        // Nothing was played on a device that could not open.
        EXPECT_EQ(said, c.Made ? (std::vector<std::string>{"open", "close"}) : std::vector<std::string>{});
    }
}

TEST(DeferredSoundDevice, TheModuleBesideTheProgramAndFilesThatAreNone) {
    // The module as built gives a device (not opened here: the PulseAudio fixture below owns
    // this process's one connection).
    EXPECT_NE(DeferredSoundDevice::FromModule(QStringLiteral(TG_SOUND_MODULE_PATH)), nullptr);
    // Canonical paths, so that a link or a relative part in either path does not matter.
    EXPECT_EQ(QFileInfo(DeferredSoundDevice::DefaultModulePath()).canonicalFilePath(),
              QFileInfo(QStringLiteral(TG_SOUND_MODULE_PATH)).canonicalFilePath());

    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("tablegame-sound.so"));
    const QString notElf = Write(dir, "text.so", "not a library");
    // A library without the entry: the props demo component.
    const QString otherLibrary = QStringLiteral(TG_PROPS_DEMO_PATH);
    for (const QString& path : {notElf, otherLibrary}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(DeferredSoundDevice::FromModule(path), nullptr) << path.toStdString();
        // Only the common ending is checked, because the reason before it differs between a text
        // file and a library without the entry.
        EXPECT_NE(testing::internal::GetCapturedStderr().find("the table plays silently"), std::string::npos);
    }
    // No module at all: Open says no at once, with the reason.
    DeferredSoundDevice device(missing, 0);
    int failed = 0;
    device.OnFailed = [&] { ++failed; };
    testing::internal::CaptureStderr();
    // Unlike a device that fails while opening, a module file that is not there is noticed within
    // the call, so the answer is no and OnFailed stays quiet.
    EXPECT_FALSE(device.Open());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "TableGame: no sound module at " + missing.toStdString() + "; the table plays silently\n");
    EXPECT_FALSE(device.Play("music.wav", true, 0));
    EXPECT_EQ(failed, 0);  // told by Open's answer, not again
}

// A PulseAudio server of the test's own with one null sink; skipped where PulseAudio is not
// installed. QMediaDevices connects once per process, so only this fixture uses the real
// default output.
class SoundOnPulseAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        // Skipping leaves SetUp here, but TearDown still runs, which is why it checks the server's
        // state first.
        if (daemon.isEmpty()) GTEST_SKIP() << "pulseaudio is not installed";
        ASSERT_TRUE(dir_.isValid());
        const QString d = dir_.path();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // All three point into the temporary folder, which keeps this server away from the
        // settings and sockets of the user's own.
        for (const char* name : {"PULSE_RUNTIME_PATH", "XDG_RUNTIME_DIR", "HOME"}) env.insert(QString::fromLatin1(name), d);
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // No default script is loaded, only the two modules named here. The server stays in the
        // foreground, so it remains the child that TearDown can end, and it does not quit while no
        // client is connected. Anonymous access spares the clients a cookie.
        server_.start(daemon, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                               QStringLiteral("--disallow-exit"), QStringLiteral("--log-level=error"), QStringLiteral("-L"),
                               QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + d + QStringLiteral("/native"),
                               QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=tgnull")});
        ASSERT_TRUE(server_.waitForStarted(5000));
        // A started process is not yet a listening one; clients can connect only once the socket
        // file is there.
        ASSERT_TRUE(test::WaitFor([&] { return QFile::exists(d + QStringLiteral("/native")); }));
        const QByteArray address = "unix:" + d.toLocal8Bit() + "/native";
        // Set in the test's own environment, before the first use of the audio output, so that Qt
        // connects to this server. The pactl runs inherit it as well.
        setenv("PULSE_SERVER", address.constData(), 1);
    }
    void TearDown() override {
        if (server_.state() != QProcess::NotRunning) {
            // Asked politely first and killed after five seconds. The last wait collects the
            // killed process, so the QProcess is not destroyed while it still runs.
            server_.terminate();
            if (!server_.waitForFinished(5000)) server_.kill();
            server_.waitForFinished(2000);
        }
    }
    // The playback streams the server has now.
    int Streams() {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
        if (!pactl.waitForFinished(5000)) return -1;
        return static_cast<int>(pactl.readAllStandardOutput().count('\n'));
    }

    // Declared before the server, so the folder is removed only after the process object is gone.
    QTemporaryDir dir_;
    QProcess server_;
};

TEST_F(SoundOnPulseAudio, OneSoundAtATimeEndingStoppingAndBadFilesLeaveNothingPlaying) {
    const QString shortSine = Write(dir_, "short.wav", Wave({}));
    WaveShape truncatedShape;
    truncatedShape.DeclaredData = 100000;
    const QString truncated = Write(dir_, "truncated.wav", Wave(truncatedShape));
    QtSoundDevice device;
    ASSERT_TRUE(device.Open());

    // Played once, the sound ends by itself and its stream goes.
    ASSERT_TRUE(device.Play(shortSine.toStdString(), false, 0));
    EXPECT_TRUE(device.Playing());
    EXPECT_TRUE(test::WaitFor([&] { return Streams() == 1; }));
    // The end is noticed through the event loop, so it has to be waited for, while Playing is true
    // as soon as Play returns.
    EXPECT_TRUE(test::WaitFor([&] { return !device.Playing(); }));
    EXPECT_TRUE(test::WaitFor([&] { return Streams() == 0; }));

    // Looped, it outlasts its length; a second Play replaces it rather than joining it.
    ASSERT_TRUE(device.Play(shortSine.toStdString(), true, 0));
    // More than three times the sound's 300 ms, so only a loop can still be playing.
    QTest::qWait(1000);
    EXPECT_TRUE(device.Playing());
    ASSERT_TRUE(device.Play(shortSine.toStdString(), true, 0));
    device.SetVolume(0, 1000);
    EXPECT_NEAR(device.LinearVolume(), 0.1, 1e-9);
    // Gives the replaced stream time to go; if the second Play had joined the first, two would be
    // left.
    QTest::qWait(500);
    EXPECT_EQ(Streams(), 1);

    // A bad file stops what played and plays nothing, at once.
    QElapsedTimer clock;
    clock.start();
    // The loop is still playing at this point. The refused file has to end it, not leave the old
    // sound running.
    EXPECT_FALSE(device.Play(truncated.toStdString(), false, 0));
    EXPECT_FALSE(device.Play(dir_.filePath(QStringLiteral("missing.wav")).toStdString(), false, 0));
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_FALSE(device.Playing());
    EXPECT_TRUE(test::WaitFor([&] { return Streams() == 0; }));

    // Stop ends a looped sound; the next Play starts again.
    ASSERT_TRUE(device.Play(shortSine.toStdString(), true, 0));
    device.Stop(0);
    // Playing turns false within the call, while the server drops the stream a little later and is
    // polled for it.
    EXPECT_FALSE(device.Playing());
    EXPECT_TRUE(test::WaitFor([&] { return Streams() == 0; }));
    ASSERT_TRUE(device.Play(shortSine.toStdString(), false, 0));
    EXPECT_TRUE(device.Playing());
    device.Close();
    EXPECT_FALSE(device.Playing());
    // The same good file is refused once the device is closed.
    EXPECT_FALSE(device.Play(shortSine.toStdString(), false, 0));
}

}  // namespace
}  // namespace tg
