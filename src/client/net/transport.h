#pragma once
// The byte rings between the socket and the table, and the codec of the 272-byte frame.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "state/forward.h"
#include "wire/packet.h"
#include "wire/server_events.h"

namespace tg {

class Runtime;
class Socket;

// A server packet as the handlers see it: its command and seat (the timer loop holds some
// messages back by them), the typed event the byte map read from it, and the frame itself,
// which only the props component receives (it reads its own messages).
struct ServerMessage {
    int16_t Command = 0;
    uint8_t Seat = 0;
    wire::ev::ServerEvent Event;
    wire::PacketBytes Frame{};
};

class Transport {
public:
    static constexpr int32_t kRingSize = 34816;  // 128 packets
    static constexpr int32_t kProxyRingSize = 1024;

    Transport(Runtime& runtime, Socket& socket, LoopState& loop)
        : runtime_(runtime), socket_(socket), loop_(loop) {}

    std::array<uint8_t, kRingSize> SendRing{};
    std::array<uint8_t, kRingSize> ReceiveRing{};
    int32_t SendReadPos = 0, SendWritePos = 0;
    int32_t ReceiveReadPos = 0, ReceiveWritePos = 0;
    bool SendPending = false;
    bool DataArrived = false;
    bool TransportReady = false;
    // The proxy's replies during the handshake. Both positions go back to 0 before every
    // message to the proxy, so a reply starts at 0; the reader consumes up to ProxyReadPos.
    std::array<uint8_t, kProxyRingSize> ProxyRing{};
    int32_t ProxyWritePos = 0, ProxyReadPos = 0;

    std::array<std::string, 4> SeatNames;  // UTF-8, by seat index
    uint16_t SessionKey = 0;
    uint32_t ReconnectKey = 0;
    ServerMessage Message;         // the decoded packet at the head of ReceiveRing

    // Another room's share of the decoder, wired by the client.
    std::function<bool()> PropsLoaded;
    std::function<void(wire::PacketBytes& frame)> OnPropsRecord;
    // A chat line, its text the CP936 bytes of the field (200 bytes, zeros included).
    std::function<void(const wire::ev::ChatLine& line)> OnChatLine;
    // Bytes arrived during the proxy handshake.
    std::function<void()> OnProxyBytes;

    // Queues a packet made by one of the builders of wire/messages.h as it stands. False when
    // the ring is full.
    bool Send(const wire::PacketBytes& packet) { return Enqueue(packet); }
    // Stamps SessionKey into the caller's packet and queues it.
    bool SendRawPacket(wire::PacketBytes& packet);
    // The socket's arrival event: every waiting byte into ReceiveRing, or into ProxyRing while
    // the proxy handshake runs. When the handshake ends within an arrival, the bytes after
    // the proxy's last reply go on into ReceiveRing.
    void OnDataArrival();
    // Game bytes into ReceiveRing, for the step machine to hand over what came with the
    // proxy's last reply.
    void StoreReceived(const uint8_t* data, std::size_t size);
    // A dropped line leaves part of a packet at the end of ReceiveRing: those bytes go, so that
    // the next connection's first packet is read from its own first byte.
    void DropPartialPacket();
    // Decodes the packet at ReceiveReadPos into Message and moves past it. False when the
    // packet could not be decoded (it is then not to be dispatched).
    bool DecodeNextMessage();

    int32_t SendWaiting() const { return (SendWritePos - SendReadPos + kRingSize) % kRingSize; }
    int32_t ReceiveWaiting() const {
        return (ReceiveWritePos - ReceiveReadPos + kRingSize) % kRingSize;
    }
    // Takes the next 272 bytes out of SendRing; false when fewer wait.
    bool TakeSendPacket(wire::PacketBytes& out);
    void ResetRings();

private:
    bool Enqueue(const wire::PacketBytes& packet);

    Runtime& runtime_;
    Socket& socket_;
    LoopState& loop_;
};

}  // namespace tg
