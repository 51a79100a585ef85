#pragma once
// Quick phrases: the phrase window with the user's own phrases (chat.txt in the user's folder,
// else the phrase file shipped with the table) and the fourteen built-in ones, and what a phrase from another player does at this table:
// a fading speech bubble beside the sender's place and, for a built-in phrase, the sender's
// voice.

#include <array>
#include <cstdint>
#include <string>

#include "state/forward.h"
#include "wire/messages.h"

namespace tg {

class Audio;
class Runtime;
struct Forms;
enum class WindowState;

class Phrases {
public:
    static constexpr int kBuiltInCount = 14;
    static const std::array<const char*, kBuiltInCount> kBuiltIn;
    // The code a built-in phrase travels as (row counted from 0): 1..3, then 5..15.
    static constexpr int CodeOfRow(int row) { return row < 3 ? row + 1 : row + 2; }
    // The bubble: rises to 210 by 8 a step, stays 2000 more, fades by 4 a step.
    static constexpr int16_t kPerc = 210, kFadeIn = 8, kFadeOut = 4, kShowTime = 2000;

    Phrases(StartupSettings& settings, TableState& table, SeatingState& seating, HandState& hand,
            Forms& forms, Runtime& rt, Audio& audio);

    // The phrase window, list 1 (own phrases) or 2 (built-in): shown with that list, the other
    // list shown in its place, or hidden when that list already shows.
    void OpenPhraseWindow(int list);
    void HidePhraseWindow();
    // The text of a row (from 0) of list 1 or 2; "" when there is no such phrase.
    std::string PhraseText(int list, int row);

    // The user sent built-in phrase `code`: the user's own voice says it.
    void PlayOwnVoice(int code);
    // A phrase line from position p (not 0): its bubble and voice, by the kind and phrase the
    // line carried.
    void OnPhraseReceived(int p, const wire::msg::ChatFields& fields);
    // The bubble of position p (1..3) shows text and starts its fade.
    void ShowBubble(int p, const std::string& text);
    void FadeTick(int p);
    // The table window was minimised or restored.
    void OnMainWindowState(WindowState state);

private:
    // The phrase file the window lists: the user's chat.txt, else the one shipped with the table.
    std::string PhraseFile() const;
    void LoadPhraseWindow();
    void PrepareSpeakBox(int p);
    void PlaceBubble(int p);

    StartupSettings& settings_;
    TableState& table_;
    SeatingState& seating_;
    HandState& hand_;
    Forms& forms_;
    Runtime& rt_;
    Audio& audio_;
};

}  // namespace tg
