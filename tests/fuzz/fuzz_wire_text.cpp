// The text at the program's edges: the payload text readers, the CP936/UTF-8 conversions,
// the lobby bus line parser, the lobby's "$" command line and the line of the lobby's pipe.
// Each is fed the whole input; the text readers also take an offset and a width from the
// input's tail.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_require.h"
#include "app/startup.h"
#include "wire/cp936.h"
#include "wire/lobby_bus.h"
#include "wire/messages.h"
#include "wire/packet.h"
#include "wire/table_line.h"

namespace {

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view s, std::size_t* codePoints = nullptr) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len;
        uint32_t cp;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2, cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3, cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4, cp = b & 0x07;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    if (codePoints) *codePoints = count;
    return true;
}

using Reader = std::string (*)(std::span<const uint8_t>, std::size_t, std::size_t);

// What every reader promises: the field is [at, at + width) clipped to the buffer, and the
// text is taken from the front of it unchanged.
void CheckReader(Reader read, std::span<const uint8_t> buf, std::size_t at, std::size_t width) {
    const std::string text = read(buf, at, width);
    if (at >= buf.size()) {
        Require(text.empty());
        return;
    }
    const std::size_t room = std::min(width, buf.size() - at);
    Require(text.size() <= room);
    Require(std::equal(text.begin(), text.end(), buf.begin() + static_cast<std::ptrdiff_t>(at),
                       [](char c, uint8_t b) { return static_cast<uint8_t>(c) == b; }));
    // A width past the end of the buffer reads exactly what the rest of the buffer holds.
    Require(read(buf, at, room) == text);
}

void CheckTextReaders(std::span<const uint8_t> buf, FuzzedDataProvider& fdp) {
    const auto at = fdp.ConsumeIntegralInRange<std::size_t>(0, buf.size() + 8);
    // Mostly field-sized widths, sometimes anything at all.
    const auto width = fdp.ConsumeBool()
                           ? fdp.ConsumeIntegralInRange<std::size_t>(0, 2 * tg::wire::kPacketSize)
                           : fdp.ConsumeIntegral<std::size_t>();

    CheckReader(tg::wire::ReadOneByteText, buf, at, width);
    CheckReader(tg::wire::ReadMixedText, buf, at, width);
    CheckReader(tg::wire::ReadTwoByteText, buf, at, width);

    const std::string one = tg::wire::ReadOneByteText(buf, at, width);
    Require(one.find('\0') == std::string::npos);
    Require(tg::wire::ReadTwoByteText(buf, at, width).size() % 2 == 0);
    // A mixed text never ends on a lead byte without its trail byte.
    const std::string mixed = tg::wire::ReadMixedText(buf, at, width);
    for (std::size_t i = 0; i < mixed.size(); i += static_cast<unsigned char>(mixed[i]) >= 0x80 ? 2 : 1)
        Require(static_cast<unsigned char>(mixed[i]) < 0x80 || i + 1 < mixed.size());
}

void CheckCp936(std::string_view input) {
    // Anything that comes off the wire turns into well-formed UTF-8 of bounded size.
    const std::string utf8 = tg::wire::Cp936ToUtf8(input);
    Require(IsValidUtf8(utf8));
    Require(utf8.size() <= 3 * input.size());

    const std::string back = tg::wire::Utf8ToCp936(utf8);
    Require(back.size() <= 3 * input.size());
    // Text the code page can hold comes back byte for byte.
    if (utf8.find("\xEF\xBF\xBD") == std::string::npos) Require(back == input);

    // The other way: a UTF-8 text keeps its number of characters through the code page (a
    // character the code page lacks becomes one '?'), and never grows.
    const std::string cp936 = tg::wire::Utf8ToCp936(input);
    Require(cp936.size() <= input.size());
    std::size_t before = 0, after = 0;
    if (IsValidUtf8(input, &before)) {
        Require(IsValidUtf8(tg::wire::Cp936ToUtf8(cp936), &after));
        Require(before == after);
    }
}

void CheckBusLine(std::string_view input) {
    // The bus reader hands over one line at a time, without its newline.
    const std::size_t newline = input.find('\n');
    const std::string_view line = input.substr(0, newline);
    const auto parsed = tg::wire::ParseBusLine(line);
    if (!parsed) return;
    Require(parsed->Message >= 0 && parsed->Message <= 0xFFFF);
    std::string formatted = tg::wire::FormatBusLine(*parsed);
    Require(!formatted.empty() && formatted.back() == '\n');
    formatted.pop_back();
    const auto again = tg::wire::ParseBusLine(formatted);
    Require(again && again->Message == parsed->Message && again->WParam == parsed->WParam &&
            again->LParam == parsed->LParam);
}

void CheckCommandLine(std::string_view input) {
    const tg::CommandLine line = tg::SplitCommandLine(input);
    // Fields are the pieces before each '$', in order: no gaps and no '$' inside.
    bool gap = false;
    for (const auto& field : line.Fields) {
        if (!field) {
            gap = true;
            continue;
        }
        Require(!gap);
        Require(field->find('$') == std::string::npos);
    }
    (void)tg::LeadingNumber(input);

    tg::StartupSettings settings;
    std::string whyNot;
    if (!tg::ApplyCommandLine(line, settings, whyNot)) {
        Require(!whyNot.empty());
        return;
    }
    // What the line was accepted with reaches the server unchanged: the key field holds
    // every key the line may carry.
    namespace msg = tg::wire::msg;
    const tg::wire::PacketBytes login = tg::BuildLoginPacket(settings);
    const auto read = msg::ReadLogin(login);
    Require(read && !read->Rejoin);
    Require(read->Name == settings.UserName);
    Require(read->Key == settings.LoginKey);
}

// The lobby's pipe against the command line: the input's two halves (split at its first
// newline), and the first half as a pipe under its own blanked copy.
void CheckLineFromChannel(std::string_view input) {
    const std::size_t cut = input.find('\n');
    const std::string_view command = input.substr(0, cut);
    const std::string_view channel = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    const auto trim = [](std::string_view t) {
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\r')) t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
        return t;
    };
    std::string whyNot;
    if (const auto line = tg::LineFromChannel(command, channel, whyNot)) {
        // Taken only whole, bounded, and where nothing but the two secrets differs.
        Require(!line->empty() && line->size() <= tg::wire::kTableLineMax);
        Require(tg::wire::TableLineWithoutSecrets(*line) == tg::wire::TableLineWithoutSecrets(trim(command)));
    } else {
        Require(!whyNot.empty());
    }
    whyNot.clear();
    const std::string blanked = tg::wire::TableLineWithoutSecrets(command);
    if (!tg::LineFromChannel(blanked, command, whyNot)) Require(!whyNot.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FuzzedDataProvider fdp(data, size);

    // The readers on the raw input (any length) and on it as a packet.
    CheckTextReaders(std::span<const uint8_t>(data, size), fdp);
    tg::wire::PacketBytes packet{};
    std::copy_n(data, std::min(size, packet.size()), packet.begin());
    CheckTextReaders(packet, fdp);

    CheckCp936(text);
    CheckBusLine(text);
    CheckCommandLine(text);
    CheckLineFromChannel(text);
    return 0;
}
