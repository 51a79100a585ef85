#pragma once
// Talking at the table: the chat line (Enter and its 800 ms gate, the send button, addressing
// a player by a click on their head, Backspace taking the address back out), sending quick
// phrases, and every line that arrives: worded for this user, filtered, added to the history
// window and the message strip.

#include <array>
#include <cstdint>
#include <string>

#include "state/forward.h"
#include "wire/server_events.h"

namespace tg {

class Phrases;
class Runtime;
class Transport;
struct Forms;

class TableChat {
public:
    // The history's width in half-width characters.
    static constexpr int kHistoryWidth = 44;
    static constexpr std::size_t kHistoryLimit = 100;

    TableChat(StartupSettings& settings, LoopState& loop, TableState& table, SeatingState& seating,
              ChatState& chat, Forms& forms, Runtime& rt, Transport& net, Phrases& phrases);

    // The chat box's events.
    void OnChatKeyPress(const std::string& typed);
    void OnChatChange();
    void OnChatFocus(bool has);
    // The head picture of position p was clicked: the next line goes to that player.
    void ChooseAddressee(int p);
    // The send button: sends what the chat box holds, gate or not.
    void SendButton();
    void TimerChatTick();
    // A phrase double-clicked in list 1 or 2 (row from 0).
    void SendPhrase(int list, int row);

    // The history window.
    void ToggleHistory();
    void ShowHistory();
    void HideHistory();
    // A key in the history list: Alt then C hides it.
    void OnHistoryKey(int keyCode);

    // Every chat line from the server (not the props component's): the CP936 text field as it
    // came, the speaker and whom it addresses.
    void ShowChatLine(const wire::ev::ChatLine& chat);
    // A line from elsewhere (the props plug-in): wrapped into the history, which then shows
    // its end.
    void AddToHistory(const std::string& text);
    // The message strip's rule: the line goes below the last one, as its first 45 characters
    // (all of it when whole).
    void ShowInStrip(const std::string& line, bool whole = false);

private:
    // What the chat box holds, worded and sent; phrase lines carry their kind and row.
    void SendLine(const std::string& text, wire::msg::ChatFields fields, bool phrase);
    void ScrollHistoryToEnd();
    const std::string& NicknameAt(int p) const;

    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    ChatState& chat_;
    Forms& forms_;
    Runtime& rt_;
    Transport& net_;
    Phrases& phrases_;
};

}  // namespace tg
