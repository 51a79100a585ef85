#include "props/props_bridge.h"

#include "app/records.h"
#include "props/props_component.h"

namespace tg {

void PropsBridge::TellConnection(bool up) {
    PropsState& p = core_.R.Props;
    if (!p.Loaded()) return;
    std::vector<PropsValue> args{up};
    if (!p.Object->RecState(3, args)) ClosePropsPlugin(0);
}

void PropsBridge::Forward(wire::PacketBytes& raw) {
    PropsState& p = core_.R.Props;
    if (!p.Loaded()) return;
    std::vector<uint8_t> bytes(raw.begin(), raw.end());
    if (!p.Object->RecMsg(bytes)) ClosePropsPlugin(0);
}

void PropsBridge::ClosePropsPlugin(int code) {
    PropsState& p = core_.R.Props;
    if (p.Object) {
        int32_t c = code;
        p.Object->InitExit(c);
    }
    p.Object = nullptr;
    p.State = -1;
    p.Initialised = false;
}

}  // namespace tg
