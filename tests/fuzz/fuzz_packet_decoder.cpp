// Feeds arbitrary server bytes to a logged-in client and lets the timer loop decode and
// dispatch them. Whatever the server sends, the table must not crash, read outside its
// buffers or hang; ending the program (back to the lobby) is an allowed outcome.
//
// Input layout: a sequence of records, each one control byte followed by its bytes.
//   control & 0x3F  length class (see kChunkLengths); 63 repeats the previous chunk
//                   (next byte + 1) times, which lets a small input fill the receive ring
//   control >> 6    delay before the chunk arrives: 0, 1, 2 or 7 ticks of 50 ms
// A record whose bytes run past the end of the input is delivered short. A seed that is
// one whole packet is the control byte 0x00 followed by the 272 bytes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fakes.h"

namespace {

constexpr int32_t kPacket = static_cast<int32_t>(tg::wire::kPacketSize);

// Sizes that cut packets in every interesting way: whole packets, one byte short or over,
// tiny pieces and large bursts.
constexpr std::array<std::size_t, 63> kChunkLengths = {
    272, 1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,
    16,  17,  20,  31,  32,  63,  64,  100, 127, 128, 135, 136, 137, 200, 255, 256,
    260, 261, 268, 270, 271, 273, 274, 300, 400, 500, 511, 512, 543, 544, 545, 600,
    800, 815, 816, 817, 1000, 1024, 1087, 1088, 1089, 1360, 2000, 2048, 2720, 4000, 4096};
constexpr std::array<int64_t, 4> kDelayMs = {0, 50, 100, 350};
constexpr uint8_t kRepeat = 63;
// A little more than the receive ring holds, so an overrun stays reachable; beyond that the
// program has ended and more bytes only cost time.
constexpr std::size_t kMaxBytes = 40'000;
// Each arrival is one event in the virtual pump; the last one takes the rest of the input.
constexpr int kMaxArrivals = 256;

// Virtual time after the last chunk: enough for every queued packet to be worked off at one
// per tick, but bounded so that one input stays cheap.
constexpr int64_t kMaxRunMs = 60'000;

// The shape the rings must keep whatever arrives: positions inside the ring, and read
// positions (and send writes) only ever moved by whole packets.
void CheckRings(const tg::Transport& net) {
    const auto inRing = [](int32_t pos) { return pos >= 0 && pos < tg::Transport::kRingSize; };
    if (!inRing(net.ReceiveReadPos) || !inRing(net.ReceiveWritePos) || !inRing(net.SendReadPos) ||
        !inRing(net.SendWritePos))
        std::abort();
    if (net.ReceiveReadPos % kPacket != 0) std::abort();
    if (net.SendReadPos % kPacket != 0 || net.SendWritePos % kPacket != 0) std::abort();
    if (net.Message.Seat > 15) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    tg::test::Rig rig;
    rig.Start(tg::test::Rig::DirectLine());
    if (rig.host.ended) return 0;
    rig.LogIn();
    if (rig.host.ended) return 0;

    int64_t at = 0;
    std::size_t bytes = 0;
    std::vector<uint8_t> previous;
    std::size_t i = 0;
    int arrivals = 0;
    while (i < size && bytes < kMaxBytes) {
        std::vector<uint8_t> chunk;
        if (++arrivals == kMaxArrivals) {
            chunk.assign(data + i, data + size);
            i = size;
        } else {
            const uint8_t control = data[i++];
            at += kDelayMs[control >> 6];
            const uint8_t kind = control & 0x3F;
            if (kind == kRepeat) {
                const int times = (i < size ? data[i++] : 0) + 1;
                // The copies arrive together, as one burst from the socket.
                for (int k = 0; k < times && chunk.size() < kMaxBytes; ++k)
                    chunk.insert(chunk.end(), previous.begin(), previous.end());
            } else {
                const std::size_t n = std::min(kChunkLengths[kind], size - i);
                chunk.assign(data + i, data + i + n);
                previous = chunk;
                i += n;
            }
        }
        bytes += chunk.size();
        rig.socket.Deliver(std::move(chunk), at);
    }

    // One packet per tick, a tick of slack for the receive step's pacing, and room for the
    // short waits some handlers make.
    const int64_t packets = static_cast<int64_t>(bytes) / kPacket + 1;
    int64_t runMs = at + packets * 100 + 1000;
    if (runMs > kMaxRunMs) runMs = kMaxRunMs;
    rig.pump.RunFor(runMs);

    if (!rig.host.ended) CheckRings(rig.client->Net);
    return 0;
}
