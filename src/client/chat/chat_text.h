#pragma once
// The text side of table chat: the word filter, the wording of a line for this user, and
// wrapping a line into the history's items.

#include <string>
#include <string_view>
#include <vector>

namespace tg {

struct Control;

namespace chat {

// True when the character (one code point, UTF-8) takes one byte in code page 936.
bool IsNarrowChar(std::string_view utf8Char);

// Deletes every occurrence of each filtered word, in the filter's order, exactly as written
// (case counts).
std::string FilterChatText(std::string text);

// Every occurrence of `from` replaced by `to`; an empty `from` changes nothing.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);

// The items a line becomes in a list `width` half-width places wide: the first carries one
// character more than the width test allows, each later one starts with a blank. The text
// ends at its first NUL character; an empty text gives no item.
std::vector<std::string> WrapLines(std::string_view text, int width);
void AddWrappedLines(Control& list, std::string_view text, int width);

}  // namespace chat
}  // namespace tg
