// The cost of the packet path: encoding, the send and receive rings, the decoder, CP936 text
// and one tick of the 50 ms timer loop. The client runs on the test fakes, with a socket that
// connects at once and throws sent bytes away, so nothing grows while a benchmark repeats.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fakes.h"
#include "wire/cp936.h"
#include "wire/messages.h"

namespace {

using tg::Transport;
namespace wire = tg::wire;

class BenchSocket : public tg::Socket {
public:
    void Connect(const std::string&, uint16_t) override { state_ = Connected; }
    void Close() override { state_ = Closed; }
    bool Send(const uint8_t*, std::size_t size) override {
        if (state_ != Connected) return false;
        SentBytes += size;
        return true;
    }
    std::vector<uint8_t> GetData() override {
        std::vector<uint8_t> out;
        out.swap(Inbox);
        return out;
    }
    int GetState() const override { return state_; }

    std::vector<uint8_t> Inbox;
    uint64_t SentBytes = 0;

private:
    int state_ = Closed;
};

// Every port on fakes, around the bench socket.
struct BenchPorts {
    tg::test::VirtualPump pump;
    BenchSocket socket;
    tg::test::FakeLobby lobby;
    tg::test::FakeSound sound;
    tg::test::FakeMessageBox box;
    tg::test::FakeShell shell;
    tg::test::FakeHost host{pump};
    tg::Ports ports{socket, lobby, pump, sound, box, shell, host};
};

// A bare transport, as the codec sees it.
struct BareTransport : BenchPorts {
    BareTransport() : runtime(ports, settings), net(runtime, socket, loop) {
        net.TransportReady = true;
    }
    tg::StartupSettings settings;
    tg::LoopState loop;
    tg::Runtime runtime;
    Transport net;
};

// A whole client, logged in and idle at the table.
struct LoggedInClient : BenchPorts {
    LoggedInClient() : client(std::make_unique<tg::Client>(ports)) {
        client->Load(tg::test::Rig::DirectLine());
        for (int i = 0; i < 100 && socket.SentBytes == 0; ++i) pump.RunFor(50);
        const auto reply = tg::test::ServerPacket(wire::cmd::LoginReply, 0, {3, 4, 0, 1});
        socket.Inbox.assign(reply.begin(), reply.end());
        socket.OnDataArrival();
        pump.RunFor(200);
    }
    std::unique_ptr<tg::Client> client;
};


// 100 two-byte characters: the longest chat line, 200 bytes in CP936.
std::string LongChatUtf8() {
    std::string s;
    for (int i = 0; i < 25; ++i) s += "天津麻将";
    return s;
}

void BM_EncodeDiscard(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(wire::msg::DiscardRequest(4, 0x43, false));
}
BENCHMARK(BM_EncodeDiscard);

// A chat message carries its text through the UTF-8 to CP936 conversion.
void BM_EncodeChat100Chars(benchmark::State& state) {
    const std::string text = LongChatUtf8();
    for (auto _ : state) benchmark::DoNotOptimize(wire::msg::ChatUtf8(4, {}, text));
}
BENCHMARK(BM_EncodeChat100Chars);

void BM_SendDiscardThroughRing(benchmark::State& state) {
    BareTransport t;
    wire::PacketBytes out;
    for (auto _ : state) {
        t.net.Send(wire::msg::DiscardRequest(4, 0x43, false));
        t.net.TakeSendPacket(out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SendDiscardThroughRing);

void ArriveAndDecode(benchmark::State& state, const wire::PacketBytes& packet) {
    BareTransport t;
    for (auto _ : state) {
        t.socket.Inbox.assign(packet.begin(), packet.end());
        t.net.OnDataArrival();
        t.net.DecodeNextMessage();
        benchmark::DoNotOptimize(t.net.Message);
    }
}

void BM_ArrivalAndDecodeDrawTile(benchmark::State& state) {
    ArriveAndDecode(state, tg::test::ServerPacket(wire::cmd::DrawTile, 2, {0x43, 0, 0, 0}));
}
BENCHMARK(BM_ArrivalAndDecodeDrawTile);

// The decoder cuts out the chat text itself before the dispatcher sees the packet.
void BM_ArrivalAndDecodeChatLine(benchmark::State& state) {
    ArriveAndDecode(state, wire::msg::ChatLine(2, 0, wire::Utf8ToCp936(LongChatUtf8())));
}
BENCHMARK(BM_ArrivalAndDecodeChatLine);

void BM_Cp936ToUtf8ChatText200Bytes(benchmark::State& state) {
    const std::string cp936 = wire::Utf8ToCp936(LongChatUtf8());
    for (auto _ : state) benchmark::DoNotOptimize(wire::Cp936ToUtf8(cp936));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 200);
}
BENCHMARK(BM_Cp936ToUtf8ChatText200Bytes);

void BM_TimerBongIdle(benchmark::State& state) {
    LoggedInClient c;
    for (auto _ : state) c.client->timerLoop.TimerBong();
    state.counters["ended"] = c.host.ended;
}
BENCHMARK(BM_TimerBongIdle);

// Queueing a keep-alive and the tick that sends it.
void BM_TimerBongSendsOnePacket(benchmark::State& state) {
    LoggedInClient c;
    const wire::PacketBytes keepAlive = wire::msg::KeepAlive(c.client->R.Table.Seats[0].SeatMask);
    const uint64_t before = c.socket.SentBytes;
    for (auto _ : state) {
        c.client->Net.Send(keepAlive);
        c.client->timerLoop.TimerBong();
    }
    // Every iteration must really have put one packet on the socket.
    if (c.socket.SentBytes - before != state.iterations() * wire::kPacketSize)
        state.SkipWithError("a queued packet was not sent by the tick");
}
BENCHMARK(BM_TimerBongSendsOnePacket);

}  // namespace

BENCHMARK_MAIN();
