#pragma once
// The secret the lobby mints login keys with, read the way the game server reads it: the
// whole file, trailing newlines, carriage returns and blanks stripped. A missing, unreadable
// or empty file is refused rather than minting keys from nothing. And the proxy password,
// which is read from a file for the same reason the secret is: a command line is public.

#include <optional>
#include <string>

#include "wire/login_secret.h"

namespace lobby {

// The secret, or nullopt with the reason (which never quotes the file's contents): read as the
// game server and the sign-in service read it.
using tg::wire::ReadSecretFile;

// A password kept in a file rather than on a command line: the file's first line, without its
// line end ("\n" or "\r\n"). A missing or unreadable file, or an empty first line, is refused;
// the reason never quotes the contents.
std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& whyNot);

// The sign-in password for scripts and tests: the first line of a file held to the secret
// file's checks (a regular file neither its group nor others may read or write), or one line
// from a pipe on the descriptor (at most 4096 bytes, within timeoutMs; a terminal is refused,
// where the password would be echoed: the sign-in window is for typing it). Nothing with the
// reason, which never quotes what was read.
std::optional<std::string> ReadPrivatePasswordFile(const std::string& path, std::string& whyNot);
std::optional<std::string> ReadPasswordFromDescriptor(int fd, int timeoutMs, std::string& whyNot);

}  // namespace lobby
