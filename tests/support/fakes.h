#pragma once
// Fakes of the shell's ports for driving the table core in tests: a virtual-time event pump,
// a socket fed by a scripted peer, a recording lobby link and the rest.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "app/client.h"
#include "temp_folder.h"
#include "ports/ports.h"
#include "wire/messages.h"
#include "wire/packet.h"

namespace tg::test {

// Time moves only when a test (or a wait inside the core) says so; due timers and scheduled
// events fire in time order, ties in the order they were scheduled.
class VirtualPump : public EventPump {
public:
    int64_t NowMs() const override { return now_; }
    TimerId StartTimer(int intervalMs, std::function<void()> onTick) override;
    void StopTimer(TimerId id) override;
    void WaitMs(int ms) override { RunUntil(now_ + ms); }
    // A blocking sleep: nothing else runs meanwhile. OnSleep sees the table as it stands
    // while the core sleeps.
    void SleepMs(int ms) override {
        if (OnSleep) OnSleep(ms);
        now_ += ms;
    }
    std::function<void(int ms)> OnSleep;

    // Runs one event at a point in time (delay from now).
    void At(int64_t delayMs, std::function<void()> fn);
    void RunFor(int64_t ms) { RunUntil(now_ + ms); }
    void RunUntil(int64_t t);
    // Stops firing anything (the program has ended).
    bool Stopped = false;

private:
    struct Timer {
        int Interval;
        int64_t Next;
        uint64_t Seq;
        std::function<void()> Fn;
    };
    struct Event {
        int64_t At;
        uint64_t Seq;
        std::function<void()> Fn;
    };
    int64_t now_ = 0;
    uint64_t seq_ = 0;
    int nextId_ = 1;
    std::map<int, Timer> timers_;
    std::vector<Event> events_;
};

class FakeSocket : public Socket {
public:
    explicit FakeSocket(VirtualPump& pump) : pump_(pump) {}

    void Connect(const std::string& host, uint16_t port) override;
    void Close() override { state_ = Closed; }
    bool Send(const uint8_t* data, std::size_t size) override;
    std::vector<uint8_t> GetData() override;
    int GetState() const override { return state_; }

    // The peer's side.
    void Deliver(std::vector<uint8_t> bytes, int64_t delayMs = 0);
    void DeliverPacket(const wire::PacketBytes& p, int64_t delayMs = 0) {
        Deliver(std::vector<uint8_t>(p.begin(), p.end()), delayMs);
    }
    void PeerClose();
    // The packets the client sent, in order, with the time each left.
    std::vector<wire::PacketBytes> SentPackets() const;
    // Every byte the client sent, in order (the proxy handshake is not made of packets).
    const std::vector<uint8_t>& SentBytes() const { return sent_; }
    void ForgetSent() { sent_.clear(); }
    std::vector<int64_t> SendTimes;  // per Send call
    std::vector<int64_t> ConnectTimes;  // per Connect call

    std::string ConnectedHost;
    uint16_t ConnectedPort = 0;
    int Connects = 0;
    int ConnectDelayMs = 10;
    bool RefuseConnections = false;

private:
    VirtualPump& pump_;
    int state_ = Closed;
    std::vector<uint8_t> sent_;
    std::vector<uint8_t> inbox_;
};

class FakeLobby : public LobbyLink {
public:
    struct Posted {
        std::string Title;
        int Message;
        int64_t WParam;
        int64_t LParam;
    };
    bool WindowExists(const std::string& title) override { return windows.count(title) > 0; }
    bool PostMessage(const std::string& title, int message, int64_t w, int64_t l) override {
        if (!windows.count(title)) return false;
        posted.push_back({title, message, w, l});
        return true;
    }
    void Listen(const std::string& caption) override { listening = caption; }

    std::vector<int> MessagesTo(const std::string& title) const;

    std::set<std::string> windows{"可喜棋苑"};
    std::vector<Posted> posted;
    std::string listening;
};

class FakeSound : public SoundDevice {
public:
    bool Open() override { return opened = openable; }
    void Close() override { opened = false; }
    bool Play(const std::string& path, bool looped, int) override {
        played.push_back(path);
        events.push_back((looped ? "loop " : "play ") + path.substr(path.find_last_of('/') + 1));
        return true;
    }
    void Stop(int) override { events.push_back("stop"); }
    void SetVolume(int, int) override {}
    bool openable = true;
    bool opened = false;
    std::vector<std::string> played;
    // What the table asked of the one channel, file names only: "play x.wav", "loop x.wav",
    // "stop".
    std::vector<std::string> events;
};

class FakeMessageBox : public MessageBox {
public:
    void Show(const std::string& text, const std::string& title) override {
        shown.push_back({text, title});
        if (OnShow) OnShow();
    }
    std::vector<std::pair<std::string, std::string>> shown;
    // Runs while the box is up, as the events a real box lets run meanwhile.
    std::function<void()> OnShow;
};

class FakeWebPanel : public WebPanel {
public:
    void Navigate(const std::string& url) override { navigated.push_back(url); }
    std::vector<std::string> navigated;
};

class FakeShell : public Shell {
public:
    void OpenUrl(const std::string& url) override { opened.push_back(url); }
    std::vector<std::string> opened;
};

class FakeHost : public Host {
public:
    explicit FakeHost(VirtualPump& pump) : pump_(pump) {}
    int ScreenWidthPx() const override { return width; }
    int ScreenHeightPx() const override { return height; }
    bool AcquireInstanceLock() override { return !otherInstance; }
    std::string ProgramDir() const override { return programDir; }
    // The program's own tree (Host's default) unless a test names the folders of an installed copy.
    TableFolders Folders() const override { return folders ? *folders : Host::Folders(); }
    void EndProcess(int code) override {
        ended = true;
        exitCode = code;
        pump_.Stopped = true;
    }

    int width = 1024, height = 768;
    bool otherInstance = false;
    std::string programDir = "/tmp";
    std::optional<TableFolders> folders;
    bool ended = false;
    int exitCode = -1;

private:
    VirtualPump& pump_;
};

// A whole client on fakes.
struct Rig {
    explicit Rig(int screenW = 1024, int screenH = 768);
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    VirtualPump pump;
    FakeSocket socket{pump};
    FakeLobby lobby;
    FakeSound sound;
    FakeMessageBox box;
    FakeShell shell;
    FakeHost host{pump};
    FakeWebPanel web1, web2, rulesWeb;
    Ports ports{socket, lobby, pump, sound, box, shell, host, &web1, &web2, &rulesWeb};
    std::unique_ptr<Client> client;

    // Starts the client with a direct-connection command line for user "alice".
    void Start();
    void Start(const std::string& commandLine);
    static std::string DirectLine(const std::string& user);
    static std::string DirectLine() { return DirectLine("alice"); }
    // Runs until the login packet has gone out.
    void RunToLogin();
    // Delivers an accepted login reply and runs until it is dispatched.
    void LogIn(int turnNibble = 4, int timeoutLimit = 3);
    // Starts as the account of seat `own` (alice, bob, carol, dave for seats 0..3), logs in and
    // runs a whole seating: four names, four profiles, the game started with seat 0 as banker.
    void SeatTable(int own = 0);
    // After SeatTable(0): a hand's opening turns with seat 0 the banker: the hand started, the
    // wildcards thrown, the user's twelve tiles dealt, a draw for every seat and the banker's
    // fourteenth tile.
    void PlayOpeningTurns();
    // The same opening with a hand of the test's own: the user's twelve dealt tiles, its first
    // draw and its fourteenth, and the wildcard indicator (the next kind follows the rules).
    struct Opening {
        std::array<uint8_t, 12> Dealt{};
        uint8_t FirstDraw = 0, Fourteenth = 0, Indicator = 0;
    };
    void PlayOpeningTurns(const Opening& opening);
    static const char* Account(int seat);
    // Delivers a packet and runs until it has been handled.
    void Feed(const wire::PacketBytes& p, int64_t runMs = 200);
    // Runs fn as the shell runs the table's code: as an event, after which the timer loop
    // plans its next tick. A test that sets the table's state outside one leaves a sleeping
    // loop asleep.
    void Event(const std::function<void()>& fn);

private:
    // The folder the rig made for the client, removed with the rig even when a test has
    // pointed the client at a folder of its own since.
    TempFolder ownDir_{"tg-rig"};
};

wire::PacketBytes UserInfoPacket(uint8_t seat, const std::string& account, const std::string& nick,
                                 const std::string& head, uint8_t sex, uint64_t coins,
                                 const std::string& level);

// A server packet that is all command, seat byte and values; anything with a payload comes from
// the builders of wire/messages.h.
wire::PacketBytes ServerPacket(int command, uint8_t seat = 0, std::array<int16_t, 4> values = {});

}  // namespace tg::test
