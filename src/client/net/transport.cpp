#include "net/transport.h"

#include <cstring>

#include "state/loop_state.h"
#include "ports/ports.h"
#include "ui/runtime.h"
#include "wire/cp936.h"

namespace tg {

namespace {
constexpr int32_t kPacket = static_cast<int32_t>(wire::kPacketSize);
constexpr std::size_t kChatCharLimit = 100;

int SeatIndexOf(uint8_t mask) {
    int n = 0;
    while (mask > 1) mask >>= 1, ++n;
    return n;
}
}  // namespace

bool Transport::Encode(const ClientMessage& m, std::string& chatText, wire::PacketBytes& p) {
    p.fill(0);
    const auto command = static_cast<uint16_t>(m.Command);
    p[wire::kCommandHigh] = static_cast<uint8_t>(command >> 8);
    p[wire::kCommandLow] = static_cast<uint8_t>(command & 0xFF);
    p[wire::kSeatByte] = m.Seat;
    for (int i = 0; i < 4; ++i) wire::PutValue(p, i, m.Values[i]);
    if ((command & 0xFF) == wire::cmd::ChatLine) {
        if (chatText.empty()) return false;
        const std::string text = wire::Utf8ToCp936(wire::FirstChars(chatText, kChatCharLimit));
        wire::WriteText(p, wire::kChatTextAt, wire::kChatTextBytes, text);
        chatText.clear();
    }
    return true;
}

bool Transport::Enqueue(const wire::PacketBytes& packet) {
    // One packet less than the ring holds may wait, so that a full ring never looks empty.
    if (SendWaiting() + kPacket >= kRingSize) return false;
    std::memcpy(&SendRing[static_cast<std::size_t>(SendWritePos)], packet.data(), wire::kPacketSize);
    SendWritePos = (SendWritePos + kPacket) % kRingSize;
    SendPending = true;
    loop_.SendStepCount = 0;
    return true;
}

bool Transport::SendClientMessage(const ClientMessage& message) {
    wire::PacketBytes p;
    if (!Encode(message, OutgoingChatText, p)) return false;
    return Enqueue(p);
}

bool Transport::SendRawPacket(wire::PacketBytes& packet) {
    packet[wire::kSessionKeyAt] = SessionKey[0];
    packet[wire::kSessionKeyAt + 1] = SessionKey[1];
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
    if (TransportReady) {
        for (uint8_t b : data) {
            ReceiveRing[static_cast<std::size_t>(ReceiveWritePos)] = b;
            ReceiveWritePos = (ReceiveWritePos + 1) % kRingSize;
            if (ReceiveWritePos == ReceiveReadPos) {
                // The table cannot keep up with the server: hand the user back to the lobby.
                runtime_.RestoreLobby();
                runtime_.EndProgram(1);
            }
        }
        DataArrived = true;
        loop_.ReceiveStepCount = 0;
    } else {
        for (uint8_t b : data) {
            ProxyRing[static_cast<std::size_t>(ProxyWritePos)] = b;
            ProxyWritePos = (ProxyWritePos + 1) % kProxyRingSize;
            if (ProxyWritePos == ProxyReadPos) {
                runtime_.RestoreLobby();
                runtime_.EndProgram(1);
            }
        }
        if (OnProxyBytes) OnProxyBytes();
    }
}

bool Transport::DecodeNextMessage() {
    const int32_t start = ReceiveReadPos;
    ServerMessage& m = Message;
    std::memcpy(m.Raw.data(), &ReceiveRing[static_cast<std::size_t>(start)], wire::kPacketSize);
    ReceiveReadPos = (start + kPacket) % kRingSize;  // framing holds whatever happens below

    const auto& raw = m.Raw;
    m.Command = raw[wire::kCommandLow];
    m.Seat = raw[wire::kSeatByte] & 0x0F;
    for (int i = 0; i < 4; ++i) {
        const uint8_t high = raw[wire::kValuesAt + 2 * i];
        const uint8_t low = raw[wire::kValuesAt + 2 * i + 1];
        if (m.Command == wire::cmd::SettlementRecord) {
            m.Values[i] = static_cast<int16_t>(high << 8 | low);
        } else if (m.Command == wire::cmd::WildcardThrow) {
            if (high >= 0x80) {
                runtime_.ShowMessage("接受数据错误，请重新入座！");
                return false;
            }
            m.Values[i] = static_cast<int16_t>(high << 8 | low);
        } else {
            m.Values[i] = low;
        }
    }

    if (m.Command == wire::cmd::SeatName) {
        const std::string name = wire::ReadOneByteText(raw, 16, 16);
        SeatNames[SeatIndexOf(m.Seat)] += wire::Cp936ToUtf8(name);
    }

    if (m.Command == wire::cmd::ChatLine) {
        const uint32_t selector = wire::GetU32BE(raw, wire::kChatSelectorAt);
        if (selector == 272 || selector == 260) {
            if (PropsLoaded && PropsLoaded() && OnPropsRecord) OnPropsRecord(m.Raw);
        } else {
            // 200 bytes of text; a two-byte character that starts at the last one takes one more.
            std::size_t end = wire::kChatTextAt;
            while (end < wire::kChatTextAt + wire::kChatTextBytes)
                end += raw[end] >= 0x80 ? 2 : 1;
            const std::string text(reinterpret_cast<const char*>(&raw[wire::kChatTextAt]),
                                   end - wire::kChatTextAt);
            if (OnChatLine) OnChatLine(text, m);
        }
    }
    return true;
}

}  // namespace tg
