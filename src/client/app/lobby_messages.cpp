/*
 * Answers the messages the lobby window sends to the table, and joins a new table when asked to.
 * The reply depends on two flags, LoginInFlight and HandInProgress: a request to clear the table
 * is carried out only when both are false. JoinAgain is handed to the session as the step to take
 * after the leave, and it prepares the login, the buffers and the table before it connects.
 */
#include "app/lobby_messages.h"

#include "app/session.h"
#include "app/startup.h"
#include "net/proxy_handshake.h"
#include "net/transport.h"
#include "state/buttons_state.h"
#include "state/loop_state.h"
#include "state/reconnect_state.h"
#include "state/startup_settings.h"
#include "table/clear_up.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/pictures.h"
#include "ui/runtime.h"
#include "wire/lobby_bus.h"

namespace tg {

// Returns true for each message it knows, even when no lobby exists to receive a reply, and false
// for the rest.
bool LobbyMessages::OnLobbyMessage(int message) {
    switch (message) {
        case wire::wm::HandQuery:
            if (rt_.LobbyExists())
                rt_.NotifyLobby(loop_.HandInProgress ? wire::wm::HandQuery : wire::wm::User);
            return true;
        case wire::wm::Clear:
            if (!rt_.LobbyExists()) return true;
            // The login is tested first, so it decides the reply when both flags are set.
            if (settings_.LoginInFlight) {
                rt_.NotifyLobby(wire::wm::LoginUnderWay);
            } else if (loop_.HandInProgress) {
                rt_.NotifyLobby(wire::wm::HandQuery);
            } else {
                session_.LeaveForLobby();
                // Sent after the leave, so the lobby hears of it only once LeaveForLobby has
                // returned.
                rt_.NotifyLobby(wire::wm::User);
            }
            return true;
        case wire::wm::User:
            // Unlike Clear, this leaves even during a hand or a login, and sends no reply from
            // here.
            session_.LeaveForLobby();
            return true;
        case wire::wm::EndSession:
            // The callback holds this, so the object must still exist when the session runs it.
            session_.AfterLeave([this] { JoinAgain(); });
            return true;
        default:
            return false;
    }
}

void LobbyMessages::JoinAgain() {
    MainFormView& m = main_;
    Socket& socket = rt_.ports().socket;
    net_.TransportReady = true;
    settings_.LoginInFlight = true;
    // A new table is joined with a login. After a reconnect the packet is a rejoin, whose keys
    // name a seat the leave has given up: the server would refuse it and the table would end.
    settings_.LoginPacket = BuildLoginPacket(settings_);
    rejoin_.RejoinUnanswered = false;
    // Only a direct connection resets the rings, closes a socket still in use and clears the last
    // hand here; other proxy modes go straight to ConnectToServer.
    if (settings_.ProxyMode == 0) {
        net_.ResetRings();
        if (socket.GetState() != Socket::Closed) socket.Close();
        if (!loop_.TableCleared) {
            clearUp_.ResetHandDisplay();
            clearUp_.ClearTable();
            general_.ResetTableState(true);
            // Set so that the same hand is not cleared a second time.
            loop_.TableCleared = true;
        }
    }
    proxy_.ConnectToServer();
    buttonsState_.ButtonLocked[2] = 0;
    m.AnNiu[2]->Picture = pictures_.ButtonPictureIds[4];
    m.Time_Img->Visible = false;
    m.Number->Visible = false;
}

}  // namespace tg
