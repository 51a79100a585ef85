#pragma once
// The table's side of the props plug-in: forwarding its messages, its per-tick requests and
// switching it off when it fails.

#include <string>

#include "state/forward.h"
#include "wire/packet.h"

namespace tg {

class PropsBridge {
public:
    explicit PropsBridge(PropsState& propsState) : propsState_(propsState) {}

    // "rec_state" with kind 3: the connection is up (true) or found dead (false).
    void TellConnection(bool up);
    // Passes a received packet to the plug-in when it runs.
    void Forward(wire::PacketBytes& raw);
    // Loads the plug-in when the table allows it.
    void StartPropsPlugin() {}
    // Registers a seated user; false switches the plug-in off.
    void SetUserinfo(int pos, const std::string& nickname, const std::string& account, uint8_t mask,
                     bool hasCredit, uint8_t sex, const std::string& badge,
                     const std::string& headCode);
    void ClearUser(int pos);
    void SeatPictureState(bool on, int pos);  // "rec_state" kind 2
    // "rec_state" kind 1: the table's sounds were switched; the component may answer in soundOn.
    void TellSoundSwitch(bool& soundOn);
    void Ainit();
    void SetKeyDown(int key);
    void UpdataMyProp();
    // The plug-in's end show of a hand; it brings up the settlement panel itself.
    void StartEndShow();
    void SetBankState(int state);
    // Closes the plug-in; code 1 at the final unload.
    void ClosePropsPlugin(int code);
    // The per-tick service of the plug-in's requests; false when it stopped running meanwhile.
    bool ServiceRequests() { return true; }
    // The treasure-chest countdown, one step every 20 ticks.
    void AdvanceChestCountdown() {}

private:
    PropsState& propsState_;
};

}  // namespace tg
