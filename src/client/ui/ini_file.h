#pragma once
// Reading and writing INI files (sections in brackets, key=value lines) with the rules of the
// classic private-profile functions: sections and keys match without regard to case, the first
// match wins, values come back trimmed and at most 1023 bytes long. The file holds code page
// 936 text; the interface speaks UTF-8.
//
// The files live beside the program, where anybody who can write that folder can put anything
// in their place. Only a regular file of at most kFileLimit bytes is read, and it is read once
// per call, whole; anything else (a FIFO, a device, a folder, a larger file) reads as a missing
// file and is never written over. Stderr says once per file and reason which file was refused.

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
    // file could not be written or is refused (nothing is changed then).
    bool WriteIniKey(std::string_view section, std::string_view key, std::string_view value);
    // Writes a whole section's values at once, as those writes one after another would, with
    // one reading and one replacement of the file: the file holds all of them or none.
    using Entry = std::pair<std::string, std::string>;
    bool WriteIniKeys(std::string_view section, const std::vector<Entry>& entries);
    // The value, or "" when the file, the section or the key is missing.
    std::string GetIniKey(std::string_view section, std::string_view key) const;
    // One section as the file holds it now, read once: its values as GetIniKey gives them.
    // A section of more than kSectionKeyLimit keys reads as empty.
    class SectionValues {
      public:
        std::string Get(std::string_view key) const;

      private:
        friend class classIniFile;
        std::string text_;  // the section's lines as the file has them
        // Each key, folded to lower case, and where in text_ the line of its first value lies.
        std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> firstLine_;
    };
    SectionValues ReadSection(std::string_view section) const;
    // False when there was nothing to remove or the file could not be written.
    bool DelIniKey(std::string_view section, std::string_view key);
    bool DelIniSec(std::string_view section);

    // Sets INIFileName to folder and file joined by one separator.
    void SetFile(std::string_view folder, std::string_view fileName);
    static std::string JoinPath(std::string_view folder, std::string_view fileName);

    // The longest value that comes back; longer values are cut.
    static constexpr std::size_t kValueLimit = 1023;
    // The largest file read or written. A hand's record takes 2 to 3 KB, so this holds some
    // three thousand hands, three times the longest evening the table is run for; a full
    // phrase file (200 phrases of 1023 bytes) is a fortieth of it.
    static constexpr std::size_t kFileLimit = std::size_t{8} << 20;
    // The most keys a section read whole may hold; a larger one reads as empty. A hand's
    // record has at most some 8,000 (eight lists of up to 1,000 rows), the phrase list 201.
    static constexpr std::size_t kSectionKeyLimit = 65536;

    // Parses file content (raw bytes) and answers a lookup; for tests and fuzzing.
    static std::optional<std::string> Lookup(std::string_view content, std::string_view section,
                                             std::string_view key);
    // The same for several keys of one section, the content parsed once.
    static std::vector<std::optional<std::string>> Lookup(std::string_view content, std::string_view section,
                                                          const std::vector<std::string>& keys);

private:
    enum class Read { Whole, Missing, Refused };
    // The file's bytes; Refused when it is not a regular file of at most kFileLimit bytes or
    // cannot be read (logged once).
    Read ReadContent(std::string& content) const;
    // Replaces the file with these bytes; false when it cannot (nothing is changed then).
    bool WriteContent(const std::string& content) const;
};

}  // namespace tg
