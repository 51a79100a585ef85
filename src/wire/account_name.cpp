#include "wire/account_name.h"

namespace tg::wire {

std::string_view AccountNameProblem(std::string_view name) {
    if (name.empty()) return "is empty";
    if (name.size() > kAccountNameMax) return "is longer than 16 characters";
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // Anything above 0x7E is either half of a two-byte CP936 character, which the table
        // cannot carry, or bytes that are no text at all and would read as U+FFFD, so that
        // different names would meet in one account.
        if (c < 0x20 || c > 0x7E) return "holds a character other than printable ASCII";
        if (c == '$') return "holds \"$\"";
    }
    if (name.front() == '#') return "starts with \"#\"";
    // The table trims its command line, which starts with the name.
    if (name.front() == ' ' || name.back() == ' ') return "starts or ends with a blank";
    return {};
}

}  // namespace tg::wire
