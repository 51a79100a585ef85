#include "server/net/hold_back.h"

namespace tg::server {

std::string RefusalLog::Refused(const std::string& address, const std::string& kind, const std::string& line,
                                int64_t now) {
    auto it = addresses_.find(address);
    if (it == addresses_.end() || now - it->second.LastLine >= periodMs_) {
        Address& a = addresses_[address];
        // Anything still counted goes with this line, so no count is lost when a line is due.
        std::string out = line + " (from " + address + ")";
        if (a.Counted > 0) out += "; and " + std::to_string(a.Counted) + " more before it";
        a = Address{};
        a.LastLine = now;
        return out;
    }
    Address& a = it->second;
    ++a.Counted;
    ++a.ByKind[kind];
    return {};
}

std::vector<std::string> RefusalLog::Due(int64_t now) {
    std::vector<std::string> out;
    for (auto it = addresses_.begin(); it != addresses_.end();) {
        Address& a = it->second;
        if (now - a.LastLine < periodMs_) {
            ++it;
            continue;
        }
        if (a.Counted == 0) {
            // Quiet for a whole period: the next refusal is logged at once, as a first one.
            it = addresses_.erase(it);
            continue;
        }
        std::string line = std::to_string(a.Counted) + " more refused from " + it->first + " in the last " +
                           std::to_string(periodMs_ / 1000) + " s:";
        const char* sep = " ";
        for (const auto& [kind, n] : a.ByKind) {
            line += sep + std::to_string(n) + " " + kind;
            sep = ", ";
        }
        out.push_back(line);
        a.Counted = 0;
        a.ByKind.clear();
        a.LastLine = now;
        ++it;
    }
    return out;
}

}  // namespace tg::server
