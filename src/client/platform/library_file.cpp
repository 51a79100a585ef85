#include "platform/library_file.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ui/file_kind.h"

namespace tg {

namespace {

// The program's own kind of ELF file: the only kind the loader can map into it.
#if UINTPTR_MAX == UINT64_MAX
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
using Shdr = Elf64_Shdr;
constexpr unsigned char kClass = ELFCLASS64;
constexpr int kBits = 64;
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
using Shdr = Elf32_Shdr;
constexpr unsigned char kClass = ELFCLASS32;
constexpr int kBits = 32;
#endif
constexpr unsigned char kByteOrder = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t kMachine = EM_386;
#elif defined(__arm__)
constexpr uint16_t kMachine = EM_ARM;
#elif defined(__riscv)
constexpr uint16_t kMachine = EM_RISCV;
#else
constexpr uint16_t kMachine = EM_NONE;  // not checked here; the loader still refuses a stranger
#endif

// count bytes at offset lie inside an image of size bytes.
bool Inside(uint64_t offset, uint64_t count, uint64_t size) { return offset <= size && count <= size - offset; }

std::string Hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

}  // namespace

std::string CheckElfImage(const ImageReader& read, uint64_t size) {
    if (size == 0) return "empty";
    Ehdr eh{};
    const std::size_t head = size < sizeof eh ? static_cast<std::size_t>(size) : sizeof eh;
    if (!read(0, &eh, head)) return "its ELF header cannot be read";
    if (std::memcmp(eh.e_ident, ELFMAG, head < SELFMAG ? head : SELFMAG) != 0) return "not an ELF file";
    if (head < sizeof eh)
        return "cut short inside its ELF header (" + std::to_string(size) + " of " + std::to_string(sizeof eh) +
               " bytes)";
    if (eh.e_ident[EI_CLASS] != kClass)
        return "an ELF file of another word size (class " + std::to_string(eh.e_ident[EI_CLASS]) + "; the table is " +
               std::to_string(kBits) + "-bit)";
    if (eh.e_ident[EI_DATA] != kByteOrder) return "an ELF file of the other byte order";
    if (eh.e_ident[EI_VERSION] != EV_CURRENT || eh.e_version != EV_CURRENT) return "an ELF file of an unknown version";
    if (eh.e_type != ET_DYN) return "not a shared library (ELF type " + std::to_string(eh.e_type) + ")";
    if (kMachine != EM_NONE && eh.e_machine != kMachine)
        return "built for another processor (ELF machine " + std::to_string(eh.e_machine) + ")";
    if (eh.e_ehsize != sizeof eh) return "an ELF header of " + std::to_string(eh.e_ehsize) + " bytes";

    if (eh.e_phentsize != sizeof(Phdr))
        return "program headers of " + std::to_string(eh.e_phentsize) + " bytes, not " + std::to_string(sizeof(Phdr));
    if (eh.e_phnum == 0) return "no program headers";
    if (eh.e_phnum == PN_XNUM) return "a program header count kept elsewhere";  // never in a real library
    if (!Inside(eh.e_phoff, uint64_t{eh.e_phnum} * eh.e_phentsize, size))
        return "cut short inside its program headers";

    std::vector<Phdr> ph(eh.e_phnum);
    if (!read(eh.e_phoff, ph.data(), ph.size() * sizeof(Phdr))) return "its program headers cannot be read";
    int loaded = 0;
    for (const Phdr& p : ph) {
        const bool load = p.p_type == PT_LOAD;
        loaded += load;
        if (!Inside(p.p_offset, p.p_filesz, size))
            return load ? "cut short inside a loaded segment" : "cut short inside a segment of type " + Hex(p.p_type);
        if (load && p.p_filesz > p.p_memsz) return "a loaded segment larger in the file than in memory";
    }
    if (loaded == 0) return "no segment to load";
    // The loader does not need the section headers, but a whole file has them where it says.
    if (eh.e_shoff == 0) {
        if (eh.e_shnum != 0) return "section headers at offset 0";
    } else {
        if (eh.e_shentsize != sizeof(Shdr))
            return "section headers of " + std::to_string(eh.e_shentsize) + " bytes, not " +
                   std::to_string(sizeof(Shdr));
        // A count of 0 with a table means more than 65279 sections, counted elsewhere.
        if (eh.e_shnum == 0) return "a section count kept elsewhere";
        if (!Inside(eh.e_shoff, uint64_t{eh.e_shnum} * eh.e_shentsize, size))
            return "cut short inside its section headers";
    }
    return "";
}

namespace {

// The open descriptor of a file fit to load, or -1 with why.
int OpenChecked(const std::string& path, std::string& why) {
    // Looked at before it is opened: opening a FIFO waits for a writer, and opening a device
    // may do something of its own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        why = std::strerror(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        why = std::string(FileKindOf(st.st_mode)) + ", not a regular file";
        return -1;
    }
    // O_NONBLOCK: something swapped in since is opened without waiting, and found out below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    why = [&]() -> std::string {
        if (::fstat(fd, &st) != 0) return std::strerror(errno);
        if (!S_ISREG(st.st_mode)) return std::string(FileKindOf(st.st_mode)) + ", not a regular file";
        // Whoever may write the file may change it between this check and the load.
        if (st.st_mode & (S_IWGRP | S_IWOTH)) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
            return std::string("writable by ") + (st.st_mode & S_IWGRP ? "its group" : "others") + " (mode " +
                   mode + ")";
        }
        const auto readAt = [fd](uint64_t offset, void* out, std::size_t count) {
            auto* at = static_cast<unsigned char*>(out);
            while (count > 0) {
                const ssize_t n = ::pread(fd, at, count, static_cast<off_t>(offset));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return false;
                at += n;
                offset += static_cast<uint64_t>(n);
                count -= static_cast<std::size_t>(n);
            }
            return true;
        };
        return CheckElfImage(readAt, static_cast<uint64_t>(st.st_size));
    }();
    if (why.empty()) return fd;
    ::close(fd);
    return -1;
}

}  // namespace

LibraryFile::LibraryFile(const std::string& path) : fd_(OpenChecked(path, why_)) {}

LibraryFile::~LibraryFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string LibraryFile::LoadName() const { return "/proc/self/fd/" + std::to_string(fd_); }

void LibraryFile::AfterUnload() {
    if (fd_ < 0) return;
    void* resident = dlopen(LoadName().c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!resident) return;
    dlclose(resident);
    fd_ = -1;  // left open for as long as the process runs
}

}  // namespace tg
