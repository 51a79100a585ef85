#pragma once
// The chat line's state between the user's key presses: the Enter gate, the addressing prefix
// and its addressee, and what a Backspace into the prefix is about to remove.

#include <cstdint>
#include <string>

namespace tg {

struct ChatState {
    bool ChatReady = true;       // Enter may send; closed for 800 ms after each Enter
    std::string ChatPrefix;      // "你对" + nickname + "说 ：" at the start of the chat box, or ""
    uint8_t ChatTarget = 0;      // the addressee's seat mask, 0 for none
    std::string ChatSaved;       // the chat box text when the addressee was chosen
    bool ChatHasFocus = false;   // the chat box has the keyboard focus
    // A Backspace inside the prefix: the text before it, and the erase the change will do.
    std::string TextBeforeBackspace;
    bool ErasePending = false;
    bool HistoryAltArmed = false;  // Alt was pressed in the history list; C next hides it
};

}  // namespace tg
