#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

namespace tg::test {

// A folder of the test's own under the temporary directory (TMPDIR when it is set), named
// "<prefix>.XXXXXX" and made unique by mkdtemp, so that tests run side by side, or runs on one
// machine, never share one. It goes, with everything in it, when the object does: a test that
// fails half way leaves nothing behind either. Path() is empty if the folder could not be made.
class TempFolder {
 public:
    explicit TempFolder(std::string prefix) {
        // A parameterised test's name holds a slash, which would name a folder that is not there.
        std::replace(prefix.begin(), prefix.end(), '/', '-');
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string pattern = (base / (prefix + ".XXXXXX")).string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }

 private:
    std::string path_;
};

}  // namespace tg::test
