#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "bounded.h"
#include "temp_folder.h"
#include "ui/ini_file.h"
#include "wire/cp936.h"

namespace tg {
namespace {

TEST(IniLookup, TrickyFiles) {
    struct Case {
        const char* name;
        std::string content;
        const char* section;
        const char* key;
        // nullopt means the section or key was not found; an empty string means the key is there
        // with nothing after the equals sign.
        std::optional<std::string> value;
    };
    const std::string longValue(1500, 'x');
    // The nul case gives its length, 10, because a string built from the literal alone would stop
    // at the zero byte.
    const Case cases[] = {
        {"plain", "[a]\r\nk=v\r\n", "a", "k", "v"},
        {"blanks trimmed", "[a]\n  k  =   v w  \n", "a", "k", "v w"},
        {"case-insensitive", "[Juan:1]\nNAME( 0 )=x\n", "juan:1", "name( 0 )", "x"},
        {"first section wins", "[a]\nk=1\n[a]\nk=2\n", "a", "k", "1"},
        {"first key wins", "[a]\nk=1\nk=2\n", "a", "k", "1"},
        {"key in another section", "[a]\nx=1\n[b]\nk=2\n", "a", "k", std::nullopt},
        {"no section", "k=1\n", "a", "k", std::nullopt},
        {"quotes dropped", "[a]\nk=\"q v\"\n", "a", "k", "q v"},
        {"equals in value", "[a]\nk=a=b\n", "a", "k", "a=b"},
        {"empty value", "[a]\nk=\n", "a", "k", ""},
        {"nul removed", std::string("[a]\nk=a\0b\n", 10), "a", "k", "ab"},
        {"long value cut", "[a]\nk=" + longValue + "\n", "a", "k", std::string(1023, 'x')},
        {"unterminated header", "[a\nk=1\n", "a", "k", std::nullopt},
        {"last line without newline", "[a]\nk=end", "a", "k", "end"},
        {"blank section name", "[ ]\nk=1\n", "", "k", "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classIniFile::Lookup(c.content, c.section, c.key), c.value) << c.name;
}

TEST(IniLookup, LongWideValuesAreNotCutInsideACharacter) {
    std::string wide;
    // Each round adds one two-byte character, 1200 bytes in all. A plain cut at 1023 would keep
    // 511 characters and half of the next, so the value must stop at 1022.
    for (int i = 0; i < 600; ++i) wide += "\xD6\xD0";
    const auto v = classIniFile::Lookup("[a]\nk=" + wide, "a", "k");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->size(), 1022u);
}

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.Path().empty());
        // The folder ends in a slash and the name starts with a backslash, yet the joined path
        // must have a single separator, folder/info.kx.
        ini.SetFile(folder.Path() + "/", "\\info.kx");
    }
    std::string Raw() {
        // Binary mode keeps CR LF as stored; a missing file gives an empty string.
        std::ifstream in(ini.INIFileName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    test::TempFolder folder{"tg-ini"};
    classIniFile ini;
};

TEST_F(IniFileTest, MissingFileReadsEmpty) {
    EXPECT_EQ(ini.INIFileName, folder.Path() + "/info.kx");
    EXPECT_EQ(ini.GetIniKey("a", "k"), "");
    EXPECT_FALSE(ini.DelIniKey("a", "k"));
}

TEST_F(IniFileTest, WritesCreateReplaceAndDelete) {
    ASSERT_TRUE(ini.WriteIniKey("juNum:1", "name( 0 )", "张三"));
    ASSERT_TRUE(ini.WriteIniKey("juNum:1", "count( 0 )", "3"));
    ASSERT_TRUE(ini.WriteIniKey("juNum:2", "name( 0 )", "李四"));
    // These names differ from the stored ones only in case. The raw line checked below still
    // starts with name( 0 ), so a replacement keeps the spelling already in the file.
    ASSERT_TRUE(ini.WriteIniKey("JUNUM:1", "NAME( 0 )", "王五"));  // replaces in place
    EXPECT_EQ(ini.GetIniKey("juNum:1", "name( 0 )"), "王五");
    EXPECT_EQ(ini.GetIniKey("juNum:2", "name( 0 )"), "李四");
    // Text is stored in code page 936, lines end in CR LF.
    EXPECT_NE(Raw().find("name( 0 )=" + wire::Utf8ToCp936("王五") + "\r\n"), std::string::npos);
    EXPECT_TRUE(ini.DelIniKey("juNum:1", "count( 0 )"));
    EXPECT_EQ(ini.GetIniKey("juNum:1", "count( 0 )"), "");
    EXPECT_TRUE(ini.DelIniSec("juNum:1"));
    EXPECT_EQ(ini.GetIniKey("juNum:1", "name( 0 )"), "");
    EXPECT_EQ(ini.GetIniKey("juNum:2", "name( 0 )"), "李四");
    // The whole file is compared, so the header of the deleted section must be gone too, not just
    // its keys.
    EXPECT_EQ(Raw(), "[juNum:2]\r\nname( 0 )=" + wire::Utf8ToCp936("李四") + "\r\n");
}

TEST_F(IniFileTest, ValuesStayOnOneLine) {
    // CR and LF each become one space, hence the double spaces read back. Stored as they are, they
    // would open a section b in the file.
    ASSERT_TRUE(ini.WriteIniKey("a", "k", "one\r\n[b]\r\nx=2"));
    EXPECT_EQ(ini.GetIniKey("b", "x"), "");
    EXPECT_EQ(ini.GetIniKey("a", "k"), "one  [b]  x=2");
}

// A hand's section is written at once; the file must come out as the writes of its values one
// by one would leave it, whatever the file held before.
TEST_F(IniFileTest, ASectionAtOnceIsTheSameAsItsValuesOneByOne) {
    const std::string cp = wire::Utf8ToCp936("王五");
    const std::vector<classIniFile::Entry> entries = {
        {"name( 0 )", "张三"}, {"count( 0 )", "2"}, {"NAME( 0 )", "李四"}, {"line", "a\r\nb"},
        {" pad ", "1"},  {"PAD", "2"}};  // the second finds the first by the key it reads back as
    // The empty start has to stay first: no file is created for it, so files left under the two
    // names by an earlier start would be picked up instead.
    const std::string before[] = {
        "",                                                              // no file yet
        "[juNum:1]\r\nname( 0 )=x\r\n",                                  // the section exists
        "[juNum:1]\r\nk=1\r\n\r\n\r\n[juNum:2]\r\nname( 0 )=" + cp + "\r\n",  // blank lines, then another
        "[other]\r\nk=1\r\n",                                            // only other sections
        "[JUNUM:1]\r\nCOUNT( 0 )=9\r\n;note\r\n",                          // keys in another case
    };
    for (const std::string& start : before) {
        const auto write = [&](const std::string& name) {
            ini.INIFileName = folder.Path() + "/" + name;
            // The temporary stream closes at the end of this statement, so the text is in the file
            // before the first write. Opening it also truncates what an earlier start left.
            if (!start.empty()) std::ofstream(ini.INIFileName, std::ios::binary) << start;
        };
        write("one-by-one.kx");
        for (const auto& [k, v] : entries) ASSERT_TRUE(ini.WriteIniKey("juNum:1", k, v));
        const std::string expected = Raw();
        write("at-once.kx");
        ASSERT_TRUE(ini.WriteIniKeys("juNum:1", entries));
        EXPECT_EQ(Raw(), expected) << "starting from: " << start;
    }
}

// A hand is loaded from one reading of the file, its keys found through an index; each value
// must be what a reader that scans the lines for it gives.
TEST_F(IniFileTest, ASectionReadOnceGivesWhatEachValueReadAloneGives) {
    // In the second file [A] and [a] name the same section and the first one wins, so k is 1 and
    // x, found only in the later one, reads empty.
    const std::string files[] = {
        "[a]\r\nk=v\r\nK2 = w \r\n",
        "[A]\nk=1\nk=2\n[a]\nk=3\nx=\"q v\"\n",
        "x=0\n[b]\nk=1\n[a]\n\n;c\nk=" + std::string(1500, 'y') + "\n[c]\nk=9",
        "[a\nk=1\n",
        "",
    };
    for (const std::string& content : files) {
        std::ofstream(ini.INIFileName, std::ios::binary | std::ios::trunc) << content;
        for (const char* section : {"a", "b", "missing"}) {
            const classIniFile::SectionValues once = ini.ReadSection(section);
            for (const char* key : {"k", "K", "K2", "k2", "x", "none", " k"})
                EXPECT_EQ(once.Get(key), classIniFile::Lookup(content, section, key).value_or(""))
                    << content << " [" << section << "] " << key;
        }
    }
    std::filesystem::remove(ini.INIFileName);
    EXPECT_EQ(ini.ReadSection("a").Get("k"), "");  // no file
}

TEST_F(IniFileTest, AnUnwritableFileChangesNothing) {
    // The folder in this path does not exist, so the file cannot be opened; the write has to
    // report that and leave no file behind.
    ini.INIFileName = folder.Path() + "/missing-dir/f.ini";
    EXPECT_FALSE(ini.WriteIniKey("a", "k", "v"));
    EXPECT_FALSE(std::filesystem::exists(ini.INIFileName));
}

// Anybody who can write the program's folder can put anything there under the file's name.
// Whatever it is, every call returns at once, reads as a missing file, leaves the thing as it
// was, and stderr names the file once.
TEST_F(IniFileTest, WhatIsNotAWholeRegularFileReadsAsMissingAndIsNeverWritten) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "a FIFO, not a regular file"},
        {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
         "a character device, not a regular file"},
        {"a link to a FIFO", [this](const std::string& p) {
             const std::string fifo = folder.Path() + "/elsewhere";
             ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
             fs::create_symlink(fifo, p);
         }, "a FIFO, not a regular file"},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }, "a folder, not a regular file"},
        {"a file past the limit", [](const std::string& p) {
             std::ofstream(p, std::ios::binary) << "[a]\r\nk=v\r\n" << std::string(classIniFile::kFileLimit, ';');
         }, "larger than 8 MiB"},
    };
    const auto state = [](const std::string& p) {
        std::error_code ec;
        const fs::file_status s = fs::symlink_status(p, ec);
        return std::to_string(static_cast<int>(s.type())) + " " +
               (fs::is_symlink(s) ? fs::read_symlink(p, ec).string() : std::to_string(fs::file_size(p, ec)));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ini.INIFileName = folder.Path() + "/" + std::to_string(&c - cases) + ".kx";
        c.make(ini.INIFileName);
        const std::string before = state(ini.INIFileName);
        ::testing::internal::CaptureStderr();
        test::RunBounded(c.name, [&] {
            EXPECT_EQ(ini.GetIniKey("a", "k"), "");
            EXPECT_EQ(ini.ReadSection("a").Get("k"), "");
            EXPECT_FALSE(ini.WriteIniKey("a", "k", "w"));
            EXPECT_FALSE(ini.WriteIniKeys("b", {{"k", "w"}, {"x", "y"}}));
            EXPECT_FALSE(ini.DelIniKey("a", "k"));
            EXPECT_FALSE(ini.DelIniSec("a"));
        });
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(state(ini.INIFileName), before);
        EXPECT_FALSE(fs::exists(fs::symlink_status(ini.INIFileName + ".tmp")));
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("TableGame: " + ini.INIFileName + " is refused (" + c.reason + ")"), std::string::npos)
            << said;
    }
}

// A file of the largest size read is read; a write that would take it past that is refused.
TEST_F(IniFileTest, AFileAtTheLimitIsReadButNotGrownPastIt) {
    const std::string head = "[a]\r\n", tail = "\r\nk=end\r\n";
    const std::string content = head + std::string(classIniFile::kFileLimit - head.size() - tail.size(), ';') + tail;
    std::ofstream(ini.INIFileName, std::ios::binary) << content;
    EXPECT_EQ(ini.GetIniKey("a", "k"), "end");
    EXPECT_TRUE(ini.WriteIniKey("a", "k", "new"));  // the same size
    EXPECT_FALSE(ini.WriteIniKey("a", "k2", "v"));
    EXPECT_EQ(ini.GetIniKey("a", "k"), "new");
    EXPECT_EQ(std::filesystem::file_size(ini.INIFileName), classIniFile::kFileLimit);
}

// A section read whole is indexed by its keys; one of more keys than any real section has
// reads as empty rather than growing the index with the file.
TEST_F(IniFileTest, ASectionOfMoreKeysThanTheLimitReadsAsEmpty) {
    for (const std::size_t keys : {classIniFile::kSectionKeyLimit, classIniFile::kSectionKeyLimit + 1}) {
        SCOPED_TRACE(keys);
        std::string content = "[a]\r\n";
        for (std::size_t k = 1; k <= keys; ++k) content += "k" + std::to_string(k) + "=" + std::to_string(k) + "\r\n";
        content += "[b]\r\nx=1\r\n";
        std::ofstream(ini.INIFileName, std::ios::binary | std::ios::trunc) << content;
        const bool fits = keys <= classIniFile::kSectionKeyLimit;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ini.ReadSection("a").Get("k1"), fits ? "1" : "");
        EXPECT_EQ(ini.ReadSection("a").Get("k" + std::to_string(keys)), fits ? std::to_string(keys) : "");
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(ini.ReadSection("b").Get("x"), "1");
        EXPECT_EQ(said.empty(), fits) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), fits ? 0 : 1) << said;
    }
}

// The file a write makes beside the records before renaming it into place is made afresh:
// whatever stands under its name is never opened, so a FIFO there cannot hold the write up
// and a link there cannot make it write into another file.
TEST_F(IniFileTest, WhatStandsWhereTheNewFileIsMadeIsNeverWrittenThrough) {
    const std::string victim = folder.Path() + "/victim";
    std::ofstream(victim) << "keep";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"a link to another file", [&](const std::string& p) { std::filesystem::create_symlink(victim, p); }},
        {"a file left by a crash", [](const std::string& p) { std::ofstream(p) << "half a fi"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ini.INIFileName = folder.Path() + "/" + std::to_string(&c - cases) + ".kx";
        c.make(ini.INIFileName + ".tmp");
        test::RunBounded(c.name, [&] { EXPECT_TRUE(ini.WriteIniKey("a", "k", "v")); });
        EXPECT_EQ(ini.GetIniKey("a", "k"), "v");
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(ini.INIFileName)));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(ini.INIFileName + ".tmp")));
    }
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

}  // namespace
}  // namespace tg
