/*
 * Reads and edits INI files as a list of text lines. A lookup splits the content, finds the first
 * matching header, bounds its section and takes the first line with the wanted key. The member
 * functions convert names to code page 936 before comparing and values back to UTF-8 on return,
 * while the static Lookup compares raw bytes. Each edit reads the whole file, changes the list and
 * hands it to WriteLines, which replaces the file, so lines that are not understood survive.
 */
#include "ui/ini_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unordered_map>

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

std::vector<std::string> SplitLines(std::string_view content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final line break adds no empty line: "a\r\nb\r\n" gives just "a" and "b".
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(start, end - start);
        // WriteLines adds its own "\r\n", so a carriage return left here would double on each
        // rewrite.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

// Index of the first header of the section, or npos.
std::size_t FindSection(const std::vector<std::string>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto s = SectionOf(lines[i]);
        if (s && SameName(*s, section)) return i;
    }
    return std::string::npos;
}

// One past the last line of the section that starts at header.
std::size_t SectionEnd(const std::vector<std::string>& lines, std::size_t header) {
    // Any header ends the section, even one repeating its name. With headers at 2 and 6 the result
    // is 6, and the keys lie in 3 to 5.
    std::size_t i = header + 1;
    while (i < lines.size() && !SectionOf(lines[i])) ++i;
    return i;
}

// Searches after the header and before end; npos means the key is absent.
std::size_t FindKey(const std::vector<std::string>& lines, std::size_t header, std::size_t end,
                    std::string_view key) {
    for (std::size_t i = header + 1; i < end; ++i) {
        auto k = KeyOf(lines[i]);
        if (k && SameName(*k, key)) return i;
    }
    return std::string::npos;
}

// The key lines of lines[from, to) by name, folded as SameName compares: the first line of a
// name wins, as in FindKey.
void IndexKeys(const std::vector<std::string>& lines, std::size_t from, std::size_t to,
               std::unordered_map<std::string, std::size_t>& index) {
    // try_emplace leaves an existing entry alone, which is what makes the first line win.
    for (std::size_t i = from; i < to; ++i)
        if (const auto key = KeyOf(lines[i])) index.try_emplace(Folded(*key), i);
}

}  // namespace

std::optional<std::string> classIniFile::Lookup(std::string_view content, std::string_view section,
                                                std::string_view key) {
    // The value is moved into the result before the temporary vector is destroyed.
    return std::move(Lookup(content, section, std::vector<std::string>{std::string(key)}).front());
}

std::vector<std::optional<std::string>> classIniFile::Lookup(std::string_view content, std::string_view section,
                                                             const std::vector<std::string>& keys) {
    // Results keep the order of keys. An absent key stays nullopt, whereas a key with nothing
    // after the equals sign gives an empty string.
    std::vector<std::optional<std::string>> values(keys.size());
    const std::vector<std::string> lines = SplitLines(content);
    const std::size_t header = FindSection(lines, section);
    if (header == std::string::npos) return values;
    const std::size_t end = SectionEnd(lines, header);
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (const std::size_t at = FindKey(lines, header, end, keys[k]); at != std::string::npos)
            values[k] = ValueOf(lines[at]);
    return values;
}

bool classIniFile::ReadLines(std::vector<std::string>& lines) const {
    std::ifstream in(INIFileName, std::ios::binary);
    // Fails only when the file cannot be opened, leaving lines untouched; an empty file succeeds
    // with no lines.
    if (!in) return false;
    std::ostringstream buf;
    buf << in.rdbuf();
    lines = SplitLines(buf.str());
    return true;
}

bool classIniFile::WriteLines(const std::vector<std::string>& lines) const {
    // Written beside the file and renamed over it, so a crash never leaves half a file.
    const std::string tmp = INIFileName + ".tmp";
    {
        // Binary mode keeps the "\r\n" below from being translated again on platforms that alter
        // line ends.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        for (const std::string& line : lines) out << line << "\r\n";
        // Flushing first brings out write errors such as a full disk while the old file is still
        // in place.
        out.flush();
        if (!out) {
            std::remove(tmp.c_str());
            return false;
        }
    }
    // The stream was closed at the end of the block above, so the temporary file is complete
    // before it takes the real name.
    if (std::rename(tmp.c_str(), INIFileName.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// Reads the file on every call; for several values, call ReadSection once and query the result.
std::string classIniFile::GetIniKey(std::string_view section, std::string_view key) const {
    return ReadSection(section).Get(key);
}

// The result is a snapshot: later writes to the file do not show in it. A missing file or section
// gives an empty one, whose Get returns "".
classIniFile::SectionValues classIniFile::ReadSection(std::string_view section) const {
    SectionValues values;
    std::vector<std::string> lines;
    if (!ReadLines(lines)) return values;
    const std::size_t header = FindSection(lines, wire::Utf8ToCp936(section));
    if (header == std::string::npos) return values;
    const auto from = lines.begin() + static_cast<std::ptrdiff_t>(header);
    values.lines_.assign(std::make_move_iterator(from),
                         std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(lines, header))));
    // Starts at 1 to skip the header, which could itself contain an equals sign and pass for a
    // key.
    IndexKeys(values.lines_, 1, values.lines_.size(), values.firstLine_);
    return values;
}

std::string classIniFile::SectionValues::Get(std::string_view key) const {
    // The key goes through the same conversion and folding as the index, otherwise it would not be
    // found.
    const auto at = firstLine_.find(Folded(wire::Utf8ToCp936(key)));
    return at == firstLine_.end() ? "" : wire::Cp936ToUtf8(ValueOf(lines_[at->second]));
}

bool classIniFile::WriteIniKey(std::string_view section, std::string_view key,
                               std::string_view value) {
    return WriteIniKeys(section, {{std::string(key), std::string(value)}});
}

bool classIniFile::WriteIniKeys(std::string_view section, const std::vector<Entry>& entries) {
    // With no entries nothing is written, so neither the file nor the section is created.
    if (entries.empty()) return true;
    const std::string s = wire::Utf8ToCp936(section);
    std::vector<std::string> lines;
    ReadLines(lines);  // a missing file is created
    std::size_t header = FindSection(lines, s);
    if (header == std::string::npos) {
        lines.push_back("[" + s + "]");
        header = lines.size() - 1;
    }
    // The section's keys are found through an index made once. Keys it lacks go, in order,
    // after its last non-empty line; every indexed line lies above that point, so inserting
    // there moves none of them, and a name given again rewrites the line its first entry made.
    const std::size_t end = SectionEnd(lines, header);
    std::unordered_map<std::string, std::size_t> lineOf;
    IndexKeys(lines, header + 1, end, lineOf);
    // With the header at 0, keys at 1 and 2, a blank line at 3 and the next header at 4, insert
    // moves from 4 to 3, keeping the blank line between the sections.
    std::size_t insert = end;
    while (insert > header + 1 && TrimBlanks(lines[insert - 1]).empty()) --insert;
    for (const auto& [key, value] : entries) {
        const std::string k = wire::Utf8ToCp936(key);
        std::string v = wire::Utf8ToCp936(value);
        // One line per value: a line break would start a new key.
        for (char& c : v)
            if (c == '\r' || c == '\n') c = ' ';
        if (const auto at = lineOf.find(Folded(k)); at != lineOf.end()) {
            // The key keeps the spelling it has in the file; only the value changes.
            lines[at->second] = std::string(*KeyOf(lines[at->second])) + "=" + v;
            continue;
        }
        // Later entries find the new line by its key as the file will read it back.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert), k + "=" + v);
        lineOf.try_emplace(Folded(*KeyOf(lines[insert])), insert);
        // Moves past the new line so that further new keys follow in the order given.
        ++insert;
    }
    return WriteLines(lines);
}

// False means either that there was nothing to delete or that the file could not be written.
bool classIniFile::DelIniKey(std::string_view section, std::string_view key) {
    std::vector<std::string> lines;
    if (!ReadLines(lines)) return false;
    const std::size_t header = FindSection(lines, wire::Utf8ToCp936(section));
    if (header == std::string::npos) return false;
    const std::size_t at =
        FindKey(lines, header, SectionEnd(lines, header), wire::Utf8ToCp936(key));
    if (at == std::string::npos) return false;
    // Only the first match goes, so a later duplicate of the key becomes the one that is read.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
    return WriteLines(lines);
}

bool classIniFile::DelIniSec(std::string_view section) {
    std::vector<std::string> lines;
    if (!ReadLines(lines)) return false;
    const std::size_t header = FindSection(lines, wire::Utf8ToCp936(section));
    if (header == std::string::npos) return false;
    // Removes the header and everything up to the next header, blank lines and comments included;
    // a later section of the same name stays.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header),
                lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(lines, header)));
    return WriteLines(lines);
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
