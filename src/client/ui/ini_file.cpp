#include "ui/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "ui/file_kind.h"
#include "wire/cp936.h"

namespace tg {

namespace {

// The result is a view into the caller's text and must not outlive it.
std::string_view TrimBlanks(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Folds only A to Z, independent of the locale; bytes from 0x80 up pass through unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Must fold exactly as SameName compares, or indexed lookups and FindKey would disagree.
std::string Folded(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = Lower(c);
    return out;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// The section a header line opens, if it is one.
std::optional<std::string_view> SectionOf(std::string_view line) {
    line = TrimBlanks(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // Text after the bracket is ignored: "[ Sound ] x" opens section "Sound". "[]" opens a section
    // with an empty name, which differs from no header at all.
    return TrimBlanks(line.substr(1, close - 1));
}

// The key of a key=value line, if it is one.
std::optional<std::string_view> KeyOf(std::string_view line) {
    // The first equals sign splits the line, so "a=b=c" has key "a" and value "b=c".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return TrimBlanks(line.substr(0, eq));
}

// Expects a line that KeyOf accepted. Blanks are trimmed before the quotes come off, so blanks
// inside quotes are kept; a lone quote character stays because stripping needs two.
std::string ValueOf(std::string_view line) {
    std::string_view v = TrimBlanks(line.substr(line.find('=') + 1));
    // A value in matching quotes comes back without them.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    std::string out;
    for (char c : v)
        if (c != '\0') out.push_back(c);
    if (out.size() > classIniFile::kValueLimit) {
        // Never cut a two-byte character in half.
        std::size_t n = 0;
        while (n < out.size()) {
            const std::size_t len = static_cast<unsigned char>(out[n]) >= 0x80 ? 2 : 1;
            // With 1022 single bytes before a two-byte character, 1022 + 2 exceeds 1023, so the
            // cut falls at 1022.
            if (n + len > classIniFile::kValueLimit) break;
            n += len;
        }
        out.resize(n);
    }
    return out;
}

// The lines of a file one by one: split at '\n', a '\r' before it dropped, no line after a
// final '\n'. Views into the content: a file of many short lines costs no more than its bytes.
class LineReader {
public:
    explicit LineReader(std::string_view content) : content_(content) {}
    // Where the next line starts.
    std::size_t Offset() const { return std::min(next_, content_.size()); }
    bool Next(std::string_view& line) {
        if (next_ >= content_.size()) return false;
        std::size_t end = content_.find('\n', next_);
        if (end == std::string_view::npos) end = content_.size();
        line = content_.substr(next_, end - next_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        next_ = end + 1;
        return true;
    }

private:
    std::string_view content_;
    std::size_t next_ = 0;
};

// A line of the content, without its line end.
struct Span {
    std::size_t at = 0, size = 0;
};

// The first section of a name in a file, found in one pass over its lines; offsets are where
// a line starts.
struct SectionScan {
    bool found = false;
    bool stopped = false;   // the caller's key function ended the pass
    std::size_t begin = 0;  // its header
    std::size_t end = 0;    // the line after its last one
    std::size_t fill = 0;   // the line after its last line that is not blank: where new keys go
};

// onKey(key, line) is called for each key line of the section in order, with the key as the
// line has it (trimmed, not folded); it returns false to end the pass there.
template <class OnKey>
SectionScan Scan(std::string_view content, std::string_view section, OnKey&& onKey) {
    SectionScan s;
    s.begin = s.end = s.fill = content.size();
    LineReader lines(content);
    std::string_view line;
    for (;;) {
        const std::size_t at = lines.Offset();
        if (!lines.Next(line)) return s;
        const auto name = SectionOf(line);
        if (name && SameName(*name, section)) {
            s.found = true;
            s.begin = at;
            break;
        }
    }
    s.fill = lines.Offset();
    for (;;) {
        const std::size_t at = lines.Offset();
        if (!lines.Next(line) || SectionOf(line)) {
            s.end = at;
            return s;
        }
        if (!TrimBlanks(line).empty()) s.fill = lines.Offset();
        if (const auto key = KeyOf(line); key && !onKey(*key, Span{at, line.size()})) {
            s.stopped = true;
            return s;
        }
    }
}

SectionScan Scan(std::string_view content, std::string_view section) {
    return Scan(content, section, [](std::string_view, Span) { return true; });
}

// The first line of each of the wanted keys (folded, as SameName compares) in the section.
using FirstLines = std::unordered_map<std::string, Span>;
SectionScan Scan(std::string_view content, std::string_view section,
                 const std::unordered_set<std::string>& wanted, FirstLines& first) {
    return Scan(content, section, [&](std::string_view key, Span line) {
        std::string name = Folded(key);
        if (wanted.count(name)) first.try_emplace(std::move(name), line);
        return true;
    });
}

// Text as it is written: every line ends in CR LF.
void AppendLines(std::string& out, std::string_view text) {
    LineReader lines(text);
    std::string_view line;
    while (lines.Next(line)) out.append(line).append("\r\n");
}

// A change to one section: lines replaced or dropped (by where they start), lines added
// where new keys go.
struct SectionEdit {
    std::unordered_map<std::size_t, std::string> replaced;
    std::size_t dropped = std::string::npos;
    std::vector<std::string> added;
    bool dropAll = false;
};

// The file with the change made; a section that is not there is added at the end.
std::string Edited(std::string_view content, const SectionScan& s, std::string_view header,
                   const SectionEdit& edit) {
    std::string out;
    out.reserve(content.size() + 64 * (edit.added.size() + 1));
    AppendLines(out, content.substr(0, s.begin));
    const auto add = [&] {
        for (const std::string& line : edit.added) out.append(line).append("\r\n");
    };
    if (!s.found) {
        out.append("[").append(header).append("]\r\n");
        add();
        return out;
    }
    if (!edit.dropAll) {
        LineReader lines(content.substr(s.begin, s.end - s.begin));
        std::string_view line;
        bool added = false;
        for (std::size_t at = s.begin; lines.Next(line); at = s.begin + lines.Offset()) {
            if (at == s.fill) {
                add();
                added = true;
            }
            if (at == edit.dropped) continue;
            const auto replaced = edit.replaced.find(at);
            out.append(replaced == edit.replaced.end() ? line : std::string_view(replaced->second)).append("\r\n");
        }
        if (!added) add();
    }
    AppendLines(out, content.substr(s.end));
    return out;
}

std::string NotRegular(mode_t mode) { return std::string(FileKindOf(mode)) + ", not a regular file"; }

const std::string& TooLarge() {
    static const std::string why = "larger than " + std::to_string(classIniFile::kFileLimit >> 20) + " MiB";
    return why;
}

// One line on stderr per file and reason: a table that reads a refused file for every hand
// says so once.
void SayOnce(const std::string& path, const std::string& line) {
    static std::mutex lock;
    static std::set<std::string> said;
    const std::lock_guard<std::mutex> hold(lock);
    if (!said.insert(path + '\n' + line).second) return;
    std::fprintf(stderr, "TableGame: %s %s\n", path.c_str(), line.c_str());
}

void SayRefused(const std::string& path, const std::string& why) {
    SayOnce(path, "is refused (" + why + "): it reads as missing and is not written");
}

}  // namespace

std::optional<std::string> classIniFile::Lookup(std::string_view content, std::string_view section,
                                                std::string_view key) {
    // The value is moved into the result before the temporary vector is destroyed.
    return std::move(Lookup(content, section, std::vector<std::string>{std::string(key)}).front());
}

// The plain reader, line by line for each key, that the indexed ones are held to.
std::vector<std::optional<std::string>> classIniFile::Lookup(std::string_view content, std::string_view section,
                                                             const std::vector<std::string>& keys) {
    std::vector<std::optional<std::string>> values(keys.size());
    const SectionScan s = Scan(content, section);
    if (!s.found) return values;
    const std::string_view body = content.substr(s.begin, s.end - s.begin);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        LineReader lines(body);
        std::string_view line;
        lines.Next(line);  // the header
        while (!values[k] && lines.Next(line))
            if (const auto key = KeyOf(line); key && SameName(*key, keys[k])) values[k] = ValueOf(line);
    }
    return values;
}

classIniFile::Read classIniFile::ReadContent(std::string& content) const {
    content.clear();
    const std::string& path = INIFileName;
    const auto refuse = [&](const std::string& why) {
        SayRefused(path, why);
        content.clear();
        return Read::Refused;
    };
    // Looked at before it is opened: opening a FIFO waits for a writer, and opening a device
    // may do something of its own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return Read::Missing;
        return refuse(std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) return refuse(NotRegular(st.st_mode));
    if (static_cast<uintmax_t>(st.st_size) > kFileLimit) return refuse(TooLarge());
    // O_NONBLOCK: something swapped in since is opened without waiting, and found out below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return Read::Missing;
        return refuse(std::strerror(errno));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0) return refuse(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return refuse(NotRegular(st.st_mode));
    content.reserve(std::min<std::size_t>(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)), kFileLimit));
    // Read to its end, which may lie past the size it had a moment ago, but never past the limit.
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refuse(std::strerror(errno));
        if (n == 0) break;
        if (static_cast<std::size_t>(n) > kFileLimit - content.size()) return refuse(TooLarge());
        content.append(buf, static_cast<std::size_t>(n));
    }
    return Read::Whole;
}

bool classIniFile::WriteContent(const std::string& content) const {
    if (content.size() > kFileLimit) {
        SayOnce(INIFileName, "is not written: it would grow " + TooLarge());
        return false;
    }
    // Written beside the file and renamed over it, so a crash never leaves half a file. The
    // file beside it is made afresh: whatever a crash or somebody else left under its name (a
    // FIFO, a link to another file) is unlinked, never opened.
    const std::string tmp = INIFileName + ".tmp";
    const auto create = [&] { return ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666); };
    int fd = create();
    if (fd < 0 && errno == EEXIST && ::unlink(tmp.c_str()) == 0) fd = create();
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), INIFileName.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Reads the file on every call; for several values, call ReadSection once and query the result.
std::string classIniFile::GetIniKey(std::string_view section, std::string_view key) const {
    return ReadSection(section).Get(key);
}

classIniFile::SectionValues classIniFile::ReadSection(std::string_view section) const {
    SectionValues values;
    std::string content;
    if (ReadContent(content) != Read::Whole) return values;
    const SectionScan s = Scan(content, wire::Utf8ToCp936(section), [&](std::string_view key, Span line) {
        values.firstLine_.try_emplace(Folded(key), line.at, line.size);
        return values.firstLine_.size() <= kSectionKeyLimit;
    });
    if (s.stopped) {
        SayOnce(INIFileName, "has a section of more than " + std::to_string(kSectionKeyLimit) +
                                 " keys: it reads as empty");
        return SectionValues{};
    }
    if (!s.found) return values;
    // Only the section is kept, its lines' places counted from its start.
    values.text_ = content.substr(s.begin, s.end - s.begin);
    for (auto& [key, line] : values.firstLine_) line.first -= s.begin;
    return values;
}

std::string classIniFile::SectionValues::Get(std::string_view key) const {
    const auto at = firstLine_.find(Folded(wire::Utf8ToCp936(key)));
    if (at == firstLine_.end()) return "";
    return wire::Cp936ToUtf8(ValueOf(std::string_view(text_).substr(at->second.first, at->second.second)));
}

bool classIniFile::WriteIniKey(std::string_view section, std::string_view key,
                               std::string_view value) {
    return WriteIniKeys(section, {{std::string(key), std::string(value)}});
}

bool classIniFile::WriteIniKeys(std::string_view section, const std::vector<Entry>& entries) {
    if (entries.empty()) return true;
    const std::string header = wire::Utf8ToCp936(section);
    std::string content;
    // A missing file is created; a refused one is left as it is.
    if (ReadContent(content) == Read::Refused) return false;
    std::vector<std::pair<std::string, std::string>> converted;
    std::unordered_set<std::string> wanted;
    for (const auto& [key, value] : entries) {
        std::string v = wire::Utf8ToCp936(value);
        // One line per value: a line break would start a new key.
        for (char& c : v)
            if (c == '\r' || c == '\n') c = ' ';
        converted.emplace_back(wire::Utf8ToCp936(key), std::move(v));
        wanted.insert(Folded(converted.back().first));
    }
    FirstLines first;
    const SectionScan s = Scan(content, header, wanted, first);
    // A key the section has is rewritten in its first line. Keys it lacks go, in order, after
    // its last non-empty line, and a name given again rewrites the line its first entry made,
    // found by its key as the file will read it back.
    SectionEdit edit;
    std::unordered_map<std::string, std::size_t> addedLine;
    for (const auto& [k, v] : converted) {
        const std::string name = Folded(k);
        if (const auto at = first.find(name); at != first.end()) {
            const Span line = at->second;
            edit.replaced[line.at] = std::string(*KeyOf(std::string_view(content).substr(line.at, line.size))) + "=" + v;
        } else if (const auto added = addedLine.find(name); added != addedLine.end()) {
            std::string& line = edit.added[added->second];
            line = std::string(*KeyOf(line)) + "=" + v;
        } else {
            edit.added.push_back(k + "=" + v);
            addedLine.try_emplace(Folded(*KeyOf(edit.added.back())), edit.added.size() - 1);
        }
    }
    return WriteContent(Edited(content, s, header, edit));
}

bool classIniFile::DelIniKey(std::string_view section, std::string_view key) {
    std::string content;
    if (ReadContent(content) != Read::Whole) return false;
    const std::unordered_set<std::string> wanted{Folded(wire::Utf8ToCp936(key))};
    FirstLines first;
    const SectionScan s = Scan(content, wire::Utf8ToCp936(section), wanted, first);
    if (first.empty()) return false;
    SectionEdit edit;
    edit.dropped = first.begin()->second.at;
    return WriteContent(Edited(content, s, "", edit));
}

bool classIniFile::DelIniSec(std::string_view section) {
    std::string content;
    if (ReadContent(content) != Read::Whole) return false;
    const SectionScan s = Scan(content, wire::Utf8ToCp936(section));
    if (!s.found) return false;
    SectionEdit edit;
    edit.dropAll = true;
    return WriteContent(Edited(content, s, "", edit));
}

// Strips separators of both kinds where the parts meet, so "data/" and "\a.ini" give "data/a.ini".
std::string classIniFile::JoinPath(std::string_view folder, std::string_view fileName) {
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.remove_suffix(1);
    while (!fileName.empty() && (fileName.front() == '/' || fileName.front() == '\\'))
        fileName.remove_prefix(1);
    return std::string(folder) + "/" + std::string(fileName);
}

void classIniFile::SetFile(std::string_view folder, std::string_view fileName) {
    INIFileName = JoinPath(folder, fileName);
}

}  // namespace tg
