/*
 * Loads a secret from a file and, as a separate step, checks that the file's mode keeps other
 * users out. The reader never looks at the mode and the check never reads the contents, so a
 * caller that wants both must call both. On failure each writes a sentence naming the path into
 * the caller's string; on success that string is left as it was.
 */
#include "wire/login_secret.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

namespace tg::wire {

std::optional<std::string> ReadSecretFile(const std::string& path, std::string& whyNot) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        whyNot = "cannot read the secret file " + path;
        return std::nullopt;
    }
    // Read at most one byte past the cap, so that a huge file (or a device) costs no memory.
    std::string secret(kMaxSecretBytes + 1, '\0');
    // A file shorter than the buffer sets eofbit and failbit here, which is the normal case. So
    // only bad() counts as an error, and gcount() gives the real length.
    in.read(secret.data(), static_cast<std::streamsize>(secret.size()));
    if (in.bad()) {
        whyNot = "cannot read the secret file " + path;
        return std::nullopt;
    }
    secret.resize(static_cast<std::size_t>(in.gcount()));
    // Measured before stripping, so trailing newlines count: 65536 bytes pass, 65537 are refused.
    if (secret.size() > kMaxSecretBytes) {
        whyNot = "the secret file " + path + " is larger than " + std::to_string(kMaxSecretBytes) + " bytes";
        return std::nullopt;
    }
    // Only the end is trimmed; leading blanks and trailing tabs stay part of the secret.
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r' || secret.back() == ' '))
        secret.pop_back();
    if (secret.empty()) {
        whyNot = "the secret file " + path + " is empty";
        return std::nullopt;
    }
    return secret;
}

// Needs a non-null why, which is written on every failure.
bool CheckPrivateFile(const std::string& path, const char* what, std::string* why) {
    struct stat st {};
    // stat follows symbolic links, so the type and mode judged are those of the target.
    if (stat(path.c_str(), &st) != 0) {
        *why = std::string("cannot read ") + what + " " + path;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = std::string(what) + " " + path + " is not a regular file";
        return false;
    }
    // 077 covers the group and other bits: 0600 leaves 0 and passes, 0640 leaves 040 and fails.
    // The owner's own bits are not tested.
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        *why = std::string(what) + " " + path + " is open to other users (mode " + mode + "): chmod 600 it";
        return false;
    }
    return true;
}

}  // namespace tg::wire
