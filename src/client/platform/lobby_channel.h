#pragma once
// The pipe the lobby hands the table its whole "$" line through (wire/table_line.h): the
// descriptor named in the environment, read to its end before the program does anything else.

#include <string>

namespace tg {

struct LobbyChannel {
    enum class State {
        Absent,   // no channel named: the command line is the whole line, as started by hand
        Read,     // Line holds everything the lobby wrote, secrets included
        Refused,  // named but unusable; Why says how, never quoting what was read
    };
    State Got = State::Absent;
    std::string Line;
    std::string Why;
};

// Reads the descriptor that TABLEGAME_SECRET_FD names to its end: at most wire::kTableLineMax
// bytes, waiting at most waitMs for the end (the lobby writes and closes its end before the
// table starts, so a wait means a writer that never closed). The variable leaves the
// environment and the descriptor is closed whatever happens, so that nothing the table starts
// inherits either. Changes the environment: call it before any thread starts.
LobbyChannel ReadLobbyChannel(int waitMs = 2000);

}  // namespace tg
