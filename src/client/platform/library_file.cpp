#include "platform/library_file.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "ui/file_kind.h"

namespace tg {

namespace {

// The program's own kind of ELF file: the only kind the loader can map into it.
#if UINTPTR_MAX == UINT64_MAX
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
using Shdr = Elf64_Shdr;
using Dyn = Elf64_Dyn;
using Sym = Elf64_Sym;
using Addr = Elf64_Addr;
constexpr unsigned char kClass = ELFCLASS64;
constexpr int kBits = 64;
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
using Shdr = Elf32_Shdr;
using Dyn = Elf32_Dyn;
using Sym = Elf32_Sym;
using Addr = Elf32_Addr;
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

// A shared library's dynamic tables as the dynamic loader reads them: by their addresses in the
// loaded image, which the loaded segments map back to bytes of the file.
class DynamicView {
  public:
    DynamicView(const ImageReader& read, uint64_t size) : read_(read), size_(size) {}

    // Reads the program headers and the dynamic segment's entries; why not, or "".
    std::string Open() {
        Ehdr eh{};
        if (size_ < sizeof eh || !read_(0, &eh, sizeof eh)) return "its ELF header cannot be read";
        if (eh.e_phentsize != sizeof(Phdr) || !Inside(eh.e_phoff, uint64_t{eh.e_phnum} * sizeof(Phdr), size_))
            return "cut short inside its program headers";
        ph_.resize(eh.e_phnum);
        if (!read_(eh.e_phoff, ph_.data(), ph_.size() * sizeof(Phdr))) return "its program headers cannot be read";
        const Phdr* dynamic = nullptr;
        for (const Phdr& p : ph_)
            if (p.p_type == PT_DYNAMIC) dynamic = &p;
        if (!dynamic) return "no dynamic segment";
        if (!Inside(dynamic->p_offset, dynamic->p_filesz, size_)) return "cut short inside its dynamic segment";
        std::vector<Dyn> entries(static_cast<std::size_t>(dynamic->p_filesz / sizeof(Dyn)));
        if (!entries.empty() && !read_(dynamic->p_offset, entries.data(), entries.size() * sizeof(Dyn)))
            return "its dynamic segment cannot be read";
        for (const Dyn& d : entries) {
            if (d.d_tag == DT_NULL) break;
            switch (d.d_tag) {
                case DT_STRTAB: strtab_ = d.d_un.d_ptr; break;
                case DT_STRSZ: strsz_ = d.d_un.d_val; break;
                case DT_SYMTAB: symtab_ = d.d_un.d_ptr; break;
                case DT_SYMENT: syment_ = d.d_un.d_val; break;
                case DT_HASH: hash_ = d.d_un.d_ptr; break;
                case DT_GNU_HASH: gnuHash_ = d.d_un.d_ptr; break;
                default: break;
            }
        }
        if (!strtab_ || !symtab_) return "no dynamic symbol table";
        if (syment_ != sizeof(Sym)) return "dynamic symbols of " + std::to_string(syment_) + " bytes";
        return "";
    }

    // Reads count bytes at an address of the loaded image, when a loaded segment holds them in
    // the file.
    bool ReadAt(uint64_t address, void* out, std::size_t count) const {
        for (const Phdr& p : ph_) {
            if (p.p_type != PT_LOAD || address < p.p_vaddr) continue;
            const uint64_t into = address - p.p_vaddr;
            if (!Inside(into, count, p.p_filesz)) continue;
            if (!Inside(p.p_offset + into, count, size_)) return false;
            return read_(p.p_offset + into, out, count);
        }
        return false;
    }
    template <class T>
    bool Read(uint64_t address, uint64_t index, T& out) const {
        // An index large enough to wrap round lands outside every segment.
        if (index > (~uint64_t{0} - address) / sizeof(T)) return false;
        return ReadAt(address + index * sizeof(T), &out, sizeof(T));
    }

    // The index of the symbol the loader finds under name: through the GNU hash table when
    // there is one (the loader's choice too), else the SysV one. -1: not there; -2: the tables
    // point outside the file or never end.
    int64_t Lookup(const std::string& name) const {
        if (gnuHash_) return LookupGnu(name);
        if (hash_) return LookupSysV(name);
        return -2;
    }
    bool HasHashTable() const { return gnuHash_ || hash_; }

    bool SymbolAt(int64_t index, Sym& sym) const { return Read(symtab_, static_cast<uint64_t>(index), sym); }

  private:
    bool NameIs(uint32_t at, const std::string& name) const {
        const uint64_t count = name.size() + 1;  // with its NUL
        if (!Inside(at, count, strsz_)) return false;
        std::string found(count, '\0');
        return ReadAt(strtab_ + at, found.data(), found.size()) && found.compare(0, name.size(), name) == 0 &&
               found.back() == '\0';
    }

    // No more steps than the file has words: a longer chain goes round in circles.
    uint64_t StepLimit() const { return size_ / 4 + 1; }

    int64_t LookupGnu(const std::string& name) const {
        uint32_t head[4];  // buckets, first hashed symbol, bloom words, bloom shift
        if (!ReadAt(gnuHash_, head, sizeof head)) return -2;
        const uint32_t buckets = head[0], first = head[1], bloomWords = head[2], shift = head[3];
        uint32_t h = 5381;
        for (unsigned char c : name) h = h * 33 + c;
        if (buckets == 0 || bloomWords == 0) return -1;
        constexpr unsigned kBitsPerWord = sizeof(Addr) * 8;
        const uint64_t bloom = gnuHash_ + sizeof head;
        Addr word = 0;
        if (!Read(bloom, (h / kBitsPerWord) % bloomWords, word)) return -2;
        const Addr mask = (Addr{1} << (h % kBitsPerWord)) | (Addr{1} << ((h >> (shift % 32)) % kBitsPerWord));
        if ((word & mask) != mask) return -1;
        const uint64_t bucketAt = bloom + uint64_t{bloomWords} * sizeof(Addr);
        uint32_t index = 0;
        if (!Read(bucketAt, h % buckets, index)) return -2;
        if (index == 0) return -1;
        if (index < first) return -2;
        const uint64_t chainAt = bucketAt + uint64_t{buckets} * 4;
        for (uint64_t steps = 0; steps < StepLimit(); ++steps, ++index) {
            uint32_t link = 0;
            if (!Read(chainAt, index - first, link)) return -2;
            if ((link | 1) == (h | 1)) {
                Sym sym{};
                if (!SymbolAt(index, sym)) return -2;
                if (NameIs(sym.st_name, name)) return index;
            }
            if (link & 1) return -1;  // the end of this bucket's chain
            if (index == UINT32_MAX) return -2;
        }
        return -2;
    }

    int64_t LookupSysV(const std::string& name) const {
        uint32_t head[2];  // buckets, chain length
        if (!ReadAt(hash_, head, sizeof head)) return -2;
        const uint32_t buckets = head[0], chain = head[1];
        uint32_t h = 0;
        for (unsigned char c : name) {
            h = (h << 4) + c;
            const uint32_t g = h & 0xf0000000u;
            if (g) h ^= g >> 24;
            h &= ~g;
        }
        if (buckets == 0) return -1;
        const uint64_t bucketAt = hash_ + sizeof head;
        const uint64_t chainAt = bucketAt + uint64_t{buckets} * 4;
        uint32_t index = 0;
        if (!Read(bucketAt, h % buckets, index)) return -2;
        for (uint64_t steps = 0; index != STN_UNDEF; ++steps) {
            if (index >= chain || steps > chain) return -2;
            Sym sym{};
            if (!SymbolAt(index, sym)) return -2;
            if (NameIs(sym.st_name, name)) return index;
            if (!Read(chainAt, index, index)) return -2;
        }
        return -1;
    }

    const ImageReader& read_;
    uint64_t size_;
    std::vector<Phdr> ph_;
    uint64_t strtab_ = 0, strsz_ = 0, symtab_ = 0, syment_ = 0, hash_ = 0, gnuHash_ = 0;
};

}  // namespace

std::string CheckExportedFunction(const ImageReader& read, uint64_t size, const char* symbol) {
    const std::string name = symbol ? symbol : "";
    DynamicView view(read, size);
    if (std::string why = view.Open(); !why.empty()) return why;
    if (!view.HasHashTable()) return "no symbol hash table";
    const int64_t index = view.Lookup(name);
    if (index == -2) return "its symbol hash table points outside the file";
    if (index < 0) return "no " + name;
    Sym sym{};
    if (!view.SymbolAt(index, sym)) return "its symbol table points outside the file";
#if UINTPTR_MAX == UINT64_MAX
    const unsigned type = ELF64_ST_TYPE(sym.st_info), bind = ELF64_ST_BIND(sym.st_info);
    const unsigned visibility = ELF64_ST_VISIBILITY(sym.st_other);
#else
    const unsigned type = ELF32_ST_TYPE(sym.st_info), bind = ELF32_ST_BIND(sym.st_info);
    const unsigned visibility = ELF32_ST_VISIBILITY(sym.st_other);
#endif
    if (sym.st_shndx == SHN_UNDEF) return "no " + name + " of its own (it only uses one)";
    if (bind != STB_GLOBAL && bind != STB_WEAK) return "no " + name + " (a local symbol)";
    if (visibility != STV_DEFAULT && visibility != STV_PROTECTED) return "no " + name + " (a hidden symbol)";
    if (type != STT_FUNC) return name + " is not a function";
    return "";
}

namespace {

// The mode's permission bits as chmod takes them.
std::string Mode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

bool OwnedByUserOrRoot(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

// Why a folder on the way to the file could let someone else put another file there, or "".
std::string FolderWhyNot(const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return std::string(FileKindOf(st.st_mode)) + ", not a folder";
    if (!OwnedByUserOrRoot(st)) return "owned by another user (uid " + std::to_string(st.st_uid) + ")";
    if (st.st_mode & S_IWOTH) return "writable by others (mode " + Mode(st.st_mode) + ")";
    // With a group of the user's own (a umask of 002) only the user writes through it.
    if ((st.st_mode & S_IWGRP) && st.st_gid != ::getegid())
        return "writable by its group (mode " + Mode(st.st_mode) + ", group " + std::to_string(st.st_gid) + ")";
    return "";
}

// Closes a descriptor when it goes.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    void Reset(int f) {
        if (fd >= 0) ::close(fd);
        fd = f;
    }
    int Release() { return std::exchange(fd, -1); }
};

// The folder tree's folder and the folders of relative but its last name, walked down from the
// tree through descriptors and each checked; the descriptor of the last of them, or -1 with why.
int OpenFolders(const std::string& tree, const std::vector<std::string>& names, std::string& why) {
    Descriptor folder(::open(tree.empty() ? "." : tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string shown = tree;
    struct stat st {};
    for (std::size_t i = 0;; ++i) {
        if (folder.fd < 0) {
            why = "the folder " + shown + ": " + std::strerror(errno);
            return -1;
        }
        if (::fstat(folder.fd, &st) != 0) {
            why = "the folder " + shown + ": " + std::strerror(errno);
            return -1;
        }
        if (const std::string fault = FolderWhyNot(st); !fault.empty()) {
            why = "the folder " + shown + " is " + fault;
            return -1;
        }
        if (i + 1 >= names.size()) return folder.Release();
        shown += "/" + names[i];
        const int next = ::openat(folder.fd, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        folder.Reset(next);
        errno = error;
    }
}

std::vector<std::string> Names(const std::string& relative) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at <= relative.size()) {
        const std::size_t slash = std::min(relative.find('/', at), relative.size());
        const std::string name = relative.substr(at, slash - at);
        if (!name.empty() && name != ".") names.push_back(name);
        at = slash + 1;
    }
    return names;
}

// Reads count bytes at offset of the open file, all of them or false.
bool ReadFully(int fd, uint64_t offset, void* out, std::size_t count) {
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
}

// The open descriptor of a file fit to load, or -1 with why.
int OpenChecked(const std::string& tree, const std::string& relative, std::string& why) {
    const std::vector<std::string> names = Names(relative);
    if (names.empty()) {
        why = "no file named";
        return -1;
    }
    for (const std::string& name : names)
        if (name == "..") {
            why = "a path that leaves its folder tree";
            return -1;
        }
    Descriptor folder(OpenFolders(tree, names, why));
    if (folder.fd < 0) return -1;
    const char* name = names.back().c_str();
    // Looked at before it is opened: opening a FIFO waits for a writer, and opening a device
    // may do something of its own.
    struct stat st {};
    if (::fstatat(folder.fd, name, &st, 0) != 0) {
        why = std::strerror(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        why = std::string(FileKindOf(st.st_mode)) + ", not a regular file";
        return -1;
    }
    // O_NONBLOCK: something swapped in since is opened without waiting, and found out below.
    const int fd = ::openat(folder.fd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    why = [&]() -> std::string {
        if (::fstat(fd, &st) != 0) return std::strerror(errno);
        if (!S_ISREG(st.st_mode)) return std::string(FileKindOf(st.st_mode)) + ", not a regular file";
        // Whoever may write the file may change it between this check and the load.
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            return std::string("writable by ") + (st.st_mode & S_IWGRP ? "its group" : "others") + " (mode " +
                   Mode(st.st_mode) + ")";
        if (!OwnedByUserOrRoot(st)) return "owned by another user (uid " + std::to_string(st.st_uid) + ")";
        const auto readAt = [fd](uint64_t offset, void* out, std::size_t count) {
            return ReadFully(fd, offset, out, count);
        };
        return CheckElfImage(readAt, static_cast<uint64_t>(st.st_size));
    }();
    if (why.empty()) return fd;
    ::close(fd);
    return -1;
}

}  // namespace

LibraryFile::LibraryFile(const std::string& tree, const std::string& relative)
    : path_((tree.ends_with('/') ? tree : tree + "/") + relative), fd_(OpenChecked(tree, relative, why_)) {}

LibraryFile::~LibraryFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string LibraryFile::WhyNotExporting(const char* symbol) const {
    if (fd_ < 0) return why_;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::strerror(errno);
    const int fd = fd_;
    const auto readAt = [fd](uint64_t offset, void* out, std::size_t count) {
        return ReadFully(fd, offset, out, count);
    };
    return CheckExportedFunction(readAt, static_cast<uint64_t>(st.st_size), symbol);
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
