#pragma once
// The "$" line the lobby starts the table with carries two secrets: the login key (field 2)
// and the proxy password (field 10). Every local user can read a process's command line, so
// the lobby puts the line there with both emptied and hands the table the whole line through a
// pipe of its own, left at the descriptor the environment variable names (a process's
// environment is readable by its owner only). The table takes the pipe's line only where it
// agrees with its command line in every other field, so that nobody else's arguments meet the
// user's secrets.

#include <cstddef>
#include <string>
#include <string_view>

namespace tg::wire {

inline constexpr const char* kTableLineFdVariable = "TABLEGAME_SECRET_FD";
// Where the lobby puts the pipe in the table's process: the first descriptor after stdio.
inline constexpr int kTableLineFd = 3;
// The longest line either end takes. The lobby writes the line at once into an empty pipe, so
// it must fit the pipe's atomic write (PIPE_BUF, 4096 on Linux) and never wait for a reader.
inline constexpr std::size_t kTableLineMax = 4096;

// `line` with fields 2 and 10 emptied. A field is the text before a "$", so a spectator line's
// watched user number, and anything after the last "$", stay as they are.
std::string TableLineWithoutSecrets(std::string_view line);

}  // namespace tg::wire
