/*
 * Turns one server frame into the single event value that fits its command. The shared head is
 * read first and settles whether the frame can be read at all; a switch on the command then
 * combines head values with the payload fields the msg readers return. Table status frames split
 * again by sub-code and chat frames by their selector. No state is kept here between calls, and a
 * command without a case becomes ForProps instead of an error.
 */
#include "wire/server_events.h"

namespace tg::wire::ev {

namespace {

ServerEvent TableStatus(const msg::ServerView& head, const PacketBytes& p) {
    const int subCode = head.Values[3];
    // Value 3 arrives as a low byte, 0 to 255, so the tests for 0, 1 and 2 leave 3 and above to
    // the final return.
    if (subCode == 0) {
        const msg::HandOverFields over = msg::ReadHandOver(p);
        return HandOver{over.RoundComplete, over.Wealth, head.Values[1] == 1, head.Values[2] == 1};
    }
    if (subCode == 1) return SeatsLeft{head.Seat};
    if (subCode == 2) return GameStarted{head.Seat, msg::ReadReconnectKey(p)};
    return CoinsShort{head.Seat, static_cast<uint8_t>(head.Values[1])};
}

}  // namespace

ServerEvent DecodeServer(const PacketBytes& p) {
    const msg::ServerView head = msg::ReadServer(p);
    // Must come before the switch, since the WildcardThrow case splits value 0 on the strength of
    // this check.
    if (!head.Decodable) return Undecodable{head.Command, head.Seat};
    const auto& v = head.Values;
    const uint8_t seat = head.Seat;
    switch (head.Command) {
        case cmd::DealTiles:
            return DealTiles{seat, v[1], msg::ReadDealTiles(p)};
        case cmd::Discard:
            return Discard{seat, v[0] == 3, v[1] == 1, v[3]};
        case cmd::SeatName:
            return SeatName{seat, msg::ReadAccount(p)};
        case cmd::HandStart:
            return HandStart{seat, v, msg::ReadDiceDoubling(p)};
        case cmd::DrawTile:
            return DrawTile{seat, v[3]};
        case cmd::ClaimOffer:
            // The option mask is a low byte, so the cast loses nothing; the braces would reject
            // the implicit narrowing.
            return ClaimOffer{seat, static_cast<uint8_t>(v[0]), msg::ReadClaimSeconds(p)};
        case cmd::MeldNotice:
            return MeldNotice{seat, v[0], {v[1], v[2], v[3]}, msg::ReadWinFlags(p)};
        case cmd::SeatTally:
            return SeatTally{seat, msg::ReadSeatTally(p)};
        // For example, 0x0305 gives dice 3 and 5.
        case cmd::WildcardThrow:
            // Decodable: value 0 lies in 0..0x7FFF, so both dice are its bytes.
            return WildcardThrow{(v[0] >> 8) & 0xFF, v[0] & 0xFF, v[2], v[3]};
        case cmd::RevealHands:
            return RevealHands{seat, v};
        case cmd::TableStatus:
            return TableStatus(head, p);
        case cmd::SettlementRecord:
            return SettlementRecord{seat, msg::ReadSettlementRecord(p)};
        case cmd::LoginReply:
            // Only the low four bits of value 1 count, giving even numbers from 0 to 30: 0x1A
            // leaves 10, so 20 seconds.
            return LoginReply{v[3], v[0], static_cast<int16_t>((v[1] & 15) * 2), msg::ReadLoginAdUrl(p)};
        case cmd::ChatLine: {
            msg::ChatLineView line = msg::ReadChatLine(p);
            // Tested first, so a props record never reaches the table as chat text.
            if (line.PropsRecord) return PropsRecord{seat, line.Selector};
            return ChatLine{seat, msg::ChatFields{v[0], v[1], v[2], v[3]}, std::move(line.Text)};
        }
        case cmd::UserInfo:
            return UserInfo{seat, msg::ReadUserInfo(p)};
        case cmd::UserLeft:
            return UserLeft{msg::ReadUserLeft(p), v[1] == 1};
        case cmd::TableClosed:
            return TableClosed{msg::ReadTableClosed(p)};
        case cmd::ReadyMark:
            return ReadyMark{msg::ReadAccount(p), v[3] == 1};
        case cmd::BankerPull:
            return BankerPull{seat, v[1], v[3] == 1};
        case cmd::RejoinReply:
            return RejoinReply{v[3] == 1};
        case cmd::SeatRestore: {
            const msg::SeatRestoreView restore = msg::ReadSeatRestore(p);
            return SeatRestore{seat, restore.DiscardCount, v[1], v[3], restore.Tiles};
        }
        case cmd::TableRestore:
            return TableRestore{seat, v[0], v[1], v[2], v[3]};
        // Keeps the command number so the receiver can still tell these frames apart.
        default:
            return ForProps{head.Command, seat};
    }
}

}  // namespace tg::wire::ev
