/*
 * Turns the program's folder and the environment into the table's paths, in two stages.
 * PlanTableFolders computes the paths and looks for the marker file, changing nothing on disk.
 * PrepareUserFolder and PrepareConfigFolder then take that plan, make the folders, and empty the
 * matching path when a folder cannot be used. They read what the plan holds, so it has to be
 * filled first. An empty User or Config path is how a caller learns that there is nowhere to
 * write, and a failed step leaves its reason in Notes.
 */
#include "platform/table_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tablegame_version.h"
#include "ui/ini_file.h"

namespace tg {

namespace {

namespace fs = std::filesystem;

bool Absolute(const char* path) { return path && path[0] == '/'; }

// Works on the text alone, without following links: "/a/bin/../lib/" becomes "/a/lib". The size
// test keeps the root "/" from being stripped to nothing.
std::string Normal(const std::string& path) {
    std::string out = fs::path(path).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// stat follows links, so a link to a regular file counts too; a path that cannot be looked at
// reads as not there.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Makes every missing folder of path (absolute) with mode 0700, as the XDG rules ask of a
// data folder that is not there; false with the reason when the last is no folder afterwards.
bool MakeFolders(const std::string& path, std::string& why) {
    // Each pass cuts the path at the next slash: "/a/b" gives "/a", then "/a/b". Starting at 1
    // skips the leading slash, so the root itself is never passed to mkdir.
    std::string at;
    std::size_t from = 1;
    while (from <= path.size()) {
        std::size_t slash = path.find('/', from);
        if (slash == std::string::npos) slash = path.size();
        at = path.substr(0, slash);
        from = slash + 1;
        // A doubled slash, as in "/a//b", yields "/a/" here, which names a folder already dealt
        // with.
        if (at.empty() || at.back() == '/') continue;
        // EEXIST also comes back when a plain file has the name. In the middle of the path the
        // next mkdir then fails; at the end the S_ISDIR test below catches it.
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) {
            why = "cannot make " + at + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        why = path + " cannot be looked at: " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = path + " is not a folder";
        return false;
    }
    // The folder may have been there before, so success above does not show whose it is; the
    // effective user has to own it.
    if (st.st_uid != ::geteuid()) {
        why = path + " belongs to another user";
        return false;
    }
    return true;
}

// Copies the records file from (a regular file of at most the reader's limit) to to, which must
// not be there: through a new file beside it, linked into place, so that nothing that appeared
// meanwhile is overwritten and a copy cut short is never taken for records.
bool CopyRecords(const std::string& from, const std::string& to, std::string& why) {
    // O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps the open from
    // waiting on a pipe that has no writer. The type and size are then read from the open
    // descriptor, so they belong to the very file being copied.
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<unsigned long long>(st.st_size) > classIniFile::kFileLimit) {
        ::close(in);
        why = "not a regular file of at most " + std::to_string(classIniFile::kFileLimit) + " bytes";
        return false;
    }
    const std::string part = to + ".tmp";
    ::unlink(part.c_str());
    // The unlink above clears what an interrupted copy left behind. O_EXCL then makes the open
    // fail if the name has appeared again, rather than writing into a file made by someone else.
    const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        why = "cannot make " + part + ": " + std::strerror(errno);
        ::close(in);
        return false;
    }
    bool whole = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            whole = false;
            break;
        }
        // write may take fewer bytes than it was given, so the loop carries on from put until the
        // whole block is out.
        for (ssize_t put = 0; put < got;) {
            const ssize_t wrote = ::write(out, buffer + put, static_cast<std::size_t>(got - put));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                whole = false;
                break;
            }
            put += wrote;
        }
        if (!whole) break;
    }
    ::close(in);
    // The data is flushed before the final name exists. Errors of fsync and close count as well,
    // because a delayed write error may show up only there.
    if (::fsync(out) != 0) whole = false;
    if (::close(out) != 0) whole = false;
    if (!whole) {
        why = "cannot copy it whole";
        ::unlink(part.c_str());
        return false;
    }
    // link fails when the target name exists, where rename would replace it. Once it succeeds both
    // names mean the same file, so removing the .tmp name leaves the records in place.
    const bool placed = ::link(part.c_str(), to.c_str()) == 0;
    if (!placed) why = to + ": " + std::strerror(errno);
    ::unlink(part.c_str());
    return placed;
}

}  // namespace

namespace {
// $variable when absolute, else the home folder (HOME, else the password database's) + under.
std::string XdgHome(const EnvLookup& env, const char* variable, const char* under) {
    if (const char* set = env(variable); Absolute(set)) return Normal(set);
    if (const char* home = env("HOME"); Absolute(home)) return Normal(std::string(home) + under);
    // getpwuid_r puts its strings in this buffer and pw_dir points into it, so the buffer has to
    // live until the path has been built.
    std::string buffer(16384, '\0');
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        Absolute(found->pw_dir))
        return Normal(std::string(found->pw_dir) + under);
    return {};
}
}  // namespace

std::string UserDataHome(const EnvLookup& env) { return XdgHome(env, "XDG_DATA_HOME", "/.local/share"); }

std::string UserConfigHome(const EnvLookup& env) { return XdgHome(env, "XDG_CONFIG_HOME", "/.config"); }

FolderPlan PlanTableFolders(const std::string& programDir, const EnvLookup& env) {
    FolderPlan plan;
    const std::string dir = Normal(programDir);
    plan.OwnTree = IsRegularFile(dir + "/" TG_TREE_MARKER);
    // The settings, for either kind of copy, in the user's configuration folder.
    const auto planConfig = [&] {
        if (const std::string config = UserConfigHome(env); config.empty())
            plan.Notes.push_back("no configuration folder (XDG_CONFIG_HOME and HOME unset or not absolute "
                                 "paths): the settings are not kept");
        else
            plan.Folders.Config = config + "/tablegame";
    };
    if (plan.OwnTree) {
        // Host::Folders() describes the own tree; it is repeated here for the log.
        plan.SoundModule = dir + "/tablegame-sound.so";
        plan.Notes.push_back("a build tree (" + dir + "/" TG_TREE_MARKER "): its files in " +
                             Normal(dir + "/..") + ", the records and own phrases in " + dir);
        planConfig();
        return plan;
    }
    const std::string data = Normal(dir + "/" TG_BIN_TO_DATA);
    const std::string lib = Normal(dir + "/" TG_BIN_TO_LIB);
    // The closing slash is part of the value, since readers append the sound folder's name
    // directly.
    plan.Folders.Sounds = data + "/";
    plan.Folders.RulesPage = data + "/rules.html";
    plan.Folders.ShippedPhrases = data + "/chat.txt";
    plan.Folders.PluginTree = lib;
    plan.SoundModule = lib + "/tablegame-sound.so";
    const std::string home = UserDataHome(env);
    if (home.empty())
        plan.Notes.push_back("no home folder (XDG_DATA_HOME and HOME unset or not absolute paths): "
                             "no records are kept");
    else
        plan.Folders.User = home + "/tablegame";
    plan.Notes.push_back("the table's files in " + data + " and " + lib +
                         (plan.Folders.User.empty() ? std::string() : ", the records and own phrases in " + plan.Folders.User));
    planConfig();
    return plan;
}

void PrepareConfigFolder(FolderPlan& plan) {
    if (plan.Folders.Config.empty()) return;
    std::string why;
    if (!MakeFolders(plan.Folders.Config, why)) {
        plan.Notes.push_back("no folder for the settings (" + why + "): the settings are not kept");
        plan.Folders.Config.clear();
    }
}

void PrepareUserFolder(FolderPlan& plan, const std::string& programDir) {
    if (plan.OwnTree || plan.Folders.User.empty()) return;
    std::string why;
    if (!MakeFolders(plan.Folders.User, why)) {
        plan.Notes.push_back("no folder for the records and own phrases (" + why + "): no records are kept");
        plan.Folders.User.clear();
        return;
    }
    const std::string older = Normal(programDir) + "/info.kx";
    const std::string own = plan.Folders.User + "/info.kx";
    struct stat st {};
    // lstat makes even a dangling link count as present. Only ENOENT lets the copy go on; with any
    // other error it is unknown whether records exist, so nothing is touched.
    if (::lstat(own.c_str(), &st) == 0 || errno != ENOENT) return;  // the user's own is there
    if (::lstat(older.c_str(), &st) != 0) return;  // no older records
    if (CopyRecords(older, own, why))
        plan.Notes.push_back("took over the records of an older copy: " + older + " copied to " + own);
    else
        plan.Notes.push_back("the records of an older copy (" + older + ") are not taken over: " + why);
}

}  // namespace tg
