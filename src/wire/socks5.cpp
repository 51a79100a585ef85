/*
 * Builds the client's SOCKS5 messages and judges the proxy's answers, without doing any input or
 * output itself. The order is greeting, authentication if the method reply's Detail asks for a
 * password, then the connect request. The readers share one check of the first two bytes and keep
 * no state between calls, so after Incomplete the caller passes the same bytes again from the
 * start, with more appended.
 */
#include "wire/socks5.h"

#include <algorithm>

namespace tg::wire::socks5 {

namespace {
constexpr uint8_t kVersion = 5;
constexpr uint8_t kAuthVersion = 1;
constexpr uint8_t kConnect = 1;
constexpr uint8_t kIPv4 = 1;
constexpr uint8_t kDomain = 3;
constexpr uint8_t kIPv6 = 4;

// The code points of a UTF-8 text; a broken sequence counts as one character of code 0.
std::vector<uint32_t> CodePoints(const std::string& utf8) {
    std::vector<uint32_t> out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        // The lead byte's top bits give the number of continuation bytes; a stray continuation
        // byte or 0xF8 and above gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= n) {
            out.push_back(0);
            ++i;
            continue;
        }
        // Drops the length bits of the lead byte: C3 A9 keeps 3 from C3, then (3 << 6) | 0x29
        // gives 0xE9.
        uint32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d = s[i + static_cast<std::size_t>(k)];
            if ((d & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        out.push_back(ok ? cp : 0);
        // After a broken sequence only the lead byte is skipped, so E2 41 42 yields 0, 'A', 'B'.
        i += ok ? static_cast<std::size_t>(extra) + 1 : 1;
    }
    return out;
}

void PutText(std::vector<uint8_t>& out, const std::string& utf8) {
    std::vector<uint32_t> cps = CodePoints(utf8);
    // Must come before the length is written, as that has to fit one byte and agree with what
    // follows.
    if (cps.size() > 255) cps.resize(255);
    out.push_back(static_cast<uint8_t>(cps.size()));
    for (uint32_t cp : cps) out.push_back(cp <= 0xFF ? static_cast<uint8_t>(cp) : 0);
}

Reply TwoByteReply(const uint8_t* data, std::size_t size, uint8_t version, bool (*accept)(uint8_t)) {
    Reply r;
    if (size < 2) return r;
    // Set before the verdict, so a refusal carries the proxy's code too.
    r.Detail = data[1];
    if (data[0] == version && accept(data[1])) {
        r.Outcome = Verdict::Accepted;
        r.Length = 2;
    } else {
        r.Outcome = Verdict::Refused;
    }
    return r;
}
}  // namespace

std::vector<uint8_t> Greeting() {
    return {kVersion, 2, kMethodNone, kMethodPassword};
}

std::vector<uint8_t> Authentication(const std::string& user, const std::string& password) {
    std::vector<uint8_t> out{kAuthVersion};
    PutText(out, user);
    PutText(out, password);
    return out;
}

std::vector<uint8_t> ConnectRequest(const std::string& dottedHost, uint16_t port) {
    std::vector<uint8_t> out{kVersion, kConnect, 0, kIPv4};
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        unsigned value = 0;
        if (at <= dottedHost.size()) {
            // Without another dot the part runs to the end and the next start lies past it, so
            // "10.1" gives 10, 1, 0, 0. The cap on the value keeps long digit runs from
            // overflowing.
            const std::size_t dot = std::min(dottedHost.find('.', at), dottedHost.size());
            // The leading digits of the part, as the number it starts with.
            for (std::size_t i = at; i < dot && dottedHost[i] >= '0' && dottedHost[i] <= '9'; ++i)
                value = std::min(value * 10 + static_cast<unsigned>(dottedHost[i] - '0'), 100000u);
            at = dot + 1;
        }
        out.push_back(static_cast<uint8_t>(value & 0xFF));
    }
    out.push_back(static_cast<uint8_t>(port >> 8));
    out.push_back(static_cast<uint8_t>(port & 0xFF));
    return out;
}

Reply ReadMethodReply(const uint8_t* data, std::size_t size) {
    return TwoByteReply(data, size, kVersion,
                        [](uint8_t m) { return m == kMethodNone || m == kMethodPassword; });
}

Reply ReadAuthReply(const uint8_t* data, std::size_t size) {
    return TwoByteReply(data, size, kAuthVersion, [](uint8_t status) { return status == 0; });
}

Reply ReadConnectReply(const uint8_t* data, std::size_t size) {
    Reply r = TwoByteReply(data, size, kVersion, [](uint8_t status) { return status == 0; });
    if (r.Outcome != Verdict::Accepted) return r;
    // Version, status, reserved, address type, the address, two bytes of port.
    std::size_t need = 0;
    // Acceptance is withdrawn until the address type can be read; Detail stays.
    if (size < 4) return Reply{Verdict::Incomplete, r.Detail, 0};
    switch (data[3]) {
        case kIPv4: need = 4 + 4 + 2; break;
        case kIPv6: need = 4 + 16 + 2; break;
        case kDomain:
            if (size < 5) return Reply{Verdict::Incomplete, r.Detail, 0};
            // The name's own length byte decides: 9 characters make 5 + 9 + 2 = 16 bytes.
            need = 5 + data[4] + 2;
            break;
        // An unknown address type leaves the reply's end undeterminable, so it is refused even
        // though Detail is 0.
        default: return Reply{Verdict::Refused, r.Detail, 0};
    }
    if (size < need) return Reply{Verdict::Incomplete, r.Detail, 0};
    r.Length = need;
    return r;
}

}  // namespace tg::wire::socks5
