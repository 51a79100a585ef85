/*
 * Converts text between UTF-8 and CP936 one character at a time, so that a character that cannot
 * be converted costs only its own replacement mark and the rest of the text survives. CharAt cuts
 * UTF-8 into units, and each unit goes through a per-thread iconv descriptor; ASCII bytes skip
 * iconv in both directions. Width and prefix questions are answered with the same cutting and
 * conversion, so they agree with what is sent.
 */
#include "wire/cp936.h"

#include <iconv.h>

#include <cerrno>

namespace tg::wire {

namespace {

// One iconv descriptor per direction and thread, opened on first use.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts one unit; false when the input is not convertible.
    bool Convert(std::string_view in, std::string& out) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
        // Returns the descriptor to its initial state, so that a unit that failed earlier cannot
        // affect this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buf[16];
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) return false;
        // Input left over means the unit was not consumed whole, which counts as a failure.
        if (srcLeft != 0) return false;
        // Appended only after full success: on false, out is untouched and the caller can add its
        // replacement mark.
        out.append(buf, static_cast<size_t>(dst - buf));
        return true;
    }

private:
    iconv_t cd_;
};

Converter& ToGbk() {
    // A descriptor carries conversion state, so threads must not share one.
    thread_local Converter c("CP936", "UTF-8");
    return c;
}
Converter& FromGbk() {
    thread_local Converter c("UTF-8", "CP936");
    return c;
}

std::size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    // A stray continuation byte, or a lead from 0xF8 up, stands alone.
    return 1;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the character that starts at i: a whole UTF-8 sequence, or one byte where the
// bytes are not one.
std::size_t CharAt(std::string_view utf8, std::size_t i) {
    std::size_t len = Utf8Length(static_cast<unsigned char>(utf8[i]));
    // A sequence cut off by the end of the text is taken byte by byte: E4 BD at the end gives two
    // units of one byte.
    if (i + len > utf8.size()) return 1;
    for (std::size_t k = 1; k < len; ++k)
        if (!IsContinuation(static_cast<unsigned char>(utf8[i + k]))) return 1;
    return len;
}

}  // namespace

std::vector<std::string> SplitUtf8(std::string_view utf8) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t len = CharAt(utf8, i);
        out.emplace_back(utf8.substr(i, len));
        i += len;
    }
    return out;
}

std::string Utf8ToCp936(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t len = CharAt(utf8, i);
        if (len == 1 && static_cast<unsigned char>(utf8[i]) < 0x80) {
            out.push_back(utf8[i]);
        } else if (!ToGbk().Convert(utf8.substr(i, len), out)) {
            out.push_back('?');
        }
        i += len;
    }
    return out;
}

std::string Cp936ToUtf8(std::string_view cp936) {
    std::string out;
    out.reserve(cp936.size() * 3 / 2);
    std::size_t i = 0;
    while (i < cp936.size()) {
        const auto b = static_cast<unsigned char>(cp936[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // When the pair fails, only its first byte is given up; the second is read again, so an
        // ASCII character after a broken lead byte is kept.
        if (i + 1 < cp936.size() && FromGbk().Convert(cp936.substr(i, 2), out)) {
            i += 2;
            continue;
        }
        // 0x80 is the euro sign in CP936 as a single byte; anything else is not text.
        if (!FromGbk().Convert(cp936.substr(i, 1), out)) out += "\xEF\xBF\xBD";
        ++i;
    }
    return out;
}

int Cp936Width(std::string_view utf8Char) {
    if (utf8Char.size() == 1 && static_cast<unsigned char>(utf8Char[0]) < 0x80) return 1;
    std::string out;
    if (ToGbk().Convert(utf8Char, out)) return static_cast<int>(out.size());
    return 1;  // sent as '?'
}

std::string FirstChars(std::string_view utf8, std::size_t n) {
    std::string out;
    std::size_t count = 0;
    for (const std::string& ch : SplitUtf8(utf8)) {
        // Tests the count before adding, so n = 0 gives an empty text.
        if (count++ == n) break;
        out += ch;
    }
    return out;
}

}  // namespace tg::wire
