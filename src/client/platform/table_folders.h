#pragma once
// Where the table finds its own files and keeps the user's, decided once at start-up from the
// program's own folder (links resolved) by one rule:
//
// - A build writes the marker file "tablegame-tree" beside its programs (CMakeLists.txt). A
//   program with the marker beside it keeps to its own folder tree, as it always has: the
//   sounds and the rules page in <tree>/common, the props component in <tree>/plugin/tools,
//   the sound module beside the program, the records file and the phrases in the program's
//   folder.
// - Without the marker the program is an installed copy: its read-only files are in the share
//   folder (<prefix>/share/tablegame), its private libraries in <prefix>/lib/<multiarch>/
//   tablegame (the sound module, and the props component's tree), both found from the
//   program's folder as the build was configured (tablegame_version.h), so a copy unpacked
//   under any root finds its own files; the user's records file and phrases are kept in the
//   user's data folder, $XDG_DATA_HOME/tablegame (default ~/.local/share/tablegame).
//
// Either way the settings that stay (table.ini) are kept in the user's configuration folder,
// $XDG_CONFIG_HOME/tablegame (default ~/.config/tablegame), beside the lobby's files there.

#include <functional>
#include <string>
#include <vector>

#include "ports/ports.h"

namespace tg {

// Looks up an environment variable: null when it is not set. getenv, or a table in tests.
using EnvLookup = std::function<const char*(const char*)>;

struct FolderPlan {
    bool OwnTree = false;  // the marker is beside the program
    TableFolders Folders;
    std::string SoundModule;  // the sound module's file
    // What the table says on stderr about its folders, one line each.
    std::vector<std::string> Notes;
};

// The user's data folder by the XDG rules: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share when HOME is absolute, else the password database's home of the user when
// that is absolute; empty when there is none. A relative path in either variable is ignored, as
// the rules say.
std::string UserDataHome(const EnvLookup& env);

// The user's configuration folder by the same rules: $XDG_CONFIG_HOME when absolute, else
// $HOME/.config, else the password database's home + /.config; empty when there is none.
std::string UserConfigHome(const EnvLookup& env);

// The plan for a program in programDir (absolute). Nothing is made or written.
FolderPlan PlanTableFolders(const std::string& programDir, const EnvLookup& env);

// An installed copy's user folder made ready: <data home>/tablegame made when missing (each new
// folder mode 0700); a folder that is not there afterwards, is not a folder or is not the user's
// leaves the table without one (Folders.User empty, a note says why). Then the records file of an
// older copy that kept it in the program's folder (programDir/info.kx) is copied in once, when the
// user's folder has none yet: a regular file of at most classIniFile::kFileLimit, never
// overwriting what is there. A plan for a build tree is left as it is.
void PrepareUserFolder(FolderPlan& plan, const std::string& programDir);

// The configuration folder made ready, for a build tree as for an installed copy: made when
// missing (mode 0700); one that is not there afterwards, is no folder or is not the user's
// leaves the table without it (Folders.Config empty, a note says why).
void PrepareConfigFolder(FolderPlan& plan);

}  // namespace tg
