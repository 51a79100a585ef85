#include "props/props_bridge.h"

#include "props/props_component.h"
#include "state/props_state.h"

namespace tg {

void PropsBridge::TellConnection(bool up) {
    PropsState& p = propsState_;
    if (!p.Loaded()) return;
    std::vector<PropsValue> args{up};
    if (!p.Object->RecState(3, args)) ClosePropsPlugin(0);
}

void PropsBridge::Forward(wire::PacketBytes& raw) {
    PropsState& p = propsState_;
    if (!p.Loaded()) return;
    std::vector<uint8_t> bytes(raw.begin(), raw.end());
    if (!p.Object->RecMsg(bytes)) ClosePropsPlugin(0);
}

void PropsBridge::SetUserinfo(int pos, const std::string& nickname, const std::string& account,
                              uint8_t mask, bool hasCredit, uint8_t sex, const std::string& badge,
                              const std::string& headCode) {
    PropsState& p = propsState_;
    if (!p.Object) return;
    const std::vector<PropsValue> fields{nickname,          account,           int32_t{mask},
                                         int32_t{pos},      hasCredit,         int32_t{sex},
                                         badge,             headCode};
    bool accepted = false;
    if (!p.Object->SetUserinfo(fields, accepted) || !accepted) {
        ClosePropsPlugin(0);
        p.State = -1;
    }
}

void PropsBridge::ClearUser(int pos) {
    PropsState& p = propsState_;
    if (p.Loaded() && !p.Object->ClearUser(pos)) ClosePropsPlugin(0);
}

void PropsBridge::SeatPictureState(bool on, int pos) {
    PropsState& p = propsState_;
    if (!p.Loaded()) return;
    std::vector<PropsValue> args{on, int32_t{pos}};
    if (!p.Object->RecState(2, args)) ClosePropsPlugin(0);
}

void PropsBridge::TellSoundSwitch(bool& soundOn) {
    PropsState& p = propsState_;
    if (!p.Loaded()) return;
    std::vector<PropsValue> args{soundOn};
    if (!p.Object->RecState(1, args)) return ClosePropsPlugin(0);
    if (const bool* answer = std::get_if<bool>(&args[0])) soundOn = *answer;
}

void PropsBridge::Ainit() {
    PropsState& p = propsState_;
    if (p.Loaded() && !p.Object->Ainit()) ClosePropsPlugin(0);
}

void PropsBridge::StartEndShow() {
    PropsState& p = propsState_;
    if (p.Loaded() && !p.Object->InitShowEnd()) ClosePropsPlugin(0);
}

void PropsBridge::UpdataMyProp() {
    PropsState& p = propsState_;
    if (p.Loaded() && !p.Object->UpdataMyProp(false)) ClosePropsPlugin(0);
}

void PropsBridge::SetKeyDown(int key) {
    PropsState& p = propsState_;
    if (p.Loaded() && !p.Object->SetKeyDown(key)) ClosePropsPlugin(0);
}

void PropsBridge::SetBankState(int state) {
    PropsState& p = propsState_;
    if (p.Loaded() && !p.Object->SetBankState(state)) ClosePropsPlugin(0);
}

void PropsBridge::ClosePropsPlugin(int code) {
    PropsState& p = propsState_;
    if (p.Object) {
        int32_t c = code;
        p.Object->InitExit(c);
    }
    p.Object = nullptr;
    p.State = -1;
    p.Initialised = false;
}

}  // namespace tg
