#pragma once
// The lobby's command line, parsed without touching files, the bus or a display.
//
//   lobby --signin HOST:PORT [--signin-ca FILE] [--user NAME]
//         [--password-file F | --password-stdin] [--register NICKNAME] [--watch PLAYER]
//         [--auto] [--client PATH] [--location TEXT] [--headless] [--inspect] [--title TITLE]
//         [--caption CAPTION] [--lines N] [--proxy ...] [--props ...] [--report]
//                                                     sign in at the sign-in service first: it
//                                                     names the game server and hands the key
//   lobby --server HOST:PORT --user NAME (--secret-file F | --key KEY) [--auto]
//         [--spectate USERNUMBER] [--client PATH] [--location TEXT] [--headless] [--inspect]
//         [--title TITLE] [--caption CAPTION] [--lines N]
//         [--proxy HOST:PORT [--proxy-user NAME [--proxy-password-file F]]]
//         [--props [--props-parameter N]]
//   lobby [--title TITLE] [--headless] [--lines N]    a lobby window that launches nothing
//   lobby --post TITLE MSG [W L]                      post "MSG W L" to a window
//   lobby --inspect-window TITLE PATH                 ask a client for its inspection snapshot
//   lobby --pick-server --directory URL [--directory-password-file F]
//                                                     print the server the directory offers now
//   lobby --line TITLE LINE                           send one raw line to a window (the test
//                                                     hook's "input ...", "key ...")
//   lobby --mint-key USER [USER...] --secret-file F [--spectate USERNUMBER]
//                                                     print a fresh login key per user, one a line

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "signin_client.h"
#include "table_command_line.h"
#include "wire/lobby_bus.h"

namespace lobby {

// The longest line --line sends; the windows drop longer ones anyway.
inline constexpr std::size_t kMaxRawLine = 4096;

struct LobbyOptions {
    enum class Mode { Lobby, Post, InspectWindow, Line, PickServer, MintKey };
    Mode Kind = Mode::Lobby;

    // --post, --inspect-window and --line
    std::string TargetTitle;
    tg::wire::BusMessage Message;
    std::string SnapshotPath;
    std::vector<std::string> RawLines;  // --line: sent as they are, in order, at once
    std::vector<std::string> MintUsers;  // --mint-key (with SecretFile and Seat.SpectateUser)

    // The lobby proper. Seat.LoginKey stays empty here: it comes from SecretFile or Key; so
    // does the proxy password (Seat.Proxy->Password), which comes from ProxyPasswordFile and
    // never from the command line, where anyone could read it.
    bool HaveSeat = false;
    TableSeatRequest Seat;
    std::string SecretFile;
    std::optional<std::string> Key;
    std::string ProxyPasswordFile;  // its first line is the proxy password
    // --signin: the sign-in service hands the key and names the server (or a spectator key for
    // WatchPlayer). The password comes from the sign-in window, or for scripts from
    // SigninPasswordFile (held to the secret file's checks) or standard input, never from the
    // command line.
    std::string Signin;  // HOST:PORT; empty: no sign-in
    std::string SigninCa;
    std::string SigninPasswordFile;
    bool SigninPasswordStdin = false;
    std::optional<std::string> RegisterNickname;
    std::optional<std::string> WatchPlayer;
    // --directory: the server is chosen from the server directory in this PostgreSQL database
    // at each launch instead of --server (the password, when one is needed, from
    // DirectoryPasswordFile or PGPASSWORD, never from the command line).
    std::string DirectoryUrl;
    std::string DirectoryPasswordFile;
    std::string Client;  // empty: TableGame beside the lobby's own executable
    std::string Title = kDefaultLobbyTitle;
    bool Auto = false;      // launch at once and end with the client
    bool Headless = false;  // offscreen, lobby and client alike; implies Auto
    bool Inspect = false;
    // --report (with --signin): lines for machines on stdout, the sign-in, the table's login
    // and each hand's result (hand_report.h)
    bool Report = false;
    long MaxMessages = 0;  // stop after this many messages from the client; 0 = no limit
};

// Parses the arguments after the program name; nullopt with the reason for a bad line.
std::optional<LobbyOptions> ParseLobbyOptions(const std::vector<std::string>& args,
                                              std::string& whyNot);

// --mint-key: a fresh key for each of MintUsers (spectator keys with --spectate), minted from
// the secret file now, valid for the default lifetime; nullopt with the reason.
std::optional<std::vector<std::string>> MintKeys(const LobbyOptions& o, std::string& whyNot);

// The "$" line for the seat: the key minted from the secret file (or the one given), the proxy
// password read from its file, checked and assembled. nullopt with the reason; neither the
// reason nor anything logged holds the key or the password.
std::optional<std::string> LaunchLine(const LobbyOptions& o, std::string& whyNot);

// With --signin: the "$" line for what the sign-in brought, the key and the server the
// service handed (for --watch the spectator key and the watched player's user number), the
// proxy password read from its file. nullopt with the reason, which holds no secret.
std::optional<std::string> SignedInLine(const LobbyOptions& o, const SigninResult& signedIn, std::string& whyNot);

}  // namespace lobby
