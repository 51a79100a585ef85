/*
 * Moves CP936 text between a packet's fixed-width fields and strings. The three readers share one
 * bounds helper and differ in how far they step and which zero byte stops them; the writer does
 * its own clipping and adds no terminator.
 */
#include "wire/packet.h"

#include <algorithm>

namespace tg::wire {

namespace {
// Exclusive end of the field. An offset at or past the packet's end comes back unchanged, so the
// readers' loops do not run and the text is empty.
std::size_t FieldEnd(std::span<const uint8_t> packet, std::size_t at, std::size_t width) {
    if (at >= packet.size()) return at;
    return at + std::min(width, packet.size() - at);  // never wraps, whatever the width
}
}  // namespace

std::string ReadOneByteText(std::span<const uint8_t> packet, std::size_t at, std::size_t width) {
    std::string out;
    const std::size_t end = FieldEnd(packet, at, width);
    for (std::size_t i = at; i < end && packet[i] != 0; ++i) out.push_back(static_cast<char>(packet[i]));
    return out;
}

std::string ReadMixedText(std::span<const uint8_t> packet, std::size_t at, std::size_t width) {
    std::string out;
    const std::size_t end = FieldEnd(packet, at, width);
    for (std::size_t i = at; i < end && packet[i] != 0;) {
        if (packet[i] >= 0x80) {
            if (i + 1 >= end) break;  // a lead byte without its trail byte ends the field
            out.push_back(static_cast<char>(packet[i]));
            // Copied untested: a 0 in trail position does not end the text.
            out.push_back(static_cast<char>(packet[i + 1]));
            i += 2;
        } else {
            out.push_back(static_cast<char>(packet[i]));
            ++i;
        }
    }
    return out;
}

std::string ReadTwoByteText(std::span<const uint8_t> packet, std::size_t at, std::size_t width) {
    std::string out;
    const std::size_t end = FieldEnd(packet, at, width);
    // With an odd width the last byte is ignored: width 5 yields at most two characters.
    for (std::size_t i = at; i + 1 < end && packet[i] != 0; i += 2) {
        out.push_back(static_cast<char>(packet[i]));
        out.push_back(static_cast<char>(packet[i + 1]));
    }
    return out;
}

std::size_t WriteText(std::span<uint8_t> packet, std::size_t at, std::size_t width,
                      std::string_view cp936) {
    // Must precede the unsigned subtraction below, which would otherwise wrap.
    if (at >= packet.size()) return 0;
    const std::size_t room = std::min(width, packet.size() - at);
    std::size_t n = 0;
    while (n < cp936.size()) {
        const bool wide = static_cast<uint8_t>(cp936[n]) >= 0x80 && n + 1 < cp936.size();
        const std::size_t len = wide ? 2 : 1;
        // With room 5 and three two-byte characters, n reaches 4, 4 + 2 exceeds 5, and 4 is
        // returned.
        if (n + len > room) break;
        for (std::size_t k = 0; k < len; ++k) packet[at + n + k] = static_cast<uint8_t>(cp936[n + k]);
        n += len;
    }
    return n;
}

}  // namespace tg::wire
