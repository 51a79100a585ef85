/*
 * Prepares chat text for a list control. FilterChatText deletes the listed words through
 * ReplaceAll, and WrapLines splits text into rows by display width, which AddWrappedLines adds to
 * the list. Wrapping does not filter, so a caller that wants both must filter first.
 */
#include "chat/chat_text.h"

#include <array>

#include "ui/form_model.h"
#include "wire/cp936.h"

namespace tg::chat {

namespace {
// Names players take to pass themselves off as the game's staff, then the words no table
// shows.
constexpr std::array<std::string_view, 15> kFiltered = {
    "系统管理员", "官方客服", "系统公告", "GM",
    "法轮功", "他妈的", "她妈的", "它妈的", "婊子养的", "婊子", "淫", "色情", "黄色", "shit", "fuck"};
}  // namespace

bool IsNarrowChar(std::string_view utf8Char) {
    return wire::Cp936Width(utf8Char) == 1;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    // An empty search string would match at the same place forever, and the loop would not end.
    if (from.empty()) return text;
    std::string out;
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(text, at, hit - at);
        out += to;
    }
    out.append(text, at, std::string::npos);
    return out;
}

std::string FilterChatText(std::string text) {
    // List order matters: "婊子养的" has to go before "婊子", or its last two characters would be left
    // behind.
    for (std::string_view word : kFiltered) text = ReplaceAll(std::move(text), word, "");
    return text;
}

std::vector<std::string> WrapLines(std::string_view text, int width) {
    std::vector<std::string> chars = wire::SplitUtf8(text);
    // Text ends at the first NUL character; shrinking the vector also ends this loop.
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (chars[i] == std::string(1, '\0')) chars.resize(i);
    const std::size_t n = chars.size();
    std::vector<std::string> items;
    const auto join = [&](std::size_t from, std::size_t to) {  // 1-based, inclusive
        std::string s;
        for (std::size_t k = from; k <= to; ++k) s += chars[k - 1];
        return s;
    };
    std::size_t start = 1;
    int w = 0;
    // The first row includes the character at which the width is reached; later rows stop before
    // it and begin with a space. With width 3, "abcdefghij" gives "abcd", " ef" and " ghij". The
    // last row takes all that remains, and empty text gives no rows.
    for (std::size_t i = 1; i <= n; ++i) {
        if (i == n || w >= width) {
            if (start == 1) {
                items.push_back(join(start, i));
                start = i + 1;
            } else {
                items.push_back(" " + join(start, i == n ? n : i - 1));
                start = i;
            }
            w = 0;
        }
        // Runs after the reset, so the character that caused a break is already counted towards
        // the next row.
        w += IsNarrowChar(chars[i - 1]) ? 1 : 2;
    }
    return items;
}

void AddWrappedLines(Control& list, std::string_view text, int width) {
    for (std::string& item : WrapLines(text, width)) list.AddItem(std::move(item));
}

}  // namespace tg::chat
