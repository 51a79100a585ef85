// Whatever a SOCKS5 proxy sends, in any cutting, through the table's handshake: the arrivals go
// through the transport into the step machine on virtual time. Every run ends one way or the
// other within the handshake's bounded waits: the tunnel open with the login sent, or a message
// shown and the socket closed. Never a hang, a crash or a bad read.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_require.h"
#include "fakes.h"
#include "net/proxy_handshake.h"

namespace {

constexpr int kMaxArrivals = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    tg::test::Rig rig;
    rig.Start("alice$key123$10.1.2.3$8001$Room 1$5$127.0.0.1$1080$USER$PASS$$$$$$");
    int64_t at = 20;
    for (int n = 0; n < kMaxArrivals && in.remaining_bytes() > 0; ++n) {
        const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(1, 40);
        rig.socket.Deliver(in.ConsumeBytes<uint8_t>(length), at);
        at += in.ConsumeIntegralInRange<int64_t>(0, 300);
    }
    rig.pump.RunFor(at + tg::ProxyHandshake::kStepWaitMs * 4);

    const tg::Client& c = *rig.client;
    if (rig.host.ended) return 0;  // game bytes after an open tunnel may end the program
    // The handshake is over: nothing waits for the proxy any more.
    Require(c.proxy.ProxyStep == tg::ProxyHandshake::Idle && !c.proxy.Connecting());
    // Either the tunnel opened, or the user was told and the line is closed.
    Require(c.Net.TransportReady ||
            (!rig.box.shown.empty() && rig.socket.GetState() != tg::Socket::Connected));
    return 0;
}
