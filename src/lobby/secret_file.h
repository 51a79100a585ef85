#pragma once
// The secret the lobby mints login keys with, read the way the game server reads it: the
// whole file, trailing newlines, carriage returns and blanks stripped. A missing, unreadable
// or empty file is refused rather than minting keys from nothing.

#include <optional>
#include <string>

namespace lobby {

// The secret, or nullopt with the reason (which never quotes the file's contents).
std::optional<std::string> ReadSecretFile(const std::string& path, std::string& whyNot);

}  // namespace lobby
