#pragma once
// The secret login keys are minted and checked with, as every program that holds it reads it:
// the game server, the sign-in service and the lobby's --mint-key. Minting itself is
// LoginKeyFor / FreshLoginKey in wire/hmac.h.

#include <optional>
#include <string>

namespace tg::wire {

// The whole file, trailing newlines, carriage returns and blanks stripped. A missing,
// unreadable, empty or oversized (beyond kMaxSecretBytes) file is refused rather than minting
// keys from nothing; the reason never quotes the file's contents.
inline constexpr std::size_t kMaxSecretBytes = 64 * 1024;
std::optional<std::string> ReadSecretFile(const std::string& path, std::string& whyNot);

// A file that holds a secret (the login secret, a database password): a regular file that
// neither its group nor anyone else may read or write. False with the reason, e.g.
// "the secret file F is open to other users (mode 0644): chmod 600 it"; `what` names the file
// in it ("the secret file").
bool CheckPrivateFile(const std::string& path, const char* what, std::string* why);

}  // namespace tg::wire
