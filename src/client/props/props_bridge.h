#pragma once
// The table's side of the props plug-in: starting and closing the component, forwarding the
// table's news to it, serving its requests on every main timer tick, handing over the end of
// a hand and settling the hand once the component has delivered its result. The component is
// outside code: every value it hands back is checked, a bad request is dropped, and a call
// that fails switches the plug-in off without stopping the table.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "props/chests.h"
#include "props/props_component.h"
#include "state/forward.h"
#include "wire/packet.h"

namespace tg {

class Runtime;
class SettlementText;
class TableChat;
class Transport;
struct Forms;

// Lines about the component, each kind written once per run.
class PropsLog {
public:
    void Once(const std::string& kind, const std::string& line);
    bool Logged(const std::string& kind) const { return kinds_.count(kind) > 0; }
    // Every line written, in order.
    std::vector<std::string> Lines;

private:
    std::set<std::string> kinds_;
};

class PropsBridge {
public:
    // The component's file in the props component's folder tree (Host::Folders().PluginTree:
    // the program's own tree in a build, the installed library folder otherwise); never looked
    // for below the working folder.
    static constexpr const char* kComponentPath = "plugin/tools/PropDll.so";

    PropsBridge(StartupSettings& settings, LoopState& loop, TableState& table,
                SeatingState& seating, HandState& hand, ButtonsState& buttonsState,
                AutoPlayState& autoState, PropsState& propsState, Forms& forms, Runtime& rt,
                Transport& net, TableChat& chat, SettlementText& settlementText,
                Records& records);

    // Work in the rooms above, set by the client.
    std::function<void()> ShowSettlementPanel;         // the score panel of the hand
    std::function<void(int pos)> ClickSeatPicture;     // as a click on Tou(pos)
    std::function<void(int key)> PressTableKey;        // as key code key pressed in Pic1
    std::function<void(int pos)> HoverSeatPicture;     // as the mouse over Tou(pos)

    // Loads and initialises the component; true when it runs.
    bool StartPropsPlugin();
    // Closes it (code 1 at the final unload); the object is kept for the next start.
    void ClosePropsPlugin(int code);
    // A close asked for by the seating messages: waits for the panel while the end show is open.
    void RequestClose();
    // Drops the object for good (the final unload).
    void DropPropsObject();

    // "rec_state" with kind 3: the connection is up (true) or found dead (false).
    void TellConnection(bool up);
    // Passes a received packet to the plug-in when it runs.
    void Forward(wire::PacketBytes& raw);
    // Registers a seated user; false switches the plug-in off.
    void SetUserinfo(int pos, const std::string& nickname, const std::string& account, uint8_t mask,
                     bool hasCredit, uint8_t sex, const std::string& badge,
                     const std::string& headCode);
    void ClearUser(int pos);
    // "rec_state" kind 2: a seat handed to the component (on) or taken back.
    void SeatPictureState(bool on, int pos);
    // "rec_state" kind 1: the table's sounds were switched; the component may answer in soundOn.
    void TellSoundSwitch(bool& soundOn);
    void Ainit();
    void SetKeyDown(int key);
    void UpdataMyProp();
    void SetBankState(int state);
    // The table window was restored.
    void FixBuffPos();
    // The settlement of a hand goes to the plug-in's end show; the result arrays start empty.
    void StartEndShow();

    // The deal begins: once per hand, the chests and label of the last hand go.
    void PropsHandStart();
    // The table clear-up's share: the end-show flags and the start-of-hand reset.
    void ClearUpFlags();

    // The props part of every main timer tick (only while the service is on).
    void ServicePropsTick();
    // The hand is settled: the no-stake panel or the ordinary score panel.
    void Settle();

    // Clicks and the plug-in's timer.
    void BankClick();
    void ChestClick(int slot) { chests.ChestClick(slot); }
    void TimerPropTick();

    // The timed label and the plug-in's texts.
    void ShowPropsText(const std::string& text);
    void ShowPropsLabel(const std::string& text, const std::vector<int32_t>& rect,
                        const std::vector<int32_t>& style);

    // Half-width places of a text: 2 for a character two bytes wide in code page 936, else 1.
    static int TextDisplayWidth(const std::string& text);

    PropsLog log;
    Chests chests;

private:
    // A failed call outside the start: the plug-in is closed and switched off; a hand whose
    // settlement waited on it is settled at once.
    void Fail(const std::string& operation);
    void ServeRequests(bool& endTick);
    void ServeOneRequest();
    void EndShowStep(bool& endTick);
    bool ReadChestLayout(const std::vector<PropsValue>& nine);
    bool ReadScoreInfo(const std::vector<PropsValue>& three);
    void HideChestsAndLabel();

    StartupSettings& settings_;
    LoopState& loop_;
    HandState& hand_;
    PropsState& propsState_;
    Forms& forms_;
    Runtime& rt_;
    Transport& net_;
    TableChat& chat_;
    SettlementText& settlementText_;
    std::unique_ptr<PropsComponent> object_;
};

}  // namespace tg
