// The server's handling of what a client sends: a table with one person and three bots, fed
// packets, time and connection losses in any order. The table must neither crash nor break its
// own invariants (the rules engine throws on those; a throw is a finding here).
//
// Input: the first byte picks the table's seed, and with it the deals; the rest is a list of
// steps. An input plays at most kMaxHands hands. Without that bound the fuzzer bred inputs of
// hundreds of hands (one of them 741), which replay the same states with other deals and made
// the average input some thirty times slower; the seed now varies the deals instead.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "server/table/table.h"
#include "wire/client_events.h"
#include "wire/messages.h"

namespace {

class Host : public tg::server::TableHost {
 public:
    void Deliver(int, const tg::wire::PacketBytes& p) override { last = p; }
    int64_t BacklogMs(int) const override { return 0; }
    bool Busy(int) const override { return false; }
    void Release(int) override {}
    bool RecordHand(const tg::server::HandRow&) override { ++hands; return true; }
    void Log(const std::string&) override {}
    tg::wire::PacketBytes last{};
    int hands = 0;
};

constexpr int kMaxHands = 6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Host host;
    tg::server::TableSettings settings;
    settings.Fast = true;
    tg::server::Table table(1, settings, host, 42 + data[0]);
    tg::server::Account person;
    person.Name = "fuzz";
    person.Coins = 100000;
    int64_t now = 0;
    table.SeatPerson(7, person, 0x1234, now);
    table.Tick(now);
    std::size_t at = 1;
    while (at < size && !table.Closed() && host.hands < kMaxHands) {
        const uint8_t op = data[at++];
        switch (op % 4) {
            case 0: {
                tg::wire::PacketBytes p{};
                const std::size_t n = std::min(size - at, p.size());
                std::memcpy(p.data(), data + at, n);
                at += n;
                (void)tg::wire::msg::ReadLogin(p);
                (void)tg::wire::msg::ReadChatText(p);
                (void)tg::wire::client::ReadCommand(p);
                table.OnPacket(0, p, now);
                break;
            }
            case 1: now += op * 100; table.Tick(now); break;
            case 2: table.OnDisconnect(0, now); break;
            case 3: {
                const int seat = table.SeatForRejoin("fuzz", 0, 0x1234, now);
                if (seat >= 0) table.Rejoin(seat, 8, now);
                break;
            }
        }
    }
    return 0;
}
