// The props loader's check of a library's ELF headers on arbitrary bytes: never a crash, never a
// read outside the image, and an image it accepts has its ELF header, its program headers and
// every segment's bytes inside it, which is what keeps the dynamic loader from touching a page
// past the end of the file. On an image it accepts, the look for the exported entry (its dynamic
// tables, hash chains and names) reads nothing outside the image either, and ends.

#include <elf.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/library_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto read = [&](uint64_t offset, void* out, std::size_t n) {
        if (offset > size || n > size - offset) __builtin_trap();
        if (n) std::memcpy(out, data + offset, n);
        return true;
    };
    if (!tg::CheckElfImage(read, size).empty()) return 0;

    Elf64_Ehdr eh;
    if (size < sizeof eh) __builtin_trap();
    std::memcpy(&eh, data, sizeof eh);
    if (eh.e_phnum == 0 || eh.e_phoff > size || eh.e_phnum * sizeof(Elf64_Phdr) > size - eh.e_phoff)
        __builtin_trap();
    bool loads = false;
    for (std::size_t i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr p;
        std::memcpy(&p, data + eh.e_phoff + i * sizeof p, sizeof p);
        if (p.p_offset > size || p.p_filesz > size - p.p_offset) __builtin_trap();
        loads = loads || p.p_type == PT_LOAD;
    }
    if (!loads) __builtin_trap();
    (void)tg::CheckExportedFunction(read, size, "tg_props_get_entry");
    return 0;
}
