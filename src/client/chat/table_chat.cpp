/*
 * Turns typed text and chosen phrases into chat packets, and arriving lines into history and strip
 * entries. SendButton and SendPhrase both end in SendLine, which words the line, takes the
 * addressee from the shared chat state and clears the box; it adds nothing to the history, which
 * for chat is filled by ShowChatLine. ChooseAddressee puts an address in front of the text and
 * records it as ChatPrefix and ChatTarget, which stay set until a line is sent or Backspace
 * removes them. That removal takes two events: OnChatKeyPress arms it and OnChatChange carries it
 * out.
 */
#include "chat/table_chat.h"

#include "chat/chat_text.h"
#include "chat/phrases.h"
#include "net/transport.h"
#include "state/chat_state.h"
#include "state/loop_state.h"
#include "state/seating_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/runtime.h"
#include "wire/cp936.h"
#include "wire/messages.h"

namespace tg {

namespace {
std::size_t At(int i) { return static_cast<std::size_t>(i); }

// Counts characters, not bytes, because SelStart is compared with and set from this count; a
// Chinese character takes three bytes in UTF-8 but moves the caret by one.
int CharCount(std::string_view utf8) {
    return static_cast<int>(wire::SplitUtf8(utf8).size());
}

// The text without its first n characters.
std::string DropChars(std::string_view utf8, int n) {
    const std::vector<std::string> chars = wire::SplitUtf8(utf8);
    std::string out;
    for (std::size_t k = static_cast<std::size_t>(std::max(n, 0)); k < chars.size(); ++k) out += chars[k];
    return out;
}

std::string Trim(const std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}
}  // namespace

TableChat::TableChat(StartupSettings& settings, LoopState& loop, TableState& table,
                     SeatingState& seating, ChatState& chat, Forms& forms, Runtime& rt,
                     Transport& net, Phrases& phrases)
    : settings_(settings),
      loop_(loop),
      table_(table),
      seating_(seating),
      chat_(chat),
      forms_(forms),
      rt_(rt),
      net_(net),
      phrases_(phrases) {
    // The handler captures this, so the object must stay in place for as long as the timer can
    // tick.
    forms_.Main.TimerChat.OnTick = rt_.Guarded([this] { TimerChatTick(); });
}

// Out-of-range positions, such as the -1 ShowChatLine starts from, give a shared empty string. The
// result is a reference into the seating records, not a copy.
const std::string& TableChat::NicknameAt(int p) const {
    static const std::string none;
    return p >= 0 && p < 4 ? seating_.Players[At(p)].Nickname : none;
}

void TableChat::OnChatKeyPress(const std::string& typed) {
    Control& history = *forms_.Talk.Text1;
    Control& box = *forms_.Main.Chat;
    // The limit is checked on key presses, not when lines arrive, and clears the whole list
    // instead of dropping the oldest lines.
    if (history.Items.size() > kHistoryLimit) history.Clear();
    if (typed == "\r") {
        if (settings_.SpectatorMode) return;
        // While the gate is closed, Enter discards what was typed and leaves a notice in the
        // history; an empty box gets no notice.
        if (!chat_.ChatReady) {
            if (!box.Caption.empty()) {
                history.AddItem("（发送消息太快！）");
                box.Caption.clear();
                box.SelStart = 0;
                ScrollHistoryToEnd();
                forms_.Main.form.Touch();
            }
            return;
        }
        // The gate closes before SendButton looks at the text, so Enter on an empty box also
        // starts the wait.
        chat_.ChatReady = false;
        forms_.Main.TimerChat.SetEnabled(true);
        SendButton();
    } else if (typed == "\b" && !chat_.ChatPrefix.empty()) {
        // The box has not applied the Backspace yet, so its text is saved here and OnChatChange
        // works from this copy. A caret inside the address or right behind it arms the removal:
        // "你对Ann说 ：" has 8 characters, so positions 0 to 8 do, and 9 deletes normally.
        chat_.TextBeforeBackspace = box.Caption;
        if (CharCount(chat_.ChatPrefix) >= box.SelStart) chat_.ErasePending = true;
    }
}

void TableChat::OnChatChange() {
    if (!chat_.ErasePending) return;
    Control& box = *forms_.Main.Chat;
    chat_.ErasePending = false;
    // Starts from the saved text, which undoes the single character Backspace took, and removes
    // the address as a whole: "你对Ann说 ：hi" becomes "hi".
    box.Caption = DropChars(chat_.TextBeforeBackspace, CharCount(chat_.ChatPrefix));
    chat_.ChatPrefix.clear();
    chat_.ChatSaved.clear();
    chat_.ChatTarget = 0;
    box.SelStart = CharCount(box.Caption);
    forms_.Main.form.Touch();
}

void TableChat::OnChatFocus(bool has) {
    chat_.ChatHasFocus = has;
}

void TableChat::ChooseAddressee(int p) {
    if (!loop_.LoggedIn || p < 1 || p > 3 || NicknameAt(p).empty()) return;
    Control& box = *forms_.Main.Chat;
    const std::string prefix = "你对" + NicknameAt(p) + "说 ：";
    // An address already in the box is cut off before the new one goes in front, so addresses
    // replace each other: "你对Ann说 ：hi" becomes "你对Bob说 ：hi" once Bob is chosen.
    chat_.ChatSaved = box.Caption;
    chat_.ChatTarget = table_.Seats[At(p)].SeatMask;
    if (!box.Caption.empty() && chat_.ChatSaved.find(chat_.ChatPrefix) != std::string::npos)
        chat_.ChatSaved = DropChars(chat_.ChatSaved, CharCount(chat_.ChatPrefix));
    chat_.ChatPrefix = prefix;
    box.Caption = chat_.ChatPrefix + chat_.ChatSaved;
    box.SelStart = CharCount(box.Caption);
    forms_.Main.form.SetFocus(box);
}

void TableChat::SendButton() {
    const std::string text = forms_.Main.Chat->Caption;
    // A box holding just the address sends nothing. With no address set, ChatPrefix is empty, so a
    // box of spaces trims to the same empty string and is dropped too.
    if (text.empty() || Trim(text) == chat_.ChatPrefix) return;
    SendLine(text, wire::msg::ChatFields{}, false);
}

void TableChat::SendPhrase(int list, int row) {
    const std::string phrase = phrases_.PhraseText(list, row);
    phrases_.HidePhraseWindow();
    if (phrase.empty()) return;  // an empty row of chat.txt says nothing
    wire::msg::ChatFields fields;
    fields.Kind = static_cast<int16_t>(list);
    if (list == 2) {
        // Built-in codes skip 4, so row 3 travels as 5, while own phrases travel as row + 1. The
        // voice is played here because OnPhraseReceived ignores position 0, the user's own.
        const int code = Phrases::CodeOfRow(row);
        fields.Mark = wire::msg::kChatBuiltInMark;
        fields.Phrase = static_cast<int16_t>(code);
        phrases_.PlayOwnVoice(code);
    } else {
        fields.Phrase = static_cast<int16_t>(row + 1);
    }
    SendLine(phrase, fields, true);
    if (list == 1) forms_.Main.form.SetFocus(*forms_.Main.Chat);
}

// With a seat to address, the text goes out bare and the receiving side adds the names; otherwise
// the names are written into the text itself.
void TableChat::SendLine(const std::string& typed, wire::msg::ChatFields fields, bool phrase) {
    Control& box = *forms_.Main.Chat;
    std::string text = typed;
    const std::string& own = NicknameAt(0);
    // A typed line carries its address at its start; a phrase goes to whoever the chat box
    // addresses.
    const std::string& addressed = phrase ? box.Caption : text;
    // An empty prefix would be found at position 0 of any text, so it is ruled out first.
    const std::size_t at = chat_.ChatPrefix.empty() ? std::string::npos : addressed.find(chat_.ChatPrefix);
    if (at != std::string::npos) {
        if (!phrase) text.erase(at, chat_.ChatPrefix.size());
        fields.Addressee = chat_.ChatTarget;
        // Dropping the leading "你" lets the sender's nickname take its place: "你对Bob说 ：" from Ann
        // becomes "Ann对Bob说 ：".
        if (chat_.ChatTarget == 0) text = own + DropChars(chat_.ChatPrefix, 1) + text;
    } else {
        text = own + "说道： " + text;
    }
    // Clearing has to wait until here: for a phrase, addressed refers to the box's own caption.
    // The box is emptied even when no packet could be built.
    chat_.ChatPrefix.clear();
    box.Caption.clear();
    box.SelStart = 0;
    if (const auto packet = wire::msg::ChatUtf8(table_.Seats[0].SeatMask, fields, text)) net_.Send(*packet);
    forms_.Main.form.Touch();
}

// Switches itself off, so each Enter that closes the gate gets one tick that reopens it.
void TableChat::TimerChatTick() {
    forms_.Main.TimerChat.SetEnabled(false);
    chat_.ChatReady = true;
}

void TableChat::ShowHistory() {
    Form& talk = forms_.Talk.form;
    const MainFormView& m = forms_.Main;
    talk.Topmost = true;
    if (settings_.ScaleY < 1.0f) {
        talk.Left = m.Pic1->Left + m.form.Left + 0.27f * m.form.Width;
        talk.Top = m.Pic1->Top + m.form.Top + 0.6f * m.form.Height;
    } else {
        talk.Left = m.Pic1->Left + m.form.Left + 0.3f * m.Pic1->Width;
        talk.Top = m.Pic1->Top + m.form.Top + 0.66f * m.Pic1->Height;
    }
    talk.Loaded = talk.Visible = true;
    talk.Touch();
}

void TableChat::HideHistory() {
    forms_.Talk.form.Visible = false;
    forms_.Talk.form.Touch();
}

void TableChat::ToggleHistory() {
    if (forms_.Talk.form.Visible)
        HideHistory();
    else
        ShowHistory();
}

// Any key after Alt uses up the armed state, so Alt, X, C leaves the window open; a second Alt
// arms it again.
void TableChat::OnHistoryKey(int keyCode) {
    if (chat_.HistoryAltArmed) {
        chat_.HistoryAltArmed = false;
        if (keyCode == 67) return HideHistory();
    }
    if (keyCode == 18) chat_.HistoryAltArmed = true;
}

void TableChat::ScrollHistoryToEnd() {
    Control& history = *forms_.Talk.Text1;
    if (!history.Items.empty()) history.TopIndex = static_cast<int>(history.Items.size()) - 1;
    forms_.Talk.form.Touch();
}

void TableChat::AddToHistory(const std::string& text) {
    chat::AddWrappedLines(*forms_.Talk.Text1, text, kHistoryWidth);
    ScrollHistoryToEnd();
}

// Two rows scroll upwards: from empty, A goes to row 0 and B to row 1; then C moves B up to row 0
// and takes row 1.
void TableChat::ShowInStrip(const std::string& line, bool whole) {
    auto& strip = forms_.Main.Sysmsg;
    const std::string shortLine = whole ? line : wire::FirstChars(line, 45);
    if (!strip[1]->Items.empty()) {
        const std::string moved = strip[1]->Items.front();
        strip[0]->Clear();
        strip[0]->AddItem(moved);
        strip[1]->Clear();
        strip[1]->AddItem(shortLine);
    } else if (!strip[0]->Items.empty()) {
        strip[1]->Clear();
        strip[1]->AddItem(shortLine);
    } else {
        strip[0]->Clear();
        strip[0]->AddItem(shortLine);
    }
    forms_.Main.form.Touch();
}

void TableChat::ShowChatLine(const wire::ev::ChatLine& chat) {
    // The text field ends at its first zero byte.
    const std::string& cp936Text = chat.Text;
    std::string line = wire::Cp936ToUtf8(std::string_view(cp936Text).substr(0, cp936Text.find('\0')));
    // Stays -1 for a line without a speaker, which is then neither reworded nor filtered and
    // starts no blinking.
    int p = -1;
    if (chat.Speaker != 0) {
        const std::string& own = NicknameAt(0);
        p = PositionOfMask(table_.Seats[0].SeatMask, chat.Speaker);
        if (p != 0) phrases_.OnPhraseReceived(p, chat.Fields);
        if (chat.Fields.Addressee != 0) {
            const int q = PositionOfMask(table_.Seats[0].SeatMask, static_cast<uint8_t>(chat.Fields.Addressee));
            // The user's nickname is then replaced by "你" throughout the line: for Ann,
            // "Bob对Ann说道： hi" reads "Bob对你说道： hi". Lines without an addressee already carry the
            // sender's name from SendLine.
            line = NicknameAt(p) + "对" + NicknameAt(q) + "说道： " + line;
            if (p == 0) line = chat::ReplaceAll(std::move(line), own, "你");
            if (q == 0) line = chat::ReplaceAll(std::move(line), own, "你");
        } else if (p == 0) {
            line = chat::ReplaceAll(std::move(line), own, "你");
        }
        line = chat::FilterChatText(std::move(line));
    }
    chat::AddWrappedLines(*forms_.Talk.Text1, line, kHistoryWidth);
    ScrollHistoryToEnd();
    ShowInStrip(line);
    // The user's own lines have p == 0 and do not blink.
    if (p > 0) loop_.ChatBlinkCount = 8;
}

}  // namespace tg
