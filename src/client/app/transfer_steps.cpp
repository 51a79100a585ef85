/*
 * Moves packets between the transport and the rest of the client, at most one per call in each
 * direction. An outgoing packet is parked in one of two hold slots or handed to the socket; an
 * incoming one is decoded and dispatched, or put back to be read again. Both steps set their own
 * tick counter in LoopState before they return.
 */
#include "app/transfer_steps.h"

#include "app/session.h"
#include "app/tick_periods.h"
#include "net/transport.h"
#include "protocol/dispatcher.h"
#include "state/loop_state.h"
#include "state/table_state.h"
#include "ui/forms.h"
#include "ui/runtime.h"
#include "wire/messages.h"

namespace tg {

using ticks::kPacket;

void TransferSteps::SendStep() {
    LoopState& l = loop_;
    Socket& socket = rt_.ports().socket;
    wire::PacketBytes p;
    if (!net_.TakeSendPacket(p)) {
        // The flag stays set after a packet is taken, so the call after the last packet finds
        // nothing and clears it.
        net_.SendPending = false;
    } else {
        // The props component's requests that belong to the next hand wait for it.
        const std::optional<int> props = wire::msg::ReadPropsRequest(p);
        // Arming is good for one packet: the flag falls as the slot is filled, so a further
        // request goes to the socket and does not overwrite the held one.
        if (props == wire::msg::kPropsRequestForNextHand && l.HoldArmedA) {
            l.HoldArmedA = false;
            l.HeldPacketA = p;
        } else if (props == wire::msg::kPropsRequestBetweenHands && !l.HandInProgress && l.HoldArmedB) {
            l.HoldArmedB = false;
            l.HeldPacketB = p;
        } else if (socket.GetState() == Socket::Connected) {
            socket.Send(p.data(), p.size());
        } else {
            net_.SendPending = false;  // dropped; the connection watch notices the dead socket
        }
    }
    l.SendStepCount = 0;
}

void TransferSteps::ReceiveStep() {
    LoopState& l = loop_;

    if (l.HandInProgress) {
        // With the limit at 4999, the 5000th counted step in a row without a dispatched message
        // gives up. A deferred message does not set the count back.
        if (++l.SilenceCount > ticks::kSilenceLimit) {
            l.SilenceCount = 0;
            session_.GiveUpSilentServer();
        }
    }

    if (net_.ReceiveWaiting() >= kPacket) {
        const int32_t start = net_.ReceiveReadPos;
        if (net_.DecodeNextMessage()) {
            ServerMessage& msg = net_.Message;
            // Only these two commands are deferred, but the message stays at the head, so those
            // behind it wait as well.
            const bool deferred = l.DeferIncoming && (msg.Command == wire::cmd::UserLeft ||
                                                      msg.Command == wire::cmd::TableStatus);
            if (!deferred) {
                if (l.HandInProgress) l.SilenceCount = 0;
                dispatcher_.DispatchServerMessage(msg);
            } else {
                // Decoded again on a later step, once the hand's settlement has been shown.
                net_.ReceiveReadPos = start;
                // The same message comes round on each retry, so the timer is started only when it
                // is not yet running.
                if (msg.Seat != table_.Seats[0].SeatMask && !main_.TimerKeepAlive.Enabled())
                    main_.TimerKeepAlive.SetEnabled(true);
            }
        }
    }
    l.ReceiveStepCount = net_.ReceiveWaiting() >= kPacket ? 1 : 0;
}

}  // namespace tg
