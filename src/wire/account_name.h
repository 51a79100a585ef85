#pragma once
// What an account name may be. The table carries its user name one byte per character (the
// login packet, the seat names), so a name is made of printable single-byte characters, which
// read the same in CP936 and UTF-8: one spelling per name, whichever program reads it. The
// lobby, the key minting, the table's command line and the game server all apply this one rule.

#include <cstddef>
#include <string_view>

namespace tg::wire {

inline constexpr std::size_t kAccountNameMax = 16;

// Empty when `name` is an acceptable account name; otherwise why not, as a short phrase
// ("is empty", "is longer than 16 characters", ...). Bots' names start with '#', which no
// person's may.
std::string_view AccountNameProblem(std::string_view name);

}  // namespace tg::wire
