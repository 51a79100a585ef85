/*
 * Copies the line up to each "$" in turn, dropping two fields' text but keeping every "$", so
 * later fields keep their numbers.
 */
#include "wire/table_line.h"

namespace tg::wire {

std::string TableLineWithoutSecrets(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    int field = 1;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t dollar = line.find('$', at);
        // Unterminated text is copied whatever its number: "a$b" stays "a$b", while "a$b$" becomes
        // "a$$".
        if (dollar == std::string_view::npos) {
            out.append(line.substr(at));
            break;
        }
        if (field != 2 && field != 10) out.append(line.substr(at, dollar - at));
        out += '$';
        at = dollar + 1;
        ++field;
    }
    return out;
}

}  // namespace tg::wire
