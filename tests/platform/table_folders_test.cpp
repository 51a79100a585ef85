// Where the table keeps its files: the build's own tree by its marker, an installed copy's
// folders found from its program's folder, the user's data folder by the XDG rules (relative
// paths ignored), the user's folder made ready, and an older copy's records taken over once.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bounded.h"
#include "platform/table_folders.h"
#include "tablegame_version.h"
#include "temp_folder.h"
#include "ui/ini_file.h"

namespace tg {
namespace {

namespace fs = std::filesystem;

// The closure owns the map, so the pointers it hands out stay valid as long as the closure that
// gave them. An absent name gives nullptr and a name set to nothing gives "", the same difference
// getenv makes; the cases with an empty XDG_DATA_HOME rely on it.
EnvLookup Env(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> const char* {
        const auto found = values.find(name);
        return found == values.end() ? nullptr : found->second.c_str();
    };
}

// A file that can't be opened reads as "", the same as an empty one, so a caller that cares must
// check existence separately.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the next line runs. It replaces what was there and makes no folders: the parent has to exist
// first.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(TableFolders, TheUsersDataFolderFollowsTheXdgRules) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::string want;  // "<password home>": the user's home from the password database
    };
    // The expected paths are in normal form: in "/x//y/../data/" the double slash collapses,
    // "y/.." cancels out and the last slash goes, which leaves "/x/data". An empty or relative
    // value counts as unset and the next source is asked: first HOME with /.local/share added,
    // then the password database.
    const Case cases[] = {
        {"XDG_DATA_HOME", {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/h"}}, "/x/data"},
        {"XDG_DATA_HOME written loosely", {{"XDG_DATA_HOME", "/x//y/../data/"}}, "/x/data"},
        {"empty XDG_DATA_HOME", {{"XDG_DATA_HOME", ""}, {"HOME", "/h"}}, "/h/.local/share"},
        {"relative XDG_DATA_HOME", {{"XDG_DATA_HOME", "data"}, {"HOME", "/h"}}, "/h/.local/share"},
        {"XDG_DATA_HOME starting with ..", {{"XDG_DATA_HOME", "../etc"}, {"HOME", "/h/"}}, "/h/.local/share"},
        {"only HOME", {{"HOME", "/h"}}, "/h/.local/share"},
        {"relative HOME", {{"HOME", "h"}}, "<password home>"},
        {"nothing set", {}, "<password home>"},
    };
    // The home in the password database differs between machines, so the expected value is asked
    // for with an empty environment and just its shape is checked.
    std::string passwordHome;
    {
        const std::string found = UserDataHome(Env({}));
        passwordHome = found;
        // An account may have no usable home there. The answer is then empty, and the cases below
        // expect the same.
        if (!found.empty()) {
            EXPECT_TRUE(found.starts_with("/") && found.ends_with("/.local/share")) << found;
        }
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(UserDataHome(Env(k.env)), k.want == "<password home>" ? passwordHome : k.want);
    }
}

TEST(TableFolders, TheSettingsFolderFollowsTheXdgRulesForEitherKindOfCopy) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::string want;  // "<password home>": the password database's home + /.config
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME", {{"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/h"}}, "/x/conf"},
        {"XDG_CONFIG_HOME written loosely", {{"XDG_CONFIG_HOME", "/x//y/../conf/"}}, "/x/conf"},
        {"relative XDG_CONFIG_HOME", {{"XDG_CONFIG_HOME", "conf"}, {"HOME", "/h"}}, "/h/.config"},
        {"the data folder's variable is not it", {{"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}}, "/h/.config"},
        {"only HOME", {{"HOME", "/h"}}, "/h/.config"},
        {"nothing set", {}, "<password home>"},
    };
    const std::string passwordHome = UserConfigHome(Env({}));
    if (!passwordHome.empty()) {
        EXPECT_TRUE(passwordHome.ends_with("/.config")) << passwordHome;
    }
    test::TempFolder folder("table-folders");
    const std::string build = folder.Path() + "/build/bin";
    const std::string installed = folder.Path() + "/usr/bin";
    fs::create_directories(build);
    fs::create_directories(installed);
    // The marker's name is joined to the "/" as adjacent string literals, so the macro has to be a
    // literal. This file alone makes the first folder a build tree; the second has none.
    Write(build + "/" TG_TREE_MARKER, "a build\n");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string want = k.want == "<password home>" ? passwordHome : k.want;
        EXPECT_EQ(UserConfigHome(Env(k.env)), want);
        // Unlike the other folders, the settings folder doesn't depend on the kind of copy, so
        // both must give the same answer. Without a home it stays empty and doesn't become
        // "/tablegame".
        for (const std::string& dir : {build, installed}) {
            EXPECT_EQ(PlanTableFolders(dir, Env(k.env)).Folders.Config, want.empty() ? "" : want + "/tablegame");
        }
    }
    // Made private when missing; refused when a file stands in its place.
    FolderPlan plan = PlanTableFolders(build, Env({{"XDG_CONFIG_HOME", folder.Path() + "/conf/deep"}}));
    // Neither conf nor deep exists yet, so the parents have to be made along with the last folder.
    PrepareConfigFolder(plan);
    ASSERT_EQ(plan.Folders.Config, folder.Path() + "/conf/deep/tablegame");
    struct stat st {};
    ASSERT_EQ(::stat(plan.Folders.Config.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits from st_mode and leaves the permissions: 0700 is full
    // access for the owner and none for others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::create_directories(folder.Path() + "/blocked");
    // A plain file under the very name the folder needs. Planning still works from the
    // environment; it is the preparing step that finds the file, empties the path and adds the
    // note.
    Write(folder.Path() + "/blocked/tablegame", "x");
    FolderPlan blocked = PlanTableFolders(installed, Env({{"XDG_CONFIG_HOME", folder.Path() + "/blocked"}}));
    PrepareConfigFolder(blocked);
    EXPECT_EQ(blocked.Folders.Config, "");
    EXPECT_NE(blocked.Notes.back().find("the settings are not kept"), std::string::npos) << blocked.Notes.back();
}

TEST(TableFolders, ABuildTreeByItsMarkerAnInstalledCopyWithout) {
    test::TempFolder folder("table-folders");
    ASSERT_FALSE(folder.Path().empty());
    const std::string build = folder.Path() + "/build/bin";
    const std::string installed = folder.Path() + "/usr/bin";
    fs::create_directories(build);
    fs::create_directories(installed);
    Write(build + "/" TG_TREE_MARKER, "a build\n");
    // A folder, or a link to nowhere, is no marker.
    fs::create_directories(folder.Path() + "/other/bin/" TG_TREE_MARKER);
    fs::create_directories(folder.Path() + "/link/bin");
    // The link itself exists but its target doesn't, so a test that follows links finds nothing
    // there.
    fs::create_symlink(folder.Path() + "/nowhere", folder.Path() + "/link/bin/" TG_TREE_MARKER);
    const EnvLookup env = Env({{"XDG_DATA_HOME", "/home/u/data"}});

    const FolderPlan own = PlanTableFolders(build, env);
    EXPECT_TRUE(own.OwnTree);
    EXPECT_EQ(own.SoundModule, build + "/tablegame-sound.so");

    for (const std::string& dir : {installed, folder.Path() + "/other/bin", folder.Path() + "/link/bin"}) {
        SCOPED_TRACE(dir);
        // The program's folder is given with a slash at its end here and without one above; the
        // resulting paths must not show the difference.
        const FolderPlan plan = PlanTableFolders(dir + "/", env);
        EXPECT_FALSE(plan.OwnTree);
        // lexically_normal works on the text alone, so these folders needn't exist. A step such as
        // "bin/.." is cancelled out, which is also why no ".." may be left in the planned path.
        const std::string data = fs::path(dir + "/" TG_BIN_TO_DATA).lexically_normal().string();
        const std::string lib = fs::path(dir + "/" TG_BIN_TO_LIB).lexically_normal().string();
        // The sounds folder carries a slash at its end, while the plugin tree below is compared
        // without one.
        EXPECT_EQ(plan.Folders.Sounds, data + "/");
        EXPECT_EQ(plan.Folders.RulesPage, data + "/rules.html");
        EXPECT_EQ(plan.Folders.ShippedPhrases, data + "/chat.txt");
        EXPECT_EQ(plan.Folders.PluginTree, lib);
        EXPECT_EQ(plan.SoundModule, lib + "/tablegame-sound.so");
        EXPECT_EQ(plan.Folders.User, "/home/u/data/tablegame");
        EXPECT_EQ(plan.Folders.Sounds.find(".."), std::string::npos);
    }
    // Without any home the installed copy keeps no records, and says so.
    FolderPlan homeless = PlanTableFolders(installed, Env({{"XDG_DATA_HOME", "rel"}, {"HOME", "rel"}}));
    // Both variables are relative and so ignored, which leaves the password database. The empty
    // folder and its note can be expected just where that has no home either.
    if (UserDataHome(Env({})).empty()) {
        EXPECT_EQ(homeless.Folders.User, "");
        ASSERT_FALSE(homeless.Notes.empty());
        EXPECT_NE(homeless.Notes[0].find("no records are kept"), std::string::npos);
    }
}

TEST(TableFolders, TheUsersFolderIsMadePrivateOrRefused) {
    test::TempFolder folder("table-folders");
    ASSERT_FALSE(folder.Path().empty());
    const std::string program = folder.Path() + "/usr/bin";
    fs::create_directories(program);
    struct Case {
        const char* name;
        std::function<void(const std::string& data)> make;  // what stands at the data folder
        bool usable;
    };
    const Case cases[] = {
        {"nothing there yet", [](const std::string&) {}, true},
        {"the folder there already", [](const std::string& d) { fs::create_directories(d + "/tablegame"); }, true},
        {"a file in its place",
         [](const std::string& d) {
             fs::create_directories(d);
             Write(d + "/tablegame", "x");
         },
         false},
        {"a file on the way",
         [](const std::string& d) {
             // Only the parent is made, so the data folder's own name is taken by a file and
             // nothing can be created beneath it.
             fs::create_directories(fs::path(d).parent_path());
             Write(d, "x");
         },
         false},
        {"a link to nowhere in its place",
         [](const std::string& d) {
             fs::create_directories(d);
             // Following this link finds nothing, yet mkdir fails because the name is taken. Code
             // that asks only whether the target exists would take the place for free.
             fs::create_symlink(d + "/missing", d + "/tablegame");
         },
         false},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Every case gets a home of its own (home1, home2 and so on), so nothing made by one is
        // found by the next. The count also marks the first case for the check further down.
        const std::string data = folder.Path() + "/home" + std::to_string(++n) + "/deep/data";
        k.make(data);
        FolderPlan plan = PlanTableFolders(program, Env({{"XDG_DATA_HOME", data}}));
        PrepareUserFolder(plan, program);
        if (!k.usable) {
            // A refusal empties the path, so an empty User is how a plan says that there is
            // nowhere to write.
            EXPECT_EQ(plan.Folders.User, "");
            EXPECT_NE(plan.Notes.back().find("no records are kept"), std::string::npos) << plan.Notes.back();
            continue;
        }
        ASSERT_EQ(plan.Folders.User, data + "/tablegame");
        struct stat st {};
        ASSERT_EQ(::stat(plan.Folders.User.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // In the first case nothing stood below the temporary folder, so tablegame, data, deep and
        // home1 were all made by the call. In the second the test made them itself, with whatever
        // modes the umask gave.
        if (n == 1) {
            // Each folder it made is the user's alone.
            for (fs::path p = plan.Folders.User; p != folder.Path(); p = p.parent_path()) {
                ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
                EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
            }
        }
    }
}

TEST(TableFolders, AnOlderCopysRecordsAreTakenOverOnce) {
    test::TempFolder folder("table-folders");
    ASSERT_FALSE(folder.Path().empty());
    const std::string program = folder.Path() + "/usr/bin";
    const std::string older = program + "/info.kx";
    const std::string data = folder.Path() + "/data";
    const std::string own = data + "/tablegame/info.kx";
    fs::create_directories(program);
    const std::string records = "[juNum:1]\nname( 0 )=old\n";
    struct Case {
        const char* name;
        std::function<void()> make;  // the older copy's file, and the user's
        std::string want;            // the user's file afterwards ("" none)
        bool said;                   // a note says it was taken over
    };
    const Case cases[] = {
        {"older records, none of the user's", [&] { Write(older, records); }, records, true},
        {"the user's own stay as they are",
         [&] {
             Write(older, records);
             fs::create_directories(data + "/tablegame");
             Write(own, "[juNum:1]\nname( 0 )=mine\n");
         },
         "[juNum:1]\nname( 0 )=mine\n", false},
        {"no older records", [] {}, "", false},
        {"a FIFO in the older place",
         [&] { ASSERT_EQ(::mkfifo(older.c_str(), 0600), 0); }, "", false},
        {"a link in the older place",
         [&] {
             // The target holds good records, so the link itself is the one reason to leave them.
             Write(folder.Path() + "/elsewhere", records);
             fs::create_symlink(folder.Path() + "/elsewhere", older);
         },
         "", false},
        {"a folder in the older place", [&] { fs::create_directory(older); }, "", false},
        {"too large",
         [&] {
             // One byte over the limit, the smallest size that must be refused.
             std::ofstream(older, std::ios::binary) << std::string(classIniFile::kFileLimit + 1, 'x');
         },
         "", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The cases share these paths, so both are cleared first. remove_all deletes a link itself
        // and not what it points to, and it takes a FIFO or a folder as well.
        fs::remove_all(older);
        fs::remove_all(data);
        k.make();
        FolderPlan plan = PlanTableFolders(program, Env({{"XDG_DATA_HOME", data}}));
        test::RunBounded(k.name, [&] { PrepareUserFolder(plan, program); });
        // Older records that can't be used don't cost the user the folder: it is ready in every
        // case.
        ASSERT_EQ(plan.Folders.User, data + "/tablegame");
        // symlink_status doesn't follow links, so even a dangling link left at this place would
        // count as a file.
        EXPECT_EQ(fs::exists(fs::symlink_status(own)), !k.want.empty());
        if (!k.want.empty()) {
            EXPECT_EQ(Read(own), k.want);
        }
        // No half-written copy may be left beside the records, whether they were taken over or
        // not.
        EXPECT_FALSE(fs::exists(own + ".tmp"));
        bool said = false;
        for (const std::string& note : plan.Notes) said = said || note.find("took over the records") != std::string::npos;
        EXPECT_EQ(said, k.said);
        if (k.said) {
            struct stat st {};
            ASSERT_EQ(::stat(own.c_str(), &st), 0);
            // The new file is readable and writable by its owner alone, whatever mode the older
            // one had.
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            // Once: the next start finds the user's own and leaves the older ones alone.
            Write(own, "[juNum:1]\nname( 0 )=played on\n");
            FolderPlan again = PlanTableFolders(program, Env({{"XDG_DATA_HOME", data}}));
            PrepareUserFolder(again, program);
            EXPECT_EQ(Read(own), "[juNum:1]\nname( 0 )=played on\n");
        }
        // Taking over copies and doesn't move: where the user ends up with records, the older file
        // must still be there.
        EXPECT_TRUE(fs::exists(fs::symlink_status(older)) || k.want.empty());
    }
}

}  // namespace
}  // namespace tg
