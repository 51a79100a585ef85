#include "net/transport.h"

#include <algorithm>
#include <cstring>

#include "ports/ports.h"
#include "state/loop_state.h"
#include "ui/runtime.h"
#include "wire/cp936.h"
#include "wire/messages.h"

namespace tg {

namespace {
constexpr int32_t kPacket = static_cast<int32_t>(wire::kPacketSize);

// The index of the highest set bit: 8 is shifted to 4, 2 and 1 and gives 3, while 0 and 1 both
// give 0.
int SeatIndexOf(uint8_t mask) {
    int n = 0;
    while (mask > 1) mask >>= 1, ++n;
    return n;
}
}  // namespace

bool Transport::Enqueue(const wire::PacketBytes& packet) {
    // One packet less than the ring holds may wait, so that a full ring never looks empty.
    if (SendWaiting() + kPacket >= kRingSize) return false;
    // The ring is a whole number of packets and the position moves in packet steps, so a packet
    // lies in one piece. At most 127 wait: the next is refused, as 34544 + 272 reaches 34816.
    std::memcpy(&SendRing[static_cast<std::size_t>(SendWritePos)], packet.data(), wire::kPacketSize);
    SendWritePos = (SendWritePos + kPacket) % kRingSize;
    SendPending = true;
    loop_.SendStepCount = 0;
    return true;
}

bool Transport::SendRawPacket(wire::PacketBytes& packet) {
    wire::msg::PutSessionKey(packet, SessionKey);
    return Enqueue(packet);
}

bool Transport::TakeSendPacket(wire::PacketBytes& out) {
    if (SendWaiting() < kPacket) return false;
    std::memcpy(out.data(), &SendRing[static_cast<std::size_t>(SendReadPos)], wire::kPacketSize);
    SendReadPos = (SendReadPos + kPacket) % kRingSize;
    return true;
}

void Transport::ResetRings() {
    SendReadPos = SendWritePos = ReceiveReadPos = ReceiveWritePos = 0;
}

void Transport::OnDataArrival() {
    const std::vector<uint8_t> data = socket_.GetData();
    std::size_t at = 0;
    if (!TransportReady) {
        // No reply of the proxy comes near the ring's size; whatever does not fit is dropped.
        const std::size_t room = static_cast<std::size_t>(kProxyRingSize - ProxyWritePos);
        at = std::min(room, data.size());
        std::copy_n(data.begin(), at, ProxyRing.begin() + ProxyWritePos);
        ProxyWritePos += static_cast<int32_t>(at);
        if (OnProxyBytes) OnProxyBytes();
        if (!TransportReady) return;
    }
    StoreReceived(data.data() + at, data.size() - at);
}

void Transport::StoreReceived(const uint8_t* data, std::size_t size) {
    // The byte that would make the write position meet the read position fills the ring: the
    // bytes up to it are stored, and then the table has fallen too far behind.
    constexpr auto kSize = static_cast<std::size_t>(kRingSize);
    const auto write = static_cast<std::size_t>(ReceiveWritePos);
    // Between 1 and the whole ring: with read at 100 and write at 90 it is 10, and with both equal
    // it is 34816, since an empty ring takes that many bytes before the positions meet.
    const std::size_t untilFull = (static_cast<std::size_t>(ReceiveReadPos) + kSize - write - 1) % kSize + 1;
    const std::size_t n = std::min(size, untilFull);
    const std::size_t first = std::min(n, kSize - write);
    std::copy_n(data, first, ReceiveRing.begin() + static_cast<std::ptrdiff_t>(write));
    std::copy_n(data + first, n - first, ReceiveRing.begin());
    ReceiveWritePos = static_cast<int32_t>((write + n) % kSize);
    if (n == untilFull) {
        // The table cannot keep up with the server: hand the user back to the lobby.
        runtime_.RestoreLobby();
        runtime_.EndProgram(1);
    }
    DataArrived = true;
    loop_.ReceiveStepCount = 0;
}

void Transport::DropPartialPacket() {
    // With 700 bytes waiting, 700 % 272 = 156 bytes go and two whole packets stay. Adding the ring
    // size keeps the position from going negative when the partial packet runs across the ring's
    // end.
    const int32_t partial = ReceiveWaiting() % kPacket;
    ReceiveWritePos = (ReceiveWritePos - partial + kRingSize) % kRingSize;
}

bool Transport::DecodeNextMessage() {
    const int32_t start = ReceiveReadPos;
    ServerMessage& m = Message;
    std::memcpy(m.Frame.data(), &ReceiveRing[static_cast<std::size_t>(start)], wire::kPacketSize);
    ReceiveReadPos = (start + kPacket) % kRingSize;  // framing holds whatever happens below

    const wire::msg::ServerView head = wire::msg::ReadServer(m.Frame);
    m.Command = static_cast<int16_t>(head.Command);
    m.Seat = head.Seat;
    m.Event = wire::ev::DecodeServer(m.Frame);
    if (std::holds_alternative<wire::ev::Undecodable>(m.Event)) {
        runtime_.ShowMessage("接受数据错误，请重新入座！");
        return false;
    }

    if (const auto* name = std::get_if<wire::ev::SeatName>(&m.Event))
        SeatNames[SeatIndexOf(name->Seat)] += wire::Cp936ToUtf8(name->Account);

    if (const auto* line = std::get_if<wire::ev::ChatLine>(&m.Event)) {
        if (OnChatLine) OnChatLine(*line);
    } else if (std::holds_alternative<wire::ev::PropsRecord>(m.Event)) {
        if (PropsLoaded && PropsLoaded() && OnPropsRecord) OnPropsRecord(m.Frame);
    }
    return true;
}

}  // namespace tg
