// The table's side of the props plug-in: props records of its people relayed to the table, and
// the bonus of each seat at the end of a hand on a props table.
#include "server/table/table.h"

namespace tg::server {

namespace msg = wire::msg;

int32_t Table::PropsBonusFor(uint64_t seed, int handNumber, int seat) {
    const uint64_t hand = static_cast<uint64_t>(handNumber);
    const uint64_t s = static_cast<uint64_t>(seat);
    if ((seed + hand + s) % 2 != 0) return 0;
    return static_cast<int32_t>(100 * (1 + (seed + 3 * hand + 7 * s) % 5));
}

bool Table::PropsForbiddenFor(int s) const {
    return Person(s) && settings_.PropsForbidden.count(seats_[s].Profile.Name) > 0;
}

std::array<int32_t, 4> Table::PropsBonuses() const {
    std::array<int32_t, 4> bonus{};
    for (int s = 0; s < 4; ++s)
        bonus[s] = PropsForbiddenFor(s) ? 0 : PropsBonusFor(settings_.PropsSeed, handsPlayed_, s);
    return bonus;
}

// A props record (a chat-command packet whose selector says props) is the component's own
// business: it goes to every seat of the table, the sender's included, byte for byte as it
// came, except the seat byte, which becomes the sender's own (a seat cannot speak for another),
// and the session key at 260..261, which the host writes for each receiver as in every packet
// (the client takes its key from every packet, so the sender's must not reach the others). It
// is not chat: no wording, no bots' answers, and a limit of its own, kPropsBurstRecords in
// kPropsBurstMs; the records beyond it are dropped, like those of a person who may not use
// props, and count towards the connection's flood limit.
void Table::RelayProps(int seat, const wire::client::PropsRecord& record) {
    SeatState& st = seats_[seat];
    if (PropsForbiddenFor(seat)) {
        if (!st.PropsDropping)
            Log("seat " + std::to_string(seat) + " sends props records but may not use props; dropping them");
        st.PropsDropping = true;
        return;
    }
    while (!st.PropsTimes.empty() && now_ - st.PropsTimes.front() >= kPropsBurstMs) st.PropsTimes.pop_front();
    if (st.PropsTimes.size() >= static_cast<std::size_t>(kPropsBurstRecords)) {
        if (!st.PropsDropping)
            Log("seat " + std::to_string(seat) + " sends props records too fast (more than " +
                std::to_string(kPropsBurstRecords) + " in " + std::to_string(kPropsBurstMs / 1000) +
                " s); dropping them until it slows down");
        st.PropsDropping = true;
        return;
    }
    st.PropsDropping = false;
    st.PropsTimes.push_back(now_);
    ++moves_;
    wire::PacketBytes out = record.Packet;
    msg::PutSeat(out, msg::MaskOf(seat));
    SendAll(out);
}

}  // namespace tg::server
