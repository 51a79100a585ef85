// The props loader against real shared libraries: the demo component the build ships, and small
// fixture components that break the interface's rules one way each.

#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bounded.h"
#include "platform/library_file.h"
#include "platform/props_library.h"
#include "props-api/tablegame_props.h"
#include "props/props_component.h"
#include "wire/messages.h"

namespace tg {
namespace {

std::string Fixture(const std::string& kind) {
    return std::string(TG_PROPS_FIXTURES_DIR) + "/props_fixture_" + kind + ".so";
}

// Sets TABLEGAME_PROPS_DEMO_FAIL for one scope.
class FailSwitches {
  public:
    // A null value clears the variable, while "" sets it to an empty text. The two are different
    // environments, and the tests use both: null for cases without a switch, "" for the demo's
    // normal answers.
    explicit FailSwitches(const char* value) {
        if (value) setenv("TABLEGAME_PROPS_DEMO_FAIL", value, 1);
        else unsetenv("TABLEGAME_PROPS_DEMO_FAIL");
    }
    // The variable is removed, not put back to what it was, so an inner scope would also end the
    // switch of an outer one. Keep these objects one at a time.
    ~FailSwitches() { unsetenv("TABLEGAME_PROPS_DEMO_FAIL"); }
};

// Opens a library by its path: the folder it is in is the tree it is found from.
std::unique_ptr<PropsComponent> OpenFile(PropsLibraryLoader& loader, const std::string& path,
                                         PropsOpenFailure& failure) {
    // For "/a/b/x.so" the tree is "/a/b" and the name inside it "x.so", so there are no folders
    // between the two. Tests about folders on the way down call loader.Open themselves with a
    // longer name.
    const std::filesystem::path p(path);
    return loader.Open(p.parent_path().string(), p.filename().string(), failure);
}

// The loader is a local and is gone when the component is returned, so a component has to work
// without the loader that opened it. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value; after a failure the result is null, and callers must test it
// before use.
std::unique_ptr<PropsComponent> OpenOrFail(const std::string& path) {
    PropsLibraryLoader loader;
    PropsOpenFailure why;
    auto c = OpenFile(loader, path, why);
    EXPECT_TRUE(c) << why.Why;
    EXPECT_EQ(why.Why, "");
    return c;
}

// LastError belongs to the library-backed class and is not reached through PropsComponent, hence
// the cast. On a component of another class the reference cast throws std::bad_cast.
const std::string& ErrorOf(PropsComponent& c) {
    return dynamic_cast<PropsLibraryComponent&>(c).LastError();
}

// Shape and cells are stored as given, with no check that they agree, so a test can build a
// mismatch on purpose, such as 3 x 3 with two cells. A column count of 0 means one dimension.
template <class T>
PropsArray<T> Array(int32_t rows, int32_t cols, std::vector<T> cells) {
    return PropsArray<T>{rows, cols, std::move(cells)};
}

// --- Opening

TEST(PropsLibraryOpen, RefusesWhatItCannotUseWithOneLineSayingWhy) {
    QTemporaryDir dir;
    const std::string notALibrary = dir.path().toStdString() + "/PropDll.so";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the loader looks at it.
    std::ofstream(notALibrary) << "not an ELF file\n";
    struct Case {
        const char* what;
        std::string path;
        const char* failSwitch;
        std::string reason;
    };
    // The reasons are fragments looked for inside the message, because the rest of it holds paths
    // or, for the text file, words that come from the system. The demo cases reach their refusals
    // through the switch, the fixtures through the way they were built.
    const Case cases[] = {
        {"missing file", dir.path().toStdString() + "/plugin/tools/PropDll.so", nullptr, "no props component at "},
        {"a folder", dir.path().toStdString(), nullptr, "no props component at "},
        {"not a shared library", notALibrary, nullptr, "cannot load " + notALibrary + ": "},
        {"no entry function", Fixture("noentry"), nullptr, "is not a props component (no tg_props_get_entry)"},
        {"next interface version", Fixture("version"), nullptr, "speaks props interface version 2, the table speaks 1"},
        {"demo told to be of another version", TG_PROPS_DEMO_PATH, "version", "speaks props interface version 2"},
        {"entry without a call", Fixture("incomplete"), nullptr, "has an incomplete props entry"},
        {"create refuses", Fixture("nocreate"), nullptr, "refused to start: the fixture never starts"},
        {"demo told to refuse", TG_PROPS_DEMO_PATH, "create", "refused to start: refused by TABLEGAME_PROPS_DEMO_FAIL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before Open and last until the checks are done, since the demo decides its
        // version and whether to start while it is being opened. With a null switch it clears the
        // variable instead.
        FailSwitches env(c.failSwitch);
        PropsLibraryLoader loader;
        // Begins with old text, as when a caller uses one failure object again; the reason of this
        // attempt still has to be found in it.
        PropsOpenFailure why{"stale"};
        EXPECT_EQ(OpenFile(loader, c.path, why), nullptr);
        EXPECT_NE(why.Why.find(c.reason), std::string::npos) << why.Why;
        EXPECT_EQ(why.Why.find('\n'), std::string::npos);
    }
}

// Exists takes one whole path, not a tree and a name. It is no promise that the file will load:
// the test of cut files below expects true for an empty file, for a link to a FIFO and for a link
// to /dev/zero as well.
TEST(PropsLibraryOpen, ExistsOnlyForAFile) {
    PropsLibraryLoader loader;
    EXPECT_TRUE(loader.Exists(TG_PROPS_DEMO_PATH));
    EXPECT_FALSE(loader.Exists(TG_PROPS_FIXTURES_DIR));
    EXPECT_FALSE(loader.Exists(std::string(TG_PROPS_FIXTURES_DIR) + "/none.so"));
    EXPECT_FALSE(loader.Exists(""));
}

// The table looks for plugin/tools/PropDll.so in its own tree, the folder above its program's
// folder, where the sounds are; the build puts the demo there.
TEST(PropsLibraryOpen, TheDemoIsInTheTreeOfTheBuildsProgram) {
    // ProgramTree is worked out by Host; the one answer here that bears on the result is
    // ProgramDir, the build's real program folder. The others are fixed values that open no
    // screen, take no lock and end no process.
    struct BuildHost : Host {
        int ScreenWidthPx() const override { return 1024; }
        int ScreenHeightPx() const override { return 768; }
        bool AcquireInstanceLock() override { return true; }
        std::string ProgramDir() const override { return TG_PROGRAM_DIR; }
        void EndProcess(int) override {}
    } host;
    const std::string tree = host.ProgramTree();
    // Paths are compared piece by piece as text, without looking at the disk, so both sides must
    // be spelt alike: a ".." or a link on one side would make them unequal even for the same file.
    EXPECT_EQ(std::filesystem::path(tree) / "plugin/tools/PropDll.so", std::filesystem::path(TG_PROPS_DEMO_PATH));
    PropsLibraryLoader loader;
    PropsOpenFailure why;
    EXPECT_TRUE(loader.Open(tree, "plugin/tools/PropDll.so", why)) << why.Why;
}

// --- The file before it is loaded

std::string Bytes(const std::string& path) {
    // Binary mode and the buffer iterator keep each byte, white space included. A file that cannot
    // be opened gives an empty string rather than an error, so an image of size 0 means the path
    // was wrong.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The demo's headers, to cut it in the right places.
struct DemoLayout {
    Elf64_Ehdr eh{};
    // Kept in the file's order, so that an index here is also the header's place in the file's
    // table. Tests rely on that when they write a changed header back.
    std::vector<Elf64_Phdr> ph;
    // Null when there is no PT_LOAD header; of two equally large segments the first wins. The
    // pointer leads into ph, so it is good only while this object lives and ph is not resized.
    const Elf64_Phdr* LargestLoad() const {
        const Elf64_Phdr* best = nullptr;
        for (const Elf64_Phdr& p : ph)
            if (p.p_type == PT_LOAD && (!best || p.p_filesz > best->p_filesz)) best = &p;
        return best;
    }
};

// The image must be a whole 64-bit ELF file, because the table's offset and count are taken from
// its header without a check. The structs are copied out with memcpy since the bytes of a string
// need not be aligned for them.
DemoLayout LayoutOf(const std::string& image) {
    DemoLayout d;
    std::memcpy(&d.eh, image.data(), sizeof d.eh);
    d.ph.resize(d.eh.e_phnum);
    std::memcpy(d.ph.data(), image.data() + d.eh.e_phoff, d.ph.size() * sizeof(Elf64_Phdr));
    return d;
}

// A file the loader must not map: cut short anywhere, open to others' writes, or not a file.
// Each is turned down with one line before dlopen sees it, for the rest of the run; the table
// would otherwise end with SIGBUS inside dlopen or wait on a FIFO for ever.
TEST(PropsLibraryOpen, AFileCutShortOpenToOthersOrNotAFileIsRefusedBeforeLoading) {
    const std::string image = Bytes(TG_PROPS_DEMO_PATH);
    ASSERT_GT(image.size(), sizeof(Elf64_Ehdr));
    const DemoLayout demo = LayoutOf(image);
    const Elf64_Phdr* load = demo.LargestLoad();
    ASSERT_TRUE(load);
    // The cut through the middle of the largest segment has to fall behind the program header
    // table. Otherwise that case would be cut in the headers and give their reason instead of the
    // segment's.
    ASSERT_GT(load->p_offset + load->p_filesz / 2, demo.eh.e_phoff + demo.eh.e_phnum * sizeof(Elf64_Phdr));
    QTemporaryDir dir;
    const std::string fifo = dir.path().toStdString() + "/fifo";
    // Opening a FIFO just for reading blocks until somebody opens it for writing, and nobody does
    // here, so a loader that opened it plainly would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::size_t keep;  // bytes of the demo kept
        mode_t mode;
        // A leading slash means a target used as it stands; otherwise the link goes to the FIFO
        // made above. For links, keep and mode are unused.
        const char* linkTo;  // instead of a copy
        const char* reason;
    };
    const std::size_t whole = image.size();
    // The lengths are chosen to end in one part each. An ELF64 header has 64 bytes, so 40 stops
    // inside it. The offset of the table plus 56 + 3 leaves one whole program header and three
    // bytes of the next. One byte off the end already damages the section header table. The two
    // mode cases keep the whole file, so only the permissions can be the reason.
    const Case cases[] = {
        {"an empty file", 0, 0755, nullptr, "empty"},
        {"cut inside the ELF magic", 2, 0755, nullptr, "cut short inside its ELF header (2 of 64 bytes)"},
        {"cut inside the ELF header", 40, 0755, nullptr, "cut short inside its ELF header (40 of 64 bytes)"},
        {"cut inside the program headers", demo.eh.e_phoff + sizeof(Elf64_Phdr) + 3, 0755, nullptr,
         "cut short inside its program headers"},
        {"cut inside a loaded segment", load->p_offset + load->p_filesz / 2, 0755, nullptr,
         "cut short inside a loaded segment"},
        {"cut a byte before its end", whole - 1, 0755, nullptr, "cut short inside its section headers"},
        {"writable by its group", whole, 0775, nullptr, "writable by its group (mode 0775)"},
        {"writable by others", whole, 0757, nullptr, "writable by others (mode 0757)"},
        {"a FIFO", 0, 0, "fifo", "a FIFO, not a regular file"},
        {"a link to /dev/zero", 0, 0, "/dev/zero", "a character device, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The address difference is the case's index, which works because c is a reference into
        // the array; with a copy it would mean nothing. Each case gets a folder of its own, so a
        // link or file never meets one left by an earlier case.
        const std::string path = dir.path().toStdString() + "/" + std::to_string(&c - cases) + "/PropDll.so";
        fs::create_directories(fs::path(path).parent_path());
        if (c.linkTo) {
            // The first argument is what the link points to, the second the link itself. The
            // loader must judge the target: the expected reasons speak of a FIFO and a character
            // device, not of a link.
            fs::create_symlink(c.linkTo[0] == '/' ? std::string(c.linkTo) : fifo, path);
        } else {
            // Writes only the first c.keep bytes, and the unnamed stream closes the file at the
            // end of the statement. The chmod after it is needed because the umask takes bits away
            // from a new file, so the group and other write bits would not be there reliably.
            std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(c.keep));
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        }
        PropsLibraryLoader loader;
        PropsOpenFailure failure;
        std::unique_ptr<PropsComponent> component;
        // Shows that the refusal below comes from Open looking into the file, not from the file
        // being missing.
        EXPECT_TRUE(loader.Exists(path));
        // The open runs through RunBounded since a loader that touched the FIFO or read /dev/zero
        // to its end would never return. The results live outside the lambda so that the checks
        // after it can read them.
        test::RunBounded(c.what, [&] { component = OpenFile(loader, path, failure); });
        EXPECT_FALSE(component);
        EXPECT_TRUE(failure.FileRefused);
        // The whole message is compared, so nothing may follow the reason. The first case reads
        // "cannot load <folder>/0/PropDll.so: empty".
        EXPECT_EQ(failure.Why, "cannot load " + path + ": " + c.reason);
    }
    // The same bytes, whole and the owner's alone, load and answer.
    const std::string good = dir.path().toStdString() + "/good/PropDll.so";
    // The counterpart of the refusals: the same copying with no cut and mode 0755. If this failed
    // too, the cases above would prove nothing about cuts and modes.
    fs::create_directories(fs::path(good).parent_path());
    std::ofstream(good, std::ios::binary) << image;
    ASSERT_EQ(::chmod(good.c_str(), 0755), 0);
    auto component = OpenOrFail(good);
    ASSERT_TRUE(component);
    PropsValue result;
    std::vector<PropsValue> none;
    EXPECT_TRUE(component->Call("CheckSendBuff", none, result)) << ErrorOf(*component);
}

// A file in a place where someone else could have put it: the tree's folder or a folder on the
// way down writable by others, or by a group not the user's own, or owned by another user, or
// the file itself owned by another user. Each is refused before the library is loaded: the
// file here is a component whose constructor leaves a mark, and only the one that passes
// leaves it.
TEST(PropsLibraryOpen, AFileOrAFolderOnItsWayThatOthersControlIsRefusedBeforeAnythingRuns) {
    namespace fs = std::filesystem;
    // The planted fixture is the echo component with a constructor that writes to the marker file,
    // so the marker tells whether dlopen got as far as running its code.
    const std::string image = Bytes(Fixture("planted"));
    ASSERT_FALSE(image.empty());
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string loose = root + "/loose";  // a folder anybody may write
    fs::create_directories(loose);
    // Set in a second step because the umask would strip the write bits from a newly created
    // folder.
    ASSERT_EQ(::chmod(loose.c_str(), 0777), 0);
    const bool asRoot = ::geteuid() == 0;
    constexpr uid_t kOther = 65534;  // nobody
    struct Case {
        const char* what;
        // Runs once the tree and its file are complete, and changes one thing about them.
        std::function<void(const std::string& tree)> spoil;
        // {tree} is filled in by the loop, because the folder's name is not known when the table
        // is written.
        std::string reason;  // after the tree; empty: loads
        bool needsRoot = false;
    };
    // ASSERT inside the lambda returns from the lambda only. A chown that fails is recorded as a
    // failure, but the case still goes on to its open.
    const auto chownTo = [](const std::string& path, uid_t uid, gid_t gid) {
        ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
    };
    // Modes and owners are varied separately. 0757 and 0777 let others write; 0775 lets the group
    // write, which passes for the user's own group and is refused for group 65534. That leniency
    // is for folders: the test above refuses a file with mode 0775.
    const Case cases[] = {
        {"as built", [](auto&) {}, ""},
        {"the tree writable by others", [](const std::string& t) { ::chmod(t.c_str(), 0757); },
         ": the folder {tree} is writable by others (mode 0757)"},
        {"a folder on the way writable by others", [](const std::string& t) { ::chmod((t + "/plugin").c_str(), 0777); },
         ": the folder {tree}/plugin is writable by others (mode 0777)"},
        {"a folder on the way, a link to one writable by others",
         [&](const std::string& t) {
             // The real folder moves out of the tree and a link takes its old name, so the path
             // still leads to the library. chmod follows links in any case, but here it is given
             // the target. The reason must name the path inside the tree, not the place the link
             // leads to.
             fs::rename(t + "/plugin/tools", loose + "/tools");
             fs::create_directory_symlink(loose + "/tools", t + "/plugin/tools");
             ::chmod((loose + "/tools").c_str(), 0777);
         },
         ": the folder {tree}/plugin/tools is writable by others (mode 0777)"},
        {"a folder writable by the user's own group",
         [](const std::string& t) { ::chmod((t + "/plugin/tools").c_str(), 0775); }, ""},
        {"a folder writable by another group",
         [&](const std::string& t) {
             // The owner stays the user and only the group becomes foreign, so the group is the
             // one thing that differs from the case before, which loads with the same mode.
             chownTo(t + "/plugin/tools", ::geteuid(), kOther);
             ::chmod((t + "/plugin/tools").c_str(), 0775);
         },
         ": the folder {tree}/plugin/tools is writable by its group (mode 0775, group 65534)", true},
        {"a folder owned by another user", [&](const std::string& t) { chownTo(t + "/plugin", kOther, kOther); },
         ": the folder {tree}/plugin is owned by another user (uid 65534)", true},
        {"the file owned by another user",
         [&](const std::string& t) { chownTo(t + "/plugin/tools/PropDll.so", kOther, kOther); },
         ": owned by another user (uid 65534)", true},
    };
    const std::string marker = root + "/marker";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only root may give files away. The skip is printed so that a run without root does not
        // look as if it had covered these cases.
        if (c.needsRoot && !asRoot) {
            std::fprintf(stderr, "skipped (changing a file's owner needs root): %s\n", c.what);
            continue;
        }
        // Named by the case's index. Tree 0, the unspoilt one, is used once more after the loop,
        // so "as built" has to stay first in the table. Separate copies also matter for the
        // marker: dlopen does not run constructors again for a file it already holds, and each
        // copy is a new file to it.
        const std::string tree = root + "/" + std::to_string(&c - cases);
        fs::create_directories(tree + "/plugin/tools");
        const std::string file = tree + "/plugin/tools/PropDll.so";
        std::ofstream(file, std::ios::binary) << image;
        ASSERT_EQ(::chmod(file.c_str(), 0755), 0);
        c.spoil(tree);
        // The fixture appends to the marker, and a case that loads leaves it behind. Without this
        // the next refused case would seem to have run the library. Removing a file that is not
        // there is no error.
        fs::remove(marker);
        // Has to be set before Open, because the constructor reads it inside dlopen, and is
        // cleared straight after so that later loads leave no mark.
        setenv("TG_PROPS_FIXTURE_MARKER", marker.c_str(), 1);
        PropsLibraryLoader loader;
        PropsOpenFailure failure;
        auto component = loader.Open(tree, "plugin/tools/PropDll.so", failure);
        unsetenv("TG_PROPS_FIXTURE_MARKER");
        // An empty reason is a case that must load. The marker is checked here as well, which
        // proves that the constructor does write it and that its absence below means something.
        if (c.reason.empty()) {
            EXPECT_TRUE(component) << failure.Why;
            EXPECT_TRUE(fs::exists(marker));
            continue;
        }
        std::string reason = c.reason;
        // Replaces each {tree}, 6 characters long, until none is left. With the tree /tmp/x/2, ":
        // the folder {tree}/plugin is ..." becomes ": the folder /tmp/x/2/plugin is ...". The loop
        // ends because the tree's own path does not contain {tree}.
        for (std::size_t at; (at = reason.find("{tree}")) != std::string::npos;) reason.replace(at, 6, tree);
        EXPECT_FALSE(component);
        EXPECT_TRUE(failure.FileRefused);
        EXPECT_EQ(failure.Why, "cannot load " + file + reason);
        EXPECT_FALSE(fs::exists(marker)) << "the library ran";
    }
    // A name that climbs out of the tree is no name of the tree's.
    PropsLibraryLoader loader;
    PropsOpenFailure failure;
    // Once resolved, this path is the very file that loaded as case 0, so the only thing wrong
    // with it is the "..". The message shows the path as it was asked for, not resolved.
    EXPECT_FALSE(loader.Open(root + "/0/plugin", "../plugin/tools/PropDll.so", failure));
    EXPECT_EQ(failure.Why, "cannot load " + root + "/0/plugin/../plugin/tools/PropDll.so: a path that leaves its folder tree");
}

// A library that is no props component never runs in the table: its constructors would run
// inside dlopen, so the entry is looked for in the file before it is loaded.
TEST(PropsLibraryOpen, ALibraryWithoutTheEntryIsRefusedBeforeItsCodeRuns) {
    QTemporaryDir dir;
    const std::string marker = dir.path().toStdString() + "/marker";
    setenv("TG_PROPS_FIXTURE_MARKER", marker.c_str(), 1);
    PropsLibraryLoader loader;
    PropsOpenFailure failure;
    // The second attempt uses the same loader and must get the same answer: a file refused once
    // may not slip through when it is asked for again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(OpenFile(loader, Fixture("plantednoentry"), failure));
        // The wording differs from the "cannot load" refusals, but it counts as a refusal of the
        // file all the same, because it was decided before dlopen.
        EXPECT_TRUE(failure.FileRefused);
        EXPECT_EQ(failure.Why, Fixture("plantednoentry") + " is not a props component (no tg_props_get_entry)");
    }
    unsetenv("TG_PROPS_FIXTURE_MARKER");
    EXPECT_FALSE(std::filesystem::exists(marker)) << "the library ran";
    // The component with only the older symbol hash table is found all the same.
    auto sysv = OpenOrFail(Fixture("sysv"));
    // The sysv fixture is the echo component linked with DT_HASH and no DT_GNU_HASH, so the search
    // for the entry has to understand both tables. Calling it proves that it was also loaded, not
    // just accepted.
    ASSERT_TRUE(sysv);
    PropsValue result;
    std::vector<PropsValue> none;
    EXPECT_TRUE(sysv->Call("CheckSendBuff", none, result)) << ErrorOf(*sysv);
}

// The header check alone, on the demo's image with one field spoilt at a time: every way the
// headers can point outside the file, or describe something this process cannot map.
TEST(ElfImageCheck, HeadersThatDoNotDescribeAWholeLibraryOfThisProgramsKindAreRefused) {
    const std::string image = Bytes(TG_PROPS_DEMO_PATH);
    const DemoLayout demo = LayoutOf(image);
    // Both hold the index plus one, so that 0 can mean "none found"; the cases take the one off
    // again. A loaded segment at index 0 is kept as 1.
    std::size_t loadAt = 0, dynamicAt = 0;  // the index of a loaded and of the dynamic segment
    for (std::size_t i = 0; i < demo.ph.size(); ++i) {
        // Keeps the first loaded segment: once loadAt is set, later ones are passed over.
        if (demo.ph[i].p_type == PT_LOAD && !loadAt) loadAt = i + 1;
        if (demo.ph[i].p_type == PT_DYNAMIC) dynamicAt = i + 1;
    }
    ASSERT_TRUE(loadAt && dynamicAt);
    using Spoil = std::function<void(Elf64_Ehdr&, std::vector<Elf64_Phdr>&)>;
    // This is 2^64 - 9. Adding the 56 bytes of a program header wraps round to 47, which looks
    // like a place inside the file, so a check of the form offset + size <= length would let it
    // pass.
    const uint64_t huge = ~uint64_t{0} - 8;
    struct Case {
        const char* what;
        Spoil spoil;
        const char* reason;
    };
    // Each case changes one field, but some changes break two rules, and the reason fixes which is
    // reported. A huge p_filesz also exceeds p_memsz, yet must be called cut short, so the range
    // is judged first. An e_shnum of 0 and an e_phnum of PN_XNUM are the ELF ways of saying that
    // the real count is kept in the first section header. One section header more than there are
    // runs past the end, because the table closes the file.
    const Case cases[] = {
        {"as built", [](auto&, auto&) {}, ""},
        {"no ELF magic", [](Elf64_Ehdr& e, auto&) { e.e_ident[EI_MAG1] = 'X'; }, "not an ELF file"},
        {"32-bit", [](Elf64_Ehdr& e, auto&) { e.e_ident[EI_CLASS] = ELFCLASS32; }, "an ELF file of another word size"},
        {"big-endian", [](Elf64_Ehdr& e, auto&) { e.e_ident[EI_DATA] = ELFDATA2MSB; }, "an ELF file of the other byte order"},
        {"unknown version", [](Elf64_Ehdr& e, auto&) { e.e_version = 2; }, "an ELF file of an unknown version"},
        {"a program", [](Elf64_Ehdr& e, auto&) { e.e_type = ET_EXEC; }, "not a shared library (ELF type 2)"},
        {"another processor", [](Elf64_Ehdr& e, auto&) { e.e_machine = EM_S390; }, "built for another processor"},
        {"odd header size", [](Elf64_Ehdr& e, auto&) { e.e_ehsize = 80; }, "an ELF header of 80 bytes"},
        {"odd program header size", [](Elf64_Ehdr& e, auto&) { e.e_phentsize = 32; }, "program headers of 32 bytes"},
        {"no program headers", [](Elf64_Ehdr& e, auto&) { e.e_phnum = 0; }, "no program headers"},
        {"program header count elsewhere", [](Elf64_Ehdr& e, auto&) { e.e_phnum = PN_XNUM; },
         "a program header count kept elsewhere"},
        {"program headers past the end", [&](Elf64_Ehdr& e, auto&) { e.e_phoff = image.size() - 8; },
         "cut short inside its program headers"},
        {"program header offset wrapping round", [&](Elf64_Ehdr& e, auto&) { e.e_phoff = huge; },
         "cut short inside its program headers"},
        {"section headers past the end", [&](Elf64_Ehdr& e, auto&) { e.e_shnum += 1; },
         "cut short inside its section headers"},
        {"section header offset wrapping round", [&](Elf64_Ehdr& e, auto&) { e.e_shoff = huge; },
         "cut short inside its section headers"},
        {"section count elsewhere", [](Elf64_Ehdr& e, auto&) { e.e_shnum = 0; }, "a section count kept elsewhere"},
        {"odd section header size", [](Elf64_Ehdr& e, auto&) { e.e_shentsize = 40; }, "section headers of 40 bytes"},
        {"segment offset wrapping round", [&](auto&, std::vector<Elf64_Phdr>& p) { p[loadAt - 1].p_offset = huge; },
         "cut short inside a loaded segment"},
        {"segment size wrapping round", [&](auto&, std::vector<Elf64_Phdr>& p) { p[loadAt - 1].p_filesz = huge; },
         "cut short inside a loaded segment"},
        {"segment larger in the file than in memory",
         [&](auto&, std::vector<Elf64_Phdr>& p) { p[loadAt - 1].p_memsz = p[loadAt - 1].p_filesz - 1; },
         "a loaded segment larger in the file than in memory"},
        {"dynamic segment past the end",
         [&](auto&, std::vector<Elf64_Phdr>& p) { p[dynamicAt - 1].p_offset = image.size(); },
         "cut short inside a segment of type 0x2"},
        {"nothing to load",
         [](auto&, std::vector<Elf64_Phdr>& p) {
             // The dynamic segment and the others keep their types, so the check must ask for a
             // PT_LOAD header in particular and not just for some headers.
             for (Elf64_Phdr& h : p)
                 if (h.p_type == PT_LOAD) h.p_type = PT_NULL;
         },
         "no segment to load"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh copies for each case, so that one change never carries over into the next.
        Elf64_Ehdr eh = demo.eh;
        std::vector<Elf64_Phdr> ph = demo.ph;
        c.spoil(eh, ph);
        std::string spoilt = image;
        std::memcpy(spoilt.data(), &eh, sizeof eh);
        // The table goes back to its original place, even when the case has changed e_phoff in the
        // header; the two can then disagree, which is the point of those cases.
        std::memcpy(spoilt.data() + demo.eh.e_phoff, ph.data(), ph.size() * sizeof(Elf64_Phdr));
        bool outside = false;
        const auto read = [&](uint64_t offset, void* out, std::size_t size) {
            // The size is compared with what is left after the offset, so nothing can wrap. In a
            // file of 100 bytes, 8 bytes at offset 96 are refused because only 4 are left. The
            // assignment inside the return notes the attempt and gives false in one step.
            if (offset > spoilt.size() || size > spoilt.size() - offset) return !(outside = true);
            std::memcpy(out, spoilt.data() + offset, size);
            return true;
        };
        const std::string why = CheckElfImage(read, spoilt.size());
        // A refusal is not enough: the checker must work out from the headers and the length that
        // a range is outside, without trying to read there.
        EXPECT_FALSE(outside);
        // Only the beginning is compared, so a reason may go on with details such as byte counts.
        EXPECT_EQ(why.substr(0, std::strlen(c.reason)), c.reason) << why;
        // Needed beside the comparison above, because an expected empty text is the beginning of
        // whatever comes back. This makes sure that "as built" yields no reason and the others do.
        EXPECT_EQ(why.empty(), *c.reason == '\0') << why;
    }
}

// The entry looked for as dlsym would look for it, through the dynamic segment's hash table, in
// the demo's image as built and with its dynamic tables spoilt.
TEST(ElfImageCheck, TheEntryIsLookedForWhereTheDynamicLoaderFindsIt) {
    const std::string image = Bytes(TG_PROPS_DEMO_PATH);
    const DemoLayout demo = LayoutOf(image);
    // gnuHashAt is the file offset of the dynamic entry that names the hash table, not of the
    // table itself. 0 can stand for "none" because the ELF header is at offset 0.
    std::size_t dynamicAt = 0, gnuHashAt = 0;  // a program header's index + 1; an entry's offset
    for (std::size_t i = 0; i < demo.ph.size(); ++i)
        if (demo.ph[i].p_type == PT_DYNAMIC) dynamicAt = i + 1;
    ASSERT_TRUE(dynamicAt);
    const Elf64_Phdr& dynamic = demo.ph[dynamicAt - 1];
    // Visits whole entries only; one that would reach past the segment's end is left out. The walk
    // does not stop at DT_NULL, and if the tag came twice the later entry would be used.
    for (uint64_t at = dynamic.p_offset; at + sizeof(Elf64_Dyn) <= dynamic.p_offset + dynamic.p_filesz;
         at += sizeof(Elf64_Dyn)) {
        Elf64_Dyn d;
        std::memcpy(&d, image.data() + at, sizeof d);
        if (d.d_tag == DT_GNU_HASH) gnuHashAt = at;
    }
    ASSERT_TRUE(gnuHashAt) << "the demo is linked with a GNU hash table";
    // Overwrites the one dynamic entry in place, tag and value, so the image keeps its length and
    // its other offsets. d_val and d_ptr share the same storage, so setting d_val also serves for
    // an address.
    const auto setEntry = [gnuHashAt](std::string& img, int64_t tag, uint64_t value) {
        Elf64_Dyn d{};
        d.d_tag = tag;
        d.d_un.d_val = value;
        std::memcpy(img.data() + gnuHashAt, &d, sizeof d);
    };
    // The value is an address in the loaded library, which the checker has to translate into a
    // file offset through the loaded segments. The cases shift this address, not an offset.
    const uint64_t gnuHash = [&] {
        Elf64_Dyn d;
        std::memcpy(&d, image.data() + gnuHashAt, sizeof d);
        return d.d_un.d_ptr;
    }();
    struct Case {
        const char* what;
        const char* symbol;
        std::function<void(std::string&)> spoil;
        const char* reason;
    };
    // "tg_props_get_entry2" begins with the real name, so comparing a prefix is not enough.
    // __cxa_finalize is in the symbol table but defined elsewhere, so a name that is merely
    // imported must not count. Turning the hash entry into DT_DEBUG takes the table away without
    // moving the other entries.
    const Case cases[] = {
        {"as built", TG_PROPS_ENTRY_SYMBOL, [](auto&) {}, ""},
        {"another name", "tg_props_get_entry2", [](auto&) {}, "no tg_props_get_entry2"},
        {"a function it only calls", "__cxa_finalize", [](auto&) {}, "no __cxa_finalize"},
        {"its hash table past the end", TG_PROPS_ENTRY_SYMBOL,
         [&](std::string& img) { setEntry(img, DT_GNU_HASH, image.size() * 4); },
         "its symbol hash table points outside the file"},
        {"its hash table wrapping round", TG_PROPS_ENTRY_SYMBOL,
         [&](std::string& img) { setEntry(img, DT_GNU_HASH, ~uint64_t{0} - 4); },
         "its symbol hash table points outside the file"},
        {"its hash table's buckets out of reach", TG_PROPS_ENTRY_SYMBOL,
         [&](std::string& img) { setEntry(img, DT_GNU_HASH, gnuHash + 0x40000000); },
         "its symbol hash table points outside the file"},
        {"no hash table", TG_PROPS_ENTRY_SYMBOL, [&](std::string& img) { setEntry(img, DT_DEBUG, 0); },
         "no symbol hash table"},
        {"no dynamic segment", TG_PROPS_ENTRY_SYMBOL,
         [&](std::string& img) {
             // Changes a copy of the header and writes it back into the spoilt image at its own
             // place, the table's offset plus index times header size. The segment's bytes remain,
             // but nothing points to them as dynamic any more.
             Elf64_Phdr p = dynamic;
             p.p_type = PT_NULL;
             std::memcpy(img.data() + demo.eh.e_phoff + (dynamicAt - 1) * sizeof p, &p, sizeof p);
         },
         "no dynamic segment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string spoilt = image;
        c.spoil(spoilt);
        bool outside = false;
        const auto read = [&](uint64_t offset, void* out, std::size_t size) {
            // The same bounded read as in the header test: it refuses to leave the image and
            // remembers that it was asked to.
            if (offset > spoilt.size() || size > spoilt.size() - offset) return !(outside = true);
            std::memcpy(out, spoilt.data() + offset, size);
            return true;
        };
        const std::string why = CheckExportedFunction(read, spoilt.size(), c.symbol);
        EXPECT_FALSE(outside);
        EXPECT_EQ(why, c.reason);
    }
}

// --- Calls and values

TEST(PropsLibraryCall, EveryValueKindReachesTheComponentAsItIs) {
    auto c = OpenOrFail(Fixture("echo"));
    ASSERT_TRUE(c);
    std::vector<PropsValue> args{
        PropsValue{},
        int32_t{-7},
        true,
        2.5,
        std::string("张三"),
        std::vector<uint8_t>{1, 2, 255},
        PropsPicture{{0x89, 'P'}},
        Array<int32_t>(2, 3, {1, 2, 3, 4, 5, 6}),
        Array<double>(3, 0, {0.5, -1, 4}),
        Array<std::string>(2, 2, {"a", "", "鲜花", "d"}),
        Array<int32_t>(3, 3, {1, 2}),  // cells that do not fit the shape: one dimension
    };
    PropsValue result = int32_t{99};  // the host empties it before the call
    ASSERT_TRUE(c->Call("Describe", args, result)) << ErrorOf(*c);
    // Each part is the fixture's description of one argument: 0x89 and 'P' give p2:8950, and the
    // empty text cell shows as two commas in a row. The 3 x 3 array with two cells arrives as 2x0.
    // No "!nul" appears, so the text was terminated although its size is given too. The "e" after
    // the bar is the result, emptied of its 99.
    EXPECT_EQ(std::get<std::string>(result),
              "e i-7 b1 d2.5 t[张三] y3:0102ff p2:8950 ia2x3:1,2,3,4,5,6 da3x0:0.5,-1,4 "
              "ta2x2:a,,鲜花,d ia2x0:1,2 | e");
}

TEST(PropsLibraryCall, ByReferenceArgumentsAndTheResultComeBackWritten) {
    auto c = OpenOrFail(Fixture("echo"));
    ASSERT_TRUE(c);
    std::vector<PropsValue> args{
        PropsValue{},
        int32_t{41},
        false,
        1.25,
        std::string("鲜花"),
        std::vector<uint8_t>{9},
        PropsPicture{{0x47}},
        Array<int32_t>(2, 3, {1, 2, 3, 4, 5, 6}),
        Array<double>(3, 0, {1, 2, 3}),
        Array<std::string>(1, 2, {"x", "y"}),
    };
    PropsValue result;
    ASSERT_TRUE(c->Call("Echo", args, result)) << ErrorOf(*c);
    // An argument may change its kind: the component answered an empty value with a text.
    EXPECT_EQ(args[0], PropsValue{std::string("was empty")});
    EXPECT_EQ(args[1], PropsValue{int32_t{42}});
    EXPECT_EQ(args[2], PropsValue{true});
    EXPECT_EQ(args[3], PropsValue{2.25});
    EXPECT_EQ(args[4], PropsValue{std::string("鲜花+")});
    EXPECT_EQ(args[5], (PropsValue{std::vector<uint8_t>{9, 0x7f}}));
    EXPECT_EQ(args[6], (PropsValue{PropsPicture{{0x47, 0x7f}}}));
    // The transpose of 2 x 3 is 3 x 2. The fixture fills cell k from row k % 2 and column k / 2:
    // cell 1 comes from row 1, column 0, which is 4, and cell 2 from row 0, column 1, which is 2.
    EXPECT_EQ(args[7], PropsValue{Array<int32_t>(3, 2, {1, 4, 2, 5, 3, 6})});
    // One dimension stays one dimension, with the column count still 0, and is reversed instead.
    EXPECT_EQ(args[8], PropsValue{Array<double>(3, 0, {3, 2, 1})});
    EXPECT_EQ(args[9], PropsValue{Array<std::string>(2, 1, {"x", "y"})});
    // Within the call, each argument already described its new value.
    EXPECT_EQ(std::get<std::string>(result),
              "t[was empty] i42 b1 d2.25 t[鲜花+] y2:097f p2:477f ia3x2:1,4,2,5,3,6 da3x0:3,2,1 ta2x1:x,y");
}

TEST(PropsLibraryCall, AFailureOrAnEscapedExceptionIsFalseAndTheComponentGoesOn) {
    auto c = OpenOrFail(Fixture("echo"));
    ASSERT_TRUE(c);
    const struct {
        const char* op;
        const char* error;
    } cases[] = {
        {"Fail", "Fail failed: it broke badly"},
        {"Throw", "Throw failed: an exception left the component"},
        {"NoSuchThing", "NoSuchThing failed: no operation NoSuchThing"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.op);
        std::vector<PropsValue> args;
        PropsValue result;
        EXPECT_FALSE(c->Call(k.op, args, result));
        // The message is the operation's name, "failed" and the reason. The fixture said "it
        // broke\nbadly"; the line break has become a space, so the error stays on one line. For an
        // exception the text is the host's own, and the exception's words are not passed on.
        EXPECT_EQ(ErrorOf(*c), k.error);
    }
    // The same component is used after three failed calls, one of them left by an exception. A
    // call that succeeds must also clear the last error.
    std::vector<PropsValue> args{int32_t{1}};
    PropsValue result;
    EXPECT_TRUE(c->Call("Echo", args, result));
    EXPECT_EQ(ErrorOf(*c), "");
    EXPECT_EQ(args[0], PropsValue{int32_t{2}});
}

TEST(PropsLibraryCall, SettersRefuseStrangersAndBadSizes) {
    auto c = OpenOrFail(Fixture("echo"));
    ASSERT_TRUE(c);
    std::vector<PropsValue> args{int32_t{1}};
    PropsValue result;
    ASSERT_TRUE(c->Call("Misuse", args, result)) << ErrorOf(*c);
    // In the order in which the fixture tries its setters, so the two lists must be changed
    // together. The large case asks for 0x7fffffff rows and as many columns, nearly 2^62 cells,
    // and has to be refused by its size before the two cells that exist are read past.
    const std::vector<int32_t> expected{
        TG_PROPS_E_TARGET,  // a value that is not the call's
        TG_PROPS_E_TARGET,  // null
        TG_PROPS_E_VALUE,   // negative rows
        TG_PROPS_E_VALUE,   // negative cols
        TG_PROPS_E_VALUE,   // cells missing
        TG_PROPS_E_VALUE,   // absurdly large
        TG_PROPS_E_VALUE,   // text missing
        TG_PROPS_E_VALUE,   // bytes missing
        TG_PROPS_E_VALUE,   // text cells missing
        TG_PROPS_OK,        // an empty array
    };
    // The component returns its ten codes as an array in the result, the same value the refused
    // setters were aimed at, so a refusal must leave that value usable.
    EXPECT_EQ(result, PropsValue{Array<int32_t>(static_cast<int32_t>(expected.size()), 0, expected)});
    EXPECT_EQ(args[0], PropsValue{int32_t{1}});
}

// The table reads what it expects and takes anything else as nothing.
TEST(PropsLibraryCall, ValuesOfTheWrongKindReadAsNothing) {
    auto c = OpenOrFail(Fixture("echo"));
    ASSERT_TRUE(c);
    // Starts at 5 so that the 0 below must have been written. The call itself succeeds; only its
    // answer, the text "three", is not a number and counts as nothing waiting.
    int32_t waiting = 5;
    ASSERT_TRUE(c->CheckSendBuff(waiting));
    EXPECT_EQ(waiting, 0);
    std::vector<PropsValue> three(3);
    int32_t filled = 9;
    ASSERT_TRUE(c->GetScoreInfo(three, filled));
    EXPECT_EQ(filled, 0);
    // Only the count is judged by kind. What the component wrote into the arguments comes back as
    // it is, an integer and a text, and whoever reads them must check their kinds.
    EXPECT_EQ(three[0], PropsValue{int32_t{7}});
    EXPECT_EQ(three[1], PropsValue{std::string("x")});
}

// --- The demo component, called the way the table calls it.

class PropsDemoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clears a switch that the environment may have brought along, since it would change the
        // demo's answers in these tests.
        unsetenv("TABLEGAME_PROPS_DEMO_FAIL");
        demo_ = OpenOrFail(TG_PROPS_DEMO_PATH);
        ASSERT_TRUE(demo_);
    }

    // Gives the component's own answer, ready or not, and checks separately that the call went
    // through. The two differ: a call can succeed and still answer "not ready".
    bool Initdll(int32_t scaleFlag) {
        std::string name = "zhangsan", key = "key";
        int32_t parameter = 3;
        bool ready = false;
        EXPECT_TRUE(demo_->Initdll(name, key, 0x1234, scaleFlag, parameter, ready));
        return ready;
    }

    // Four seats: the user (position 0) is seat 2; positions go round from there.
    void SeatEveryone() {
        const char* names[] = {"张三", "赵六", "王五", "李四"};
        for (int32_t pos = 0; pos < 4; ++pos) {
            // The third value is the seat as a bit, the fourth the position. Position 0 gives 1 <<
            // 2 = 4, position 1 gives 8, position 2 wraps round to 1 and position 3 gives 2.
            std::vector<PropsValue> eight{std::string(names[pos]), "acct" + std::to_string(pos),
                                          int32_t{1 << ((2 + pos) % 4)}, pos, true, int32_t{1},
                                          std::string("平民"), std::string("m1")};
            bool accepted = false;
            ASSERT_TRUE(demo_->SetUserinfo(eight, accepted));
            EXPECT_TRUE(accepted);
        }
    }

    struct Request {
        int32_t Type = -1;
        std::string Text;
        PropsValue Packet, Rect, Style;
    };
    // Takes exactly as many requests as the component says are waiting, in its order, and then
    // checks that none is left. It empties the queue, so calling it after each step keeps the
    // requests of one step out of the next.
    std::vector<Request> DrainRequests() {
        std::vector<Request> out;
        int32_t n = 0;
        EXPECT_TRUE(demo_->CheckSendBuff(n));
        for (int32_t k = 0; k < n; ++k) {
            // Place 1 takes the text, 2 the packet, 3 the type, 4 the rectangle and 5 the style.
            // The type starts at -1, which no request uses here, so one that was never filled in
            // stands out.
            std::vector<PropsValue> six{PropsValue{}, std::string(), PropsValue{}, int32_t{-1},
                                        PropsValue{}, PropsValue{}};
            EXPECT_TRUE(demo_->GetSendBuff(six));
            out.push_back({std::get<int32_t>(six[3]), std::get<std::string>(six[1]), six[2], six[4], six[5]});
        }
        // Starts at -1, so an answer that was not written cannot pass for an empty queue.
        int32_t left = -1;
        EXPECT_TRUE(demo_->CheckSendBuff(left));
        EXPECT_EQ(left, 0);
        return out;
    }

    static std::vector<int32_t> Types(const std::vector<Request>& rs) {
        std::vector<int32_t> t;
        for (const auto& r : rs) t.push_back(r.Type);
        return t;
    }

    void Receive(const wire::PacketBytes& p) {
        std::vector<uint8_t> raw(p.begin(), p.end());
        ASSERT_TRUE(demo_->RecMsg(raw));
    }

    std::unique_ptr<PropsComponent> demo_;
};

TEST_F(PropsDemoTest, ChestLayoutAtBothScales) {
    const struct {
        int32_t flag;
        double scale;
    } cases[] = {{1, 1.0}, {2, 0.78125}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.flag);
        // Opens a new component for each scale, so the second Initdll does not meet the state of
        // the first. The new one is opened before the old one is released by the assignment.
        SetUp();
        ASSERT_TRUE(Initdll(k.flag));
        std::vector<PropsValue> nine(9);
        bool offered = false;
        ASSERT_TRUE(demo_->GetBaoInfo(nine, offered));
        EXPECT_TRUE(offered);
        const auto& chests = std::get<PropsArray<int32_t>>(nine[0]);
        EXPECT_EQ(chests.Rows, 15);
        EXPECT_EQ(chests.Cols, 2);
        ASSERT_EQ(chests.Cells.size(), 30u);
        // Three rows of five, side by side, within the table.
        for (int g = 0; g < 3; ++g) {
            for (int s = 1; s < 5; ++s) {
                // Cells lie as pairs, x at 2 * i and y at 2 * i + 1. For row 1, s = 2 the chest is
                // number 7, with cells 14 and 15, compared with chest 6 in cells 12 and 13: x must
                // grow and y stay the same.
                const int i = 5 * g + s;
                EXPECT_GT(chests.Cells[2 * i], chests.Cells[2 * (i - 1)]);
                EXPECT_EQ(chests.Cells[2 * i + 1], chests.Cells[2 * (i - 1) + 1]);
            }
        }
        // At the second scale 352 * 0.78125 is exactly 275, so rounding does not blur the
        // comparison.
        EXPECT_EQ(chests.Cells[0], std::lround(352 * k.scale));
        const auto shape = [&](int i) {
            const auto& a = std::get<PropsArray<int32_t>>(nine[i]);
            return std::pair{a.Rows, a.Cols};
        };
        EXPECT_EQ(shape(1), (std::pair{2, 0}));  // open centre
        EXPECT_EQ(shape(2), (std::pair{4, 2}));  // prize targets
        EXPECT_EQ(shape(3), (std::pair{2, 0}));  // caption centre
        EXPECT_EQ(std::get<PropsArray<int32_t>>(nine[4]).Cells, (std::vector<int32_t>{100, 10}));
        const auto& chestSize = std::get<PropsArray<int32_t>>(nine[6]).Cells;
        const auto& prizeSize = std::get<PropsArray<int32_t>>(nine[8]).Cells;
        ASSERT_EQ(chestSize.size(), 2u);
        ASSERT_EQ(prizeSize.size(), 2u);
        for (int i : {0, 1, 2, 3, 6, 8})
            for (int32_t v : std::get<PropsArray<int32_t>>(nine[i]).Cells) {
                EXPECT_GE(v, 0);
                // The limit shrinks with the scale: 1024 at the first, 800 at the second.
                EXPECT_LT(v, 1024 * k.scale);
            }
        // The pictures are PNG files of the sizes given, with see-through corners.
        const auto& chestPng = std::get<PropsPicture>(nine[5]).Encoded;
        const auto& coinPng = std::get<PropsPicture>(nine[7]).Encoded;
        QImage chest, coin;
        ASSERT_TRUE(chest.loadFromData(chestPng.data(), static_cast<int>(chestPng.size()), "PNG"));
        ASSERT_TRUE(coin.loadFromData(coinPng.data(), static_cast<int>(coinPng.size()), "PNG"));
        EXPECT_EQ(chest.size(), QSize(chestSize[0], chestSize[1]));
        EXPECT_EQ(coin.size(), QSize(prizeSize[0], prizeSize[1]));
        EXPECT_EQ(qAlpha(coin.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(chest.pixel(0, 0)), 0);
        EXPECT_GT(qRed(coin.pixel(coin.width() / 4, coin.height() / 2)), 150);  // gold
        // Saved for one scale only, or the second pass would overwrite the files. The images are
        // enlarged four times for viewing, and the result of saving is not checked, so these files
        // do not decide the test.
        if (k.flag == 1) {
            QDir().mkpath(TG_ARTIFACTS_DIR);
            chest.scaled(chest.size() * 4).save(TG_ARTIFACTS_DIR "/props_demo_chest.png");
            coin.scaled(coin.size() * 4).save(TG_ARTIFACTS_DIR "/props_demo_prize.png");
        }
    }
}

TEST_F(PropsDemoTest, ScoreInfoIsReadyOnlyAfterTheNotice) {
    ASSERT_TRUE(Initdll(1));
    SeatEveryone();
    std::vector<PropsValue> three(3);
    int32_t filled = -1;
    ASSERT_TRUE(demo_->GetScoreInfo(three, filled));
    EXPECT_EQ(filled, 0);
    // With nothing to report the three places must stay empty, not be filled with zeros or empty
    // arrays.
    EXPECT_EQ(three, std::vector<PropsValue>(3));

    // Bonuses by seat index: seat 0 (王五, position 2) 120, seat 1 (李四) nothing, seat 2 (the
    // user, 张三) 50, seat 3 (赵六) -20.
    Receive(wire::msg::PropsNotice({7, {120, 0, 50, -20}}));
    // The notice counts by seat, the answer by position, and position p is seat (2 + p) % 4. The
    // bonuses 120, 0, 50, -20 therefore come out as 50, -20, 120, 0.
    ASSERT_TRUE(demo_->GetScoreInfo(three, filled));
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(three[0], PropsValue{Array<std::string>(4, 0, {
                            "道具奖励+50金币00000255|宝箱：鲜花×116711680",
                            "道具扣除-20金币00032768",
                            "道具奖励+120金币00000255|宝箱：鸡蛋×116711680|宝箱：喇叭×116711680",
                            "",
                        })});
    EXPECT_EQ(three[1], PropsValue{Array<double>(4, 0, {50, -20, 120, 0})});
    // Two rows of four, names first and prizes below. Only positions 0 and 2, whose bonuses are
    // positive, have entries; the loss and the zero leave their columns blank.
    EXPECT_EQ(three[2], PropsValue{Array<std::string>(2, 4, {
                            "张三", "", "王五", "",
                            "宝箱：鲜花×1", "", "宝箱：鸡蛋×1|宝箱：喇叭×1", "",
                        })});
    // One notice, one result.
    std::vector<PropsValue> again(3);
    ASSERT_TRUE(demo_->GetScoreInfo(again, filled));
    EXPECT_EQ(filled, 0);
}

TEST_F(PropsDemoTest, KeysAndTheStoreQueueRequestsOfEveryKind) {
    ASSERT_TRUE(Initdll(1));
    SeatEveryone();
    // The steps share one component and run in this order, so they depend on each other: the first
    // new hand queues a text and the second, straight after it, queues nothing.
    const struct {
        const char* what;
        std::function<bool()> act;
        std::vector<int32_t> types;
    } cases[] = {
        {"store clicked", [&] { return demo_->SetBankState(0); }, {1}},
        {"Esc", [&] { return demo_->SetBankState(2); }, {}},
        {"F1", [&] { return demo_->SetKeyDown(112); }, {}},
        {"F2", [&] { return demo_->SetKeyDown(113); }, {2, 1}},
        {"F3", [&] { return demo_->SetKeyDown(114); }, {2, 1}},
        {"F4", [&] { return demo_->SetKeyDown(115); }, {2, 1}},
        {"F5", [&] { return demo_->SetKeyDown(116); }, {3, 5, 0}},
        {"F6", [&] { return demo_->SetKeyDown(117); }, {4, 1}},
        {"new hand, first", [&] { return demo_->InitShowNext(true); }, {0}},
        {"new hand, again", [&] { return demo_->InitShowNext(true); }, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(k.act());
        // Drained after each step, also when nothing is expected, so that a request left over
        // shows up at the step that made it.
        const auto requests = DrainRequests();
        EXPECT_EQ(Types(requests), k.types);
        for (const auto& r : requests) {
            switch (r.Type) {
            case 0: EXPECT_FALSE(r.Text.empty()); break;
            case 1: {
                EXPECT_FALSE(r.Text.empty());
                const auto& rect = std::get<PropsArray<int32_t>>(r.Rect);
                const auto& style = std::get<PropsArray<int32_t>>(r.Style);
                EXPECT_EQ(rect.Cells.size(), 4u);
                EXPECT_EQ(style.Cells.size(), 5u);
                EXPECT_GT(style.Cells[0], 0);  // shown for a while, then hidden
                EXPECT_GT(style.Cells[1], 0);
                break;
            }
            case 2: EXPECT_EQ(std::get<std::vector<uint8_t>>(r.Packet).size(), 272u); break;
            case 3:
            // 3 is the position SeatEveryone gave 李四; his seat is 1.
            case 5: EXPECT_EQ(r.Text, "3"); break;  // the next player: 李四 on the right
            case 4: EXPECT_EQ(r.Text, "16"); break;  // a key that does nothing at the table
            }
        }
    }
}

TEST_F(PropsDemoTest, APropsRecordIsSentAndShownWhenTheServerRelaysIt) {
    ASSERT_TRUE(Initdll(1));
    SeatEveryone();
    const struct {
        int32_t key;
        const char* line;
    } cases[] = {
        {113, "张三送给李四一朵鲜花"},
        {114, "张三向李四扔了一个鸡蛋"},
        {115, "张三对李四吹响了喇叭"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.line);
        ASSERT_TRUE(demo_->SetKeyDown(k.key));
        const auto sent = DrainRequests();
        // The key itself yields the packet and the picture but no line of text. Draining here
        // means that a text found later can only come from the relayed packet.
        ASSERT_EQ(Types(sent), (std::vector<int32_t>{2, 1}));
        const auto& bytes = std::get<std::vector<uint8_t>>(sent[0].Packet);
        wire::PacketBytes packet{};
        std::copy(bytes.begin(), bytes.end(), packet.begin());
        const auto head = wire::msg::ReadClient(packet);
        EXPECT_EQ(head.Command, wire::cmd::ChatLine);
        EXPECT_EQ(head.Seat, 4);  // the user's own seat mask
        EXPECT_TRUE(wire::msg::ReadChatLine(packet).PropsRecord);
        // Plays the server's part by handing the component its own packet back. The line appears
        // at this point, so the sender sees it by the same path as the other players.
        Receive(packet);
        const auto shown = DrainRequests();
        ASSERT_EQ(Types(shown), (std::vector<int32_t>{0}));
        EXPECT_EQ(shown[0].Text, k.line);
    }
}

TEST_F(PropsDemoTest, PacketsThatAreNotItsOwnChangeNothing) {
    ASSERT_TRUE(Initdll(1));
    SeatEveryone();
    std::vector<uint8_t> body(200, 0);
    body[0] = 'P';
    body[1] = 'R';
    body[2] = 1;
    body[3] = 9;  // no such prop
    // The head is that of a known prop, and resize fills the rest with zeros, so only the names
    // are missing.
    std::vector<uint8_t> noNames{'P', 'R', 1, 1, 4, 2};
    noNames.resize(200);
    std::vector<uint8_t> badUtf8 = noNames;
    // 0xff occurs nowhere in valid UTF-8. The letter at 72 keeps that place from being blank as in
    // noNames, so the bad byte is what the case is about.
    badUtf8[8] = 0xff;
    badUtf8[72] = 'x';
    const struct {
        const char* what;
        std::vector<uint8_t> raw;
    } cases[] = {
        {"short", std::vector<uint8_t>(100, 19)},
        {"long", std::vector<uint8_t>(300, 0)},
        {"a chat line", [] { auto p = wire::msg::ChatLine(2, 0, "hello"); return std::vector<uint8_t>(p.begin(), p.end()); }()},
        {"unknown prop", [&] { auto p = wire::msg::PropsRecord(2, body); return std::vector<uint8_t>(p.begin(), p.end()); }()},
        {"no names", [&] { auto p = wire::msg::PropsRecord(2, noNames); return std::vector<uint8_t>(p.begin(), p.end()); }()},
        {"sender not UTF-8", [&] { auto p = wire::msg::PropsRecord(2, badUtf8); return std::vector<uint8_t>(p.begin(), p.end()); }()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<uint8_t> raw = k.raw;
        // An ignored packet is not a failed call: RecMsg succeeds, leaves the bytes as they were
        // and queues nothing. The score check after the loop shows that none of them was taken for
        // a notice either.
        ASSERT_TRUE(demo_->RecMsg(raw));
        EXPECT_EQ(raw, k.raw);
        EXPECT_TRUE(DrainRequests().empty());
    }
    std::vector<PropsValue> three(3);
    int32_t filled = -1;
    ASSERT_TRUE(demo_->GetScoreInfo(three, filled));
    EXPECT_EQ(filled, 0);
}

TEST_F(PropsDemoTest, EveryOtherOperationIsAnsweredAndAnUnknownOneFails) {
    ASSERT_TRUE(Initdll(2));
    EXPECT_TRUE(demo_->Ainit());
    EXPECT_TRUE(demo_->ClearUser(1));
    std::vector<PropsValue> sound{true};
    EXPECT_TRUE(demo_->RecState(1, sound));
    std::vector<PropsValue> seat{true, int32_t{2}};
    EXPECT_TRUE(demo_->RecState(2, seat));
    EXPECT_TRUE(demo_->FixBuffPos());
    EXPECT_TRUE(demo_->InitShowEnd());
    EXPECT_TRUE(demo_->InitShowNext(false));
    EXPECT_TRUE(demo_->ShowGif(1, true));
    EXPECT_TRUE(demo_->UpdataMyProp(false));
    int32_t code = 1;
    // The code goes in by reference and must come back unchanged. The component still answers
    // after InitExit, as the calls below need.
    EXPECT_TRUE(demo_->InitExit(code));
    EXPECT_EQ(code, 1);
    std::vector<PropsValue> none;
    PropsValue result;
    EXPECT_FALSE(demo_->Call("Frobnicate", none, result));
    EXPECT_EQ(ErrorOf(*demo_), "Frobnicate failed: unknown operation Frobnicate");
    // Too few places to write into.
    std::vector<PropsValue> two(2);
    EXPECT_FALSE(demo_->Call("GetBaoInfo", two, result));
    EXPECT_FALSE(demo_->Call("GetSendBuff", two, result));
    EXPECT_FALSE(demo_->Call("GetScoreInfo", two, result));
}

TEST(PropsDemoSwitches, TheTestSwitchesChangeItsAnswers) {
    // Switches are separated by commas and matched as whole words: "initdll" makes the call
    // succeed with the answer "not ready", while "initdll-error" makes the call itself fail. An
    // empty text switches nothing. The other operations go on answering in both cases.
    const struct {
        const char* failSwitch;
        bool callsOk, ready, offered, accepted;
    } cases[] = {
        {"", true, true, true, true},
        {"initdll", true, false, true, true},
        {"nochest", true, true, false, true},
        {"userinfo,nochest", true, true, false, false},
        {"initdll-error", false, false, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.failSwitch);
        // Declared before the component, so the switch is there when the library is opened, during
        // the calls and until the component has been destroyed.
        FailSwitches env(k.failSwitch);
        auto demo = OpenOrFail(TG_PROPS_DEMO_PATH);
        ASSERT_TRUE(demo);
        std::string name = "a", key = "b";
        int32_t scale = 1, parameter = 0;
        // All three start as false, so a true below must have been written by the call.
        bool ready = false, offered = false, accepted = false;
        EXPECT_EQ(demo->Initdll(name, key, 0, scale, parameter, ready), k.callsOk);
        EXPECT_EQ(ready, k.ready);
        std::vector<PropsValue> nine(9);
        ASSERT_TRUE(demo->GetBaoInfo(nine, offered));
        EXPECT_EQ(offered, k.offered);
        std::vector<PropsValue> eight{std::string("a"), std::string("a"), int32_t{1}, int32_t{0},
                                      false, int32_t{1}, std::string(), std::string()};
        ASSERT_TRUE(demo->SetUserinfo(eight, accepted));
        EXPECT_EQ(accepted, k.accepted);
    }
}

}  // namespace
}  // namespace tg
