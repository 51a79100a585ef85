#pragma once
// Reading and writing INI files (sections in brackets, key=value lines) with the rules of the
// classic private-profile functions: sections and keys match without regard to case, the first
// match wins, values come back trimmed and at most 1023 bytes long. The file holds code page
// 936 text; the interface speaks UTF-8.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tg {

class classIniFile {
public:
    std::string INIFileName;

    // Writes the value, creating the file, the section or the key as needed. False when the
    // file could not be written (nothing is changed then).
    bool WriteIniKey(std::string_view section, std::string_view key, std::string_view value);
    // Writes a whole section's values at once, as those writes one after another would, with
    // one reading and one replacement of the file: the file holds all of them or none.
    using Entry = std::pair<std::string, std::string>;
    bool WriteIniKeys(std::string_view section, const std::vector<Entry>& entries);
    // The value, or "" when the file, the section or the key is missing.
    std::string GetIniKey(std::string_view section, std::string_view key) const;
    // One section as the file holds it now, read once: its values as GetIniKey gives them.
    class SectionValues {
      public:
        std::string Get(std::string_view key) const;

      private:
        friend class classIniFile;
        std::vector<std::string> lines_;  // the header, then the section's lines
        // Each key, folded to lower case, and the line of its first value.
        std::unordered_map<std::string, std::size_t> firstLine_;
    };
    SectionValues ReadSection(std::string_view section) const;
    bool DelIniKey(std::string_view section, std::string_view key);
    bool DelIniSec(std::string_view section);

    // Sets INIFileName to folder and file joined by one separator.
    void SetFile(std::string_view folder, std::string_view fileName);
    static std::string JoinPath(std::string_view folder, std::string_view fileName);

    // The longest value that comes back; longer values are cut.
    static constexpr std::size_t kValueLimit = 1023;

    // Parses file content (raw bytes) and answers a lookup; for tests and fuzzing.
    static std::optional<std::string> Lookup(std::string_view content, std::string_view section,
                                             std::string_view key);
    // The same for several keys of one section, the content parsed once.
    static std::vector<std::optional<std::string>> Lookup(std::string_view content, std::string_view section,
                                                          const std::vector<std::string>& keys);

private:
    bool ReadLines(std::vector<std::string>& lines) const;
    bool WriteLines(const std::vector<std::string>& lines) const;
};

}  // namespace tg
