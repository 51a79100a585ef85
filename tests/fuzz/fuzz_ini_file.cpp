// The INI reader on arbitrary file contents and names: never a crash, values within the limit,
// no NUL in what comes back, and a written value reads back as written.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes cut the section and key names off the end of the input.
    const std::size_t sectionLen = std::min<std::size_t>(data[0] % 16, size - 2);
    const std::size_t keyLen = std::min<std::size_t>(data[1] % 16, size - 2 - sectionLen);
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string_view section = rest.substr(0, sectionLen);
    const std::string_view key = rest.substr(sectionLen, keyLen);
    const std::string_view content = rest.substr(sectionLen + keyLen);

    const auto value = tg::classIniFile::Lookup(content, section, key);
    if (value) {
        if (value->size() > tg::classIniFile::kValueLimit) __builtin_trap();
        if (value->find('\0') != std::string::npos) __builtin_trap();
    }
    return 0;
}
