// The lobby: its command line, the key it mints, the "$" line it hands over, and its window
// on a real bus (offscreen) with a stand-in table window and stand-in client programs.

#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "wire/hmac.h"
#include "wire/table_line.h"

#include "app/startup.h"  // the table client's reading of the line
#include "bus_endpoint.h"
#include "lobby_options.h"
#include "lobby_window.h"
#include "table_command_line.h"

namespace fs = std::filesystem;

namespace {

std::string gWork;  // a private directory for this run: bus, secret files, scripts

// Writes a file into the run's directory and returns its full path. The unnamed stream closes at
// the end of its statement, so the text is on file before the mode is set and before a caller uses
// the path. Binary mode keeps line ends such as CR LF as given. Writing the same name again
// replaces the text.
std::string WriteFile(const std::string& name, const std::string& text, int mode = 0600) {
    const std::string path = gWork + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
    return path;
}

// Returns an empty string for a file that does not exist, so a test may poll a file that a client
// has yet to write.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parses with a message string of its own and copies it out even on success, so the caller's why
// holds nothing left over from an earlier refusal.
std::optional<lobby::LobbyOptions> Parse(std::vector<std::string> args, std::string* why = nullptr) {
    std::string w;
    auto o = lobby::ParseLobbyOptions(args, w);
    if (why) *why = w;
    return o;
}

// A stand-in for the table client's window: listens under "jjbxj" and records what comes.
struct FakeTable {
    lobby::BusEndpoint Bus;
    std::vector<std::string> Got;
    // EXPECT rather than ASSERT: the fatal form returns from the function it is in, which a
    // constructor does not allow.
    FakeTable() {
        std::string why;
        EXPECT_TRUE(Bus.Listen(lobby::kDefaultTableCaption, why)) << why;
    }
    // Takes what has arrived and returns without waiting: poll gets a timeout of 0, and a
    // descriptor is served only when it is ready. Each message is kept as its three numbers in
    // text, for example "771 0 0", so a test can compare whole lists.
    void Pump() {
        for (int fd : Bus.PollFds()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0)
                Bus.Service(fd, [this](const tg::wire::BusMessage& m) {
                    Got.push_back(std::to_string(m.Message) + " " + std::to_string(m.WParam) + " " +
                                  std::to_string(m.LParam));
                });
        }
    }
};

bool WaitFor(const std::function<bool()>& done, FakeTable* table = nullptr, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (table) table->Pump();
        if (done()) return true;
        ::usleep(5000);
    }
    // Asked once more after the deadline, in case the last round brought the condition about.
    return done();
}

// Posts as the table would, to the lobby's default title. The text may hold several lines parted
// by line feeds. A failure ends this helper and marks the test as failed, but the calling test
// goes on.
void PostToLobby(const std::string& line) {
    std::string why;
    ASSERT_TRUE(lobby::PostToWindow(lobby::kDefaultLobbyTitle, {line}, why)) << why;
}

bool LogHas(const lobby::LobbyWindow& w, const QString& text) {
    for (const QString& l : w.LogLines())
        if (l.contains(text)) return true;
    return false;
}

// A lobby with no program to launch: it listens under the default title and posts to the given
// caption, and its join button stays disabled.
lobby::LobbySetup ListenOnlySetup(const std::string& caption) {
    lobby::LobbySetup s;
    s.Title = lobby::kDefaultLobbyTitle;
    s.TableCaption = caption;
    return s;
}

// A lobby ready to launch the given script with the given line. The script learns from FAKE_OUT
// where to write what it was handed.
lobby::LobbySetup SeatedSetup(const std::string& program, const std::string& line) {
    lobby::LobbySetup s;
    s.Title = lobby::kDefaultLobbyTitle;
    s.TableCaption = lobby::kDefaultTableCaption;
    s.CommandLine = line;
    s.ClientProgram = program;
    s.ClientEnv["FAKE_OUT"] = gWork + "/client-args";
    return s;
}

}  // namespace

// Takes arguments through both stages, ParseLobbyOptions and LaunchLine. Some mistakes pass the
// first and are caught by the second, which is why several cases assert that parsing worked before
// they expect no line.
TEST(LobbyCommandLine, SeatAndSpectatorLinesAndWhatTheyRefuse) {
    std::string why;
    auto o = Parse({"--server", "10.0.0.7:8123", "--user", "alice", "--key", "K", "--location",
                    "天津 1号桌"});
    ASSERT_TRUE(o);
    EXPECT_FALSE(o->Auto);
    // Fifteen fields, each closed by its "$": five for the seat, "0" for a direct connection, then
    // nine empty ones. That makes ten "$" in a row after the 0.
    EXPECT_EQ(lobby::LaunchLine(*o, why),
              "alice$K$10.0.0.7$8123$天津 1号桌$0$$$$$$$$$$");

    // Spectator: five fields each with its "$", then the watched user number and no "$".
    o = Parse({"--server", "h:1", "--user", "bob", "--key", "K", "--spectate", "12345"});
    ASSERT_TRUE(o);
    EXPECT_EQ(lobby::LaunchLine(*o, why), "bob$K$h$1$$12345");
    // The parser lets this through; the digits are checked when the line is built.
    o = Parse({"--server", "h:1", "--user", "bob", "--key", "K", "--spectate", "12a"});
    ASSERT_TRUE(o);
    EXPECT_FALSE(lobby::LaunchLine(*o, why));

    // A "$" or a control character would shift or break the fields, whether the parser or the
    // line's builder catches it; the refusal must not quote the field, which may be the key.
    for (auto [user, key] : {std::pair{"al$ice", "K"}, std::pair{"alice", "se$cret"},
                             std::pair{"alice", "sec\nret"}}) {
        o = Parse({"--server", "h:1", "--user", user, "--key", key}, &why);
        // The && keeps LaunchLine from being called on options that were refused. Either stage may
        // be the one that says no.
        EXPECT_FALSE(o && lobby::LaunchLine(*o, why)) << user << " " << key;
        EXPECT_FALSE(why.empty());
        // Both bad keys end in "ret", so finding those letters in the refusal would mean that a
        // piece of the key was quoted.
        EXPECT_EQ(why.find("ret"), std::string::npos) << why;
    }
    // The table takes no line longer than its pipe's limit.
    o = Parse({"--server", "h:1", "--user", "a", "--key", "K", "--location", std::string(4096, 'x')});
    ASSERT_TRUE(o);
    EXPECT_FALSE(lobby::LaunchLine(*o, why));
    EXPECT_NE(why.find("4096 bytes"), std::string::npos) << why;

    EXPECT_FALSE(Parse({"--server", "h:1", "--user", "a"}, &why)) << "no key source";
    // Two sources for the key at once are refused as well, since only one of them could be used.
    EXPECT_FALSE(Parse({"--server", "h:1", "--user", "a", "--key", "K", "--secret-file", "f"}));
    EXPECT_FALSE(Parse({"--user", "a", "--key", "K"})) << "no server";
    EXPECT_FALSE(Parse({"--server", "h", "--user", "a", "--key", "K"})) << "no port";
    EXPECT_FALSE(Parse({"--auto"})) << "auto with nothing to launch";
    EXPECT_FALSE(Parse({"--post", "jjbxj", "1024", "1"})) << "W without L";
    EXPECT_FALSE(Parse({"--inspect-window", "jjbxj", "relative/path"}));
    // A raw line goes out whole and as one line: nothing a window would split or drop.
    o = Parse({"--line", "jjbxj", "input MainForm click 412 487"});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->Kind, lobby::LobbyOptions::Mode::Line);
    EXPECT_EQ(o->TargetTitle, "jjbxj");
    EXPECT_EQ(o->RawLines, std::vector<std::string>{"input MainForm click 412 487"});
    // Several lines go in one connection, in order (keys typed faster than a process starts).
    o = Parse({"--line", "jjbxj", "key 65", "key 13"});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->RawLines, (std::vector<std::string>{"key 65", "key 13"}));
    // One empty line spoils the whole request, even after a good one.
    EXPECT_FALSE(Parse({"--line", "jjbxj", "key 65", ""}));
    EXPECT_FALSE(Parse({"--line", "jjbxj"}));
    EXPECT_FALSE(Parse({"--line", "jjbxj", ""}));
    // A line feed inside an argument would make two lines of it, and a carriage return at the end
    // is refused too.
    EXPECT_FALSE(Parse({"--line", "jjbxj", "key 27\nkey 112"}));
    EXPECT_FALSE(Parse({"--line", "jjbxj", "key 27\r"}));
    // One byte more than the longest raw line allowed.
    EXPECT_FALSE(Parse({"--line", "jjbxj", std::string(lobby::kMaxRawLine + 1, 'x')}));

    // Offscreen nobody can press 进入游戏: the old stand-in form launches at once.
    o = Parse({"--client", "/x/TableGame", "--server", "h:1", "--user", "a", "--key", "K",
               "--headless", "--inspect"});
    ASSERT_TRUE(o);
    // Auto is on although --auto was not among the arguments; the offscreen options brought it.
    EXPECT_TRUE(o->Auto);
    EXPECT_EQ(o->Client, "/x/TableGame");
}

// The key field of a line built by LaunchLine.
std::string KeyOfLine(const std::string& line) {
    // The key stands between the first and the second "$". In "bob$K$h" these are at 3 and 5, so
    // one character is taken from position 4.
    const std::size_t a = line.find('$'), b = line.find('$', a + 1);
    return line.substr(a + 1, b - a - 1);
}

// The clock is read when the check is made, and the rest of the window keeps its defaults. A key
// minted a moment earlier must fall inside it.
tg::wire::KeyWindow WindowNow() {
    tg::wire::KeyWindow w;
    w.Now = tg::wire::UnixNow();
    return w;
}

// Mints keys from secret files with different endings and checks them with the wire's own
// function. Line ends and blanks after the secret must not become part of it, or lobby and server
// would work with different secrets.
TEST(LobbyCommandLine, KeyMintedFromTheSecretFileAsTheServerReadsIt) {
    std::string why;
    // Sixteen characters, with blanks inside.
    const std::string user = "quick brown fox.";  // as long as a name may be
    for (const char* text : {"key", "key\n", "key\r\n", "key \n\n"}) {
        const std::string secret = WriteFile("secret", text);
        auto o = Parse({"--server", "h:1", "--user", user, "--secret-file", secret});
        ASSERT_TRUE(o);
        auto line = lobby::LaunchLine(*o, why);
        ASSERT_TRUE(line) << why;
        // The name must go into the line unchanged, blanks included.
        EXPECT_EQ(line->substr(0, user.size() + 1), user + "$") << text;
        // Minted just now with the secret as the server reads it, and only with that.
        const std::string key = KeyOfLine(*line);
        EXPECT_EQ(key.size(), 32u);
        EXPECT_EQ(tg::wire::CheckLoginKey("key", user, key, WindowNow()), tg::wire::KeyVerdict::Accepted) << text;
        // The fourth file holds a blank after the secret. The key must still fail against "key "
        // with the blank, which shows that it was dropped before minting.
        EXPECT_EQ(tg::wire::CheckLoginKey("key ", user, key, WindowNow()), tg::wire::KeyVerdict::Forged) << text;
    }
    // Nothing is left of these once blanks and line ends are dropped. Parsing still succeeds,
    // because the file's contents are looked at only when the line is made.
    for (const char* text : {"", "\n", " \r\n"}) {
        const std::string secret = WriteFile("secret", text);
        auto o = Parse({"--server", "h:1", "--user", "a", "--secret-file", secret});
        ASSERT_TRUE(o);
        EXPECT_FALSE(lobby::LaunchLine(*o, why)) << "empty secret accepted";
    }
    // A missing file is found out at the same late point as an empty one.
    auto o = Parse({"--server", "h:1", "--user", "a", "--secret-file", gWork + "/missing"});
    ASSERT_TRUE(o);
    EXPECT_FALSE(lobby::LaunchLine(*o, why));
}

TEST(LobbyCommandLine, SpectatorKeyIsMintedForTheWatchedUser) {
    std::string why;
    const std::string secret = WriteFile("secret", "key\n");
    auto o = Parse({"--server", "h:1", "--user", "eve", "--secret-file", secret, "--spectate", "12345"});
    ASSERT_TRUE(o);
    auto line = lobby::LaunchLine(*o, why);
    ASSERT_TRUE(line) << why;
    const std::string key = KeyOfLine(*line);
    // The expected line is put together around the key that was minted, since a fresh key cannot
    // be written down beforehand. What is tested is its place and the fields around it.
    EXPECT_EQ(*line, "eve$" + key + "$h$1$$12345");
    // Its command line shows the same line without the key, which the table takes from its pipe.
    const std::string shown = tg::wire::TableLineWithoutSecrets(*line);
    // Field 2 is emptied but its "$" stays, so the later fields keep their places. The table can
    // then hold the public line against the full one from its pipe.
    EXPECT_EQ(shown, "eve$$h$1$$12345");
    EXPECT_EQ(tg::LineFromChannel(shown, *line, why), *line) << why;
    EXPECT_EQ(key.substr(0, 7), "w12345.");
    // The prefix "w12345." takes 7 characters: the letter, five digits and the dot. The 32 after
    // it are as long as an ordinary key.
    EXPECT_EQ(key.size(), 7u + 32u);
    EXPECT_EQ(tg::wire::WatchedUserOfKey(key), 12345u);
    EXPECT_EQ(tg::wire::CheckSpectatorKey("key", "eve", key, WindowNow()), tg::wire::KeyVerdict::Accepted);
    // Not for another spectator, and an ordinary key is no spectator's.
    EXPECT_EQ(tg::wire::CheckSpectatorKey("key", "eva", key, WindowNow()), tg::wire::KeyVerdict::Forged);
    // In turn: no "w" in front, no digits, a leading zero, a letter among the digits, no dot, and
    // a number too big for 64 bits. None of them may be read as a user number.
    for (const char* text : {"f7bc83f430538424b13298e6aa6fb143", "w.abc", "w012.abc", "w12x.abc", "w12",
                             "w99999999999999999999.abc"})
        EXPECT_FALSE(tg::wire::WatchedUserOfKey(text)) << text;
    // A number that is none is refused when the line is built, not thrown over.
    o = Parse({"--server", "h:1", "--user", "eve", "--secret-file", secret, "--spectate", "12a"});
    ASSERT_TRUE(o);
    EXPECT_FALSE(lobby::LaunchLine(*o, why));
}

// Minting without a table: one key comes back for each name, in the order given. The tests check
// the keys against the names crosswise as well as straight.
TEST(LobbyCommandLine, MintKeyPrintsFreshKeysAndRefusesWhatItCannotMint) {
    std::string why;
    const std::string secret = WriteFile("secret", "key\n");
    auto o = Parse({"--mint-key", "alice", "bob", "--secret-file", secret});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->Kind, lobby::LobbyOptions::Mode::MintKey);
    auto keys = lobby::MintKeys(*o, why);
    ASSERT_TRUE(keys) << why;
    ASSERT_EQ(keys->size(), 2u);
    EXPECT_EQ(tg::wire::CheckLoginKey("key", "alice", (*keys)[0], WindowNow()), tg::wire::KeyVerdict::Accepted);
    EXPECT_EQ(tg::wire::CheckLoginKey("key", "bob", (*keys)[1], WindowNow()), tg::wire::KeyVerdict::Accepted);
    // The key made for alice must not open bob's account although the secret is the same, so the
    // name has to be part of what is signed.
    EXPECT_EQ(tg::wire::CheckLoginKey("key", "bob", (*keys)[0], WindowNow()), tg::wire::KeyVerdict::Forged);

    // With --spectate the same mode gives a spectator key, which carries the watched number and is
    // bound to the spectator's name.
    o = Parse({"--mint-key", "eve", "--spectate", "42", "--secret-file", secret});
    ASSERT_TRUE(o);
    keys = lobby::MintKeys(*o, why);
    ASSERT_TRUE(keys) << why;
    EXPECT_EQ(tg::wire::CheckSpectatorKey("key", "eve", keys->at(0), WindowNow()), tg::wire::KeyVerdict::Accepted);
    EXPECT_EQ(tg::wire::WatchedUserOfKey(keys->at(0)), 42u);

    // A line that names no user or no secret, or carries anything else, is refused at parsing;
    // a secret file that cannot be read, when minting.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--mint-key"}, {"--mint-key", "--secret-file", secret},
          {"--mint-key", "alice"}, {"--mint-key", "alice", "--secret-file"},
          {"--mint-key", "alice", "--secret-file", secret, "--server", "h:1"},
          {"--mint-key", "alice", "--secret-file", secret, "--spectate", "0"},
          {"--mint-key", "alice", "--secret-file", secret, "--spectate", "12a"},
          {"--mint-key", "al$ice", "--secret-file", secret}}) {
        // Here "0" and "12a" are both refused by the parser. For a launch, "12a" passes the parser
        // and fails only when the line is built.
        EXPECT_FALSE(Parse(bad, &why)) << bad.back();
        EXPECT_FALSE(why.empty());
    }
    for (const char* text : {"", " \n"}) {
        // The file is written anew for each text, just before parsing; its emptiness shows only
        // when the keys are minted.
        o = Parse({"--mint-key", "alice", "--secret-file", WriteFile("secret", text)});
        ASSERT_TRUE(o);
        EXPECT_FALSE(lobby::MintKeys(*o, why));
    }
    o = Parse({"--mint-key", "alice", "--secret-file", gWork + "/missing"});
    ASSERT_TRUE(o);
    EXPECT_FALSE(lobby::MintKeys(*o, why));
}

// Sends each name through the three ways the lobby takes one: for a seat, for a spectator and for
// minting. A bad name must be stopped at parsing in all three, and a good one must come through to
// the end.
TEST(LobbyCommandLine, OnlyAccountNamesTheServerTakesForASeatOrAKey) {
    const std::string secret = WriteFile("secret", "key\n");
    struct Case {
        const char* what;
        std::string name;
        std::string why;  // a piece of the refusal; empty: taken
    };
    // The rule itself is the wire's (wire_test); here, that the lobby holds every use to it.
    const std::vector<Case> cases = {
        {"the signs of a login name", "bob.smith@x-y_z", ""},
        {"as long as a name may be", "sixteen_chars_ok", ""},
        {"one character too long", "seventeen_chars_x", "longer than 16"},
        {"a dollar", "a$b", "\"$\""},
        {"bytes that are no CP936", "a\x81\x7F", "printable ASCII"},
        {"a two-byte CP936 character", "\xB0\xA1", "printable ASCII"},
    };
    // The two long names are 16 and 17 characters, the last length taken and the first refused.
    for (const Case& c : cases) {
        // In the minting use the name under test comes second, behind a good one, so a check of
        // the first name alone would not pass.
        const std::vector<std::vector<std::string>> uses = {
            {"--server", "h:1", "--user", c.name, "--key", "K"},
            {"--server", "h:1", "--user", c.name, "--secret-file", secret, "--spectate", "7"},
            {"--mint-key", "alice", c.name, "--secret-file", secret},
        };
        for (const auto& args : uses) {
            std::string why;
            const auto o = Parse(args, &why);
            const std::string where = std::string(c.what) + " with " + args[0] + " " + args[2];
            if (!c.why.empty()) {
                EXPECT_FALSE(o) << where;
                EXPECT_NE(why.find(c.why), std::string::npos) << where << ": " << why;
                // The refusal must also name the option that brought the name, so the person knows
                // which argument to change.
                EXPECT_NE(why.find(args[0] == "--mint-key" ? "--mint-key" : "--user"), std::string::npos) << why;
                continue;
            }
            ASSERT_TRUE(o) << where << ": " << why;
            if (o->Kind == lobby::LobbyOptions::Mode::MintKey) {
                const auto keys = lobby::MintKeys(*o, why);
                // Two names went in, so two keys must come out.
                ASSERT_TRUE(keys && keys->size() == 2) << where << ": " << why;
                continue;
            }
            // A name the lobby takes, the table takes too.
            const auto line = lobby::LaunchLine(*o, why);
            ASSERT_TRUE(line) << where << ": " << why;
            tg::StartupSettings s;
            // Splits and reads the line with the table client's own code. If the lobby's rule were
            // wider than the table's, a name would pass here and fail at the table.
            ASSERT_TRUE(tg::ApplyCommandLine(tg::SplitCommandLine(*line), s, why)) << where << ": " << why;
            EXPECT_EQ(s.UserName, c.name) << where;
        }
    }
}

// Checks the proxy fields in two ways: against the exact text of the line, and by letting the
// table's own reader take the line apart again.
TEST(LobbyCommandLine, ProxyFieldsLandWhereTheTableReadsThem) {
    // Holds a blank, a colon and other signs that are allowed, but no "$", which would open a new
    // field.
    const std::string password = "pa ss:w0rd!";
    // The second line of the file must be left out of the password.
    const std::string pwFile = WriteFile("proxy-pw", password + "\nsecond line\n");
    const std::string crlfFile = WriteFile("proxy-pw-crlf", password + "\r\n");
    // The first line is the password even when it is empty. The good one on the second line must
    // not be taken instead; the case expects a refusal.
    const std::string emptyFile = WriteFile("proxy-pw-empty", "\n" + password + "\n");
    // One byte over the 255 that a SOCKS5 length byte can count.
    const std::string longFile = WriteFile("proxy-pw-long", std::string(256, 'p') + "\n");
    // Two characters that take three bytes each in UTF-8, all of them outside the single-byte
    // range that is accepted.
    const std::string wideFile = WriteFile("proxy-pw-wide", "密码\n");
    const std::string dollarFile = WriteFile("proxy-pw-dollar", "pa$ss\n");
    const std::string server = "10.0.0.7:8123";
    // The first five fields, the last of them an empty location. The cases go on from the proxy
    // mode in field 6.
    const std::string seat = "alice$K$10.0.0.7$8123$$";

    // One way to call the lobby and what must come of it. An empty line stands for a refusal, and
    // only then is why looked at.
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after --user alice --key K
        std::string line;               // the expected line; empty: refused
        std::string why;                // a piece of the refusal
    };
    // For the proxy alone, "5", the host and the port are followed by seven empty fields, so eight
    // "$" come after 1080. A custom title fills fields 11 to 13 behind the proxy's five, which is
    // why the CRLF case has "1$Hall$jjbxj$" there and two empty props fields last. Ports 1 and
    // 65535 are taken, 0 and 65536 refused.
    const std::vector<Case> cases = {
        {"no proxy: direct", {"--server", server}, seat + "0$$$$$$$$$$", ""},
        {"proxy alone", {"--server", server, "--proxy", "proxy.example:1080"},
         seat + "5$proxy.example$1080$$$$$$$$", ""},
        {"user and the password file's first line",
         {"--server", server, "--proxy", "127.0.0.1:65535", "--proxy-user", "pu", "--proxy-password-file", pwFile},
         seat + "5$127.0.0.1$65535$pu$" + password + "$$$$$$", ""},
        {"CRLF password file, custom title after the proxy fields",
         {"--server", server, "--proxy", "p:1", "--proxy-user", "pu", "--proxy-password-file", crlfFile,
          "--title", "Hall"},
         seat + "5$p$1$pu$" + password + "$1$Hall$jjbxj$$$", ""},
        {"user without password", {"--server", server, "--proxy", "p:1", "--proxy-user", "u v"},
         seat + "5$p$1$u v$$$$$$$", ""},

        {"no port", {"--server", server, "--proxy", "proxy"}, "", "--proxy takes HOST:PORT"},
        {"no host", {"--server", server, "--proxy", ":1080"}, "", "--proxy takes HOST:PORT"},
        {"port not a number", {"--server", server, "--proxy", "p:10x"}, "", "--proxy takes HOST:PORT"},
        {"port 0", {"--server", server, "--proxy", "p:0"}, "", "1..65535"},
        {"port too high", {"--server", server, "--proxy", "p:65536"}, "", "1..65535"},
        {"host with $", {"--server", server, "--proxy", "p$x:1080"}, "", "proxy host"},
        {"host with a blank", {"--server", server, "--proxy", "p x:1080"}, "", "proxy host"},
        {"user without proxy", {"--server", server, "--proxy-user", "u"}, "", "need --proxy"},
        {"password without user",
         {"--server", server, "--proxy", "p:1", "--proxy-password-file", pwFile}, "", "needs --proxy-user"},
        {"user too long", {"--server", server, "--proxy", "p:1", "--proxy-user", std::string(256, 'u')}, "",
         "user name"},
        {"user with $", {"--server", server, "--proxy", "p:1", "--proxy-user", "u$"}, "", "user name"},
        {"user not single-byte", {"--server", server, "--proxy", "p:1", "--proxy-user", "用户"}, "", "user name"},
        {"password too long",
         {"--server", server, "--proxy", "p:1", "--proxy-user", "u", "--proxy-password-file", longFile}, "",
         "proxy password"},
        {"password not single-byte",
         {"--server", server, "--proxy", "p:1", "--proxy-user", "u", "--proxy-password-file", wideFile}, "",
         "proxy password"},
        {"password with $",
         {"--server", server, "--proxy", "p:1", "--proxy-user", "u", "--proxy-password-file", dollarFile}, "",
         "proxy password"},
        {"empty first line",
         {"--server", server, "--proxy", "p:1", "--proxy-user", "u", "--proxy-password-file", emptyFile}, "",
         "is empty"},
        {"missing password file",
         {"--server", server, "--proxy", "p:1", "--proxy-user", "u", "--proxy-password-file", gWork + "/none"},
         "", "cannot read"},
        {"server by name", {"--server", "game.example:8123", "--proxy", "p:1"}, "", "dotted IPv4"},
        {"three numbers", {"--server", "10.0.7:8123", "--proxy", "p:1"}, "", "dotted IPv4"},
        {"five numbers", {"--server", "10.0.0.7.1:8123", "--proxy", "p:1"}, "", "dotted IPv4"},
        {"number over 255", {"--server", "10.0.0.256:8123", "--proxy", "p:1"}, "", "dotted IPv4"},
        {"empty number", {"--server", "10..0.7:8123", "--proxy", "p:1"}, "", "dotted IPv4"},
        {"spectator", {"--server", server, "--proxy", "p:1", "--spectate", "7"}, "", "spectator"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--user", "alice", "--key", "K"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string why;
        auto o = Parse(args, &why);
        // Stays empty whichever stage refuses, so a case need not say whether the parser or the
        // line's builder is to object.
        std::optional<std::string> line;
        if (o) line = lobby::LaunchLine(*o, why);
        if (c.line.empty()) {
            EXPECT_FALSE(line) << c.what;
            EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
            // Checked on each refusal, including those that have nothing to do with the password,
            // since any message could carry it into a log.
            EXPECT_EQ(why.find(password), std::string::npos) << c.what << ": the password was quoted";
            EXPECT_EQ(why.find("pa$ss"), std::string::npos) << c.what << ": the password was quoted";
            continue;
        }
        ASSERT_TRUE(line) << c.what << ": " << why;
        EXPECT_EQ(*line, c.line) << c.what;

        // The command line shows neither the key nor the password; the table takes the whole
        // line from its pipe against it and reads it back into the same settings.
        const std::string shown = tg::wire::TableLineWithoutSecrets(*line);
        EXPECT_EQ(KeyOfLine(shown), "") << c.what;
        EXPECT_EQ(shown.find(password), std::string::npos) << c.what;
        const auto taken = tg::LineFromChannel(shown, *line, why);
        // Comparing an optional with a string also fails when the optional is empty, so the
        // dereference further down has a value.
        ASSERT_EQ(taken, *line) << c.what << ": " << why;
        tg::StartupSettings s;
        ASSERT_TRUE(tg::ApplyCommandLine(tg::SplitCommandLine(*taken), s, why)) << c.what << ": " << why;
        EXPECT_EQ(s.LoginKey, "K") << c.what;
        EXPECT_EQ(s.ServerHost, o->Seat.ServerHost) << c.what;
        EXPECT_EQ(s.ServerPort, o->Seat.ServerPort) << c.what;
        EXPECT_EQ(s.ProxyMode, o->Seat.Proxy ? 5 : 0) << c.what;
        // Compares two yes-or-no answers: the table must have the title Hall exactly when the
        // lobby was given it.
        EXPECT_EQ(s.LobbyTitle == "Hall", o->Title == "Hall") << c.what;
        // The caption switch goes with the title: only a title other than the default turns it on.
        EXPECT_EQ(s.CustomCaptionOn, o->Title != lobby::kDefaultLobbyTitle) << c.what;
        if (!o->Seat.Proxy) continue;
        EXPECT_EQ(s.ProxyHost, o->Seat.Proxy->Host) << c.what;
        EXPECT_EQ(s.ProxyPort, o->Seat.Proxy->Port) << c.what;
        EXPECT_EQ(s.ProxyUser, o->Seat.Proxy->User) << c.what;
        // The password is expected only where a file was given; a proxy user without one must
        // arrive with an empty password.
        EXPECT_EQ(s.ProxyPassword, o->ProxyPasswordFile.empty() ? "" : password) << c.what;
        // The table counts characters and the lobby bytes. They agree because other than
        // single-byte characters were refused before.
        EXPECT_EQ(s.ProxyUserLength, o->Seat.Proxy->User.size()) << c.what;
    }
}

// Fields 14 and 15 are the last, so a miscount in any field before them shows here. The cases put
// them behind empty fields, a custom title and a proxy.
TEST(LobbyCommandLine, PropsSwitchAndParameterLandInFieldsFourteenAndFifteen) {
    // Six fields this time: the seat with an empty location, and "0" for a direct connection.
    const std::string seat = "alice$K$10.0.0.7$8123$$0$";
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after --user alice --key K --server 10.0.0.7:8123
        std::string line;               // the expected line; empty: refused
        std::string why;                // a piece of the refusal
        // Zero is also what the table must read from two empty fields, so the case without props
        // expects 0 and 0.
        int16_t propsSwitch = 0, propsParameter = 0;  // what the table reads back
    };
    // After the "0$" of the seat, the default props line has seven empty fields, 7 to 13, and then
    // "1$0$". The ends of the 16-bit range, -32768 and 32767, are taken, and the numbers just
    // outside are refused rather than wrapped round. The switch and its parameter may come in
    // either order.
    const std::vector<Case> cases = {
        {"no props: both fields empty", {}, seat + "$$$$$$$$$", "", 0, 0},
        {"props, parameter 0 by default", {"--props"}, seat + "$$$$$$$1$0$", "", 1, 0},
        {"props with a parameter", {"--props", "--props-parameter", "7"}, seat + "$$$$$$$1$7$", "", 1, 7},
        {"parameter before the switch", {"--props-parameter", "-32768", "--props"}, seat + "$$$$$$$1$-32768$", "",
         1, -32768},
        {"props after the custom title", {"--title", "Hall", "--props", "--props-parameter", "32767"},
         seat + "$$$$1$Hall$jjbxj$1$32767$", "", 1, 32767},
        {"props through a proxy", {"--proxy", "p:1", "--props"}, "alice$K$10.0.0.7$8123$$5$p$1$$$$$$1$0$", "", 1, 0},

        {"parameter without the switch", {"--props-parameter", "3"}, "", "needs --props"},
        {"parameter not a number", {"--props", "--props-parameter", "3x"}, "", "whole number"},
        {"parameter empty", {"--props", "--props-parameter", ""}, "", "whole number"},
        {"parameter beyond 16 bits", {"--props", "--props-parameter", "32768"}, "", "16-bit"},
        {"parameter below 16 bits", {"--props", "--props-parameter", "-32769"}, "", "16-bit"},
        {"spectator", {"--props", "--spectate", "7"}, "", "spectator"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--user", "alice", "--key", "K", "--server", "10.0.0.7:8123"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string why;
        auto o = Parse(args, &why);
        std::optional<std::string> line;
        if (o) line = lobby::LaunchLine(*o, why);
        if (c.line.empty()) {
            EXPECT_FALSE(line) << c.what;
            EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
            continue;
        }
        ASSERT_TRUE(line) << c.what << ": " << why;
        EXPECT_EQ(*line, c.line) << c.what;
        tg::StartupSettings s;
        ASSERT_TRUE(tg::ApplyCommandLine(tg::SplitCommandLine(*line), s, why)) << c.what << ": " << why;
        // Read back as numbers by the table's code, which proves the place of the fields and not
        // just their text.
        EXPECT_EQ(s.PropsSwitch, c.propsSwitch) << c.what;
        EXPECT_EQ(s.PropsParameter, c.propsParameter) << c.what;
        // The line ends in "$", so the table must not take the number in field 15 for a watched
        // user.
        EXPECT_FALSE(s.SpectatorMode) << c.what;
    }
    EXPECT_FALSE(Parse({"--props"})) << "a switch with no table to launch";
}

TEST(LobbyWindow, NoticesRestoreMinimiseAndTheButtonsPostToTheTable) {
    lobby::LobbyWindow w(ListenOnlySetup(lobby::kDefaultTableCaption));
    std::string why;
    ASSERT_TRUE(w.Listen(why)) << why;
    w.show();
    EXPECT_FALSE(w.JoinButton()->isEnabled()) << "nothing to launch";

    // A second lobby must not steal the title.
    lobby::LobbyWindow other(ListenOnlySetup("x"));
    // The title is already held by the first window, so the second cannot listen. Its own table
    // caption makes no difference.
    EXPECT_FALSE(other.Listen(why));

    // The three numbers are message, W and L. 274 with 61472 asks the lobby to minimise; 274 with
    // 61728, further down, asks it to come back.
    PostToLobby("274 61472 0");
    ASSERT_TRUE(WaitFor([&] { return w.isMinimized(); }));
    PostToLobby("274 61728 0");
    ASSERT_TRUE(WaitFor([&] { return !w.isMinimized(); }));
    PostToLobby("22 0 0\n771 0 0\n1127 0 0");  // several lines on one connection
    // Waits for the last of the three lines. They come in order on one connection, so the other
    // two are in the log by then and can be checked without waiting.
    ASSERT_TRUE(WaitFor([&] { return LogHas(w, QStringLiteral("1127 一局结束")); }));
    EXPECT_TRUE(LogHas(w, QStringLiteral("771 WM_CLEAR 登录成功")));
    EXPECT_TRUE(LogHas(w, QStringLiteral("22 WM_ENDSESSION")));
    EXPECT_TRUE(LogHas(w, QStringLiteral("61472 SC_MINIMIZE")));

    // Without a table window the buttons say so rather than fail silently.
    w.AskButton()->click();
    EXPECT_TRUE(w.AnswerText().contains(QStringLiteral("没有牌桌窗口")));

    // Holds the table's caption from here to the end of the test.
    FakeTable table;
    w.LeaveButton()->click();
    w.ForceLeaveButton()->click();
    w.AskButton()->click();
    ASSERT_TRUE(WaitFor([&] { return table.Got.size() == 3; }, &table));
    // In order of the clicks: 771 to leave, 1024 to leave by force, 1125 to ask. The equal order
    // also shows that no click overtook another.
    EXPECT_EQ(table.Got, (std::vector<std::string>{"771 0 0", "1024 0 0", "1125 0 0"}));
    // The same numbers mean something else on the way back: 1125 from the table says that a game
    // is on, and 1024 that none is. 1126 says that it is still signing in.
    for (auto [reply, shown] : {std::pair{"1126 0 0", "正在登录"}, std::pair{"1125 0 0", "正在打牌"},
                                std::pair{"1024 0 0", "没有在打牌"}}) {
        PostToLobby(reply);
        // Each reply must replace the answer before it, so the text is awaited anew every time.
        ASSERT_TRUE(WaitFor([&] { return w.AnswerText().contains(QString::fromUtf8(shown)); }))
            << reply << " shown as " << w.AnswerText().toStdString();
    }
}

// The pipes this process holds open.
int OpenPipes() {
    int pipes = 0;
    // Each entry is a link whose target reads "pipe:[number]" for a pipe. A link that cannot be
    // read gives an empty path through the error code, counts as no pipe and throws nothing.
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        pipes += fs::read_symlink(fd.path(), ec).string().rfind("pipe:", 0) == 0;
    }
    return pipes;
}

// Follows one launch from the button to the end of the client: what the program gets as its
// argument, what it gets through the pipe, and that the lobby keeps neither end of that pipe open.
TEST(LobbyWindow, LaunchesTheClientWithOneArgumentThenAsksItToJoinAgain) {
    // The stand-in client records its arguments, the descriptor it was told of and what it read
    // there to the end (which comes only once no process holds the writing end), and stays
    // until stopped.
    const std::string program = WriteFile(
        "fake-client",
        "#!/bin/sh\n"
        "{ printf '%s\\n' \"$#\" \"$1\" \"$TABLEGAME_SECRET_FD\"; timeout 5 cat <&\"$TABLEGAME_SECRET_FD\"; }"
        " > \"$FAKE_OUT.part\"\n"
        "mv \"$FAKE_OUT.part\" \"$FAKE_OUT\"\n"
        "exec sleep 30\n",
        0700);
    ::unlink((gWork + "/client-args").c_str());
    // Blanks, quotes and shell syntax must reach the client untouched, as one argument; the
    // key (field 2) and the proxy password (field 10) only through the pipe.
    const std::string line = "a b 'c' \"d\" `e` ;f *$K$HOME$1$$5$p$1$u$P W$$$$$$";
    // The same line with K and "P W" taken out and their "$" left in place. This is all that may
    // appear among the arguments.
    const std::string shown = "a b 'c' \"d\" `e` ;f *$$HOME$1$$5$p$1$u$$$$$$$";
    lobby::LobbyWindow w(SeatedSetup(program, line));
    std::string why;
    ASSERT_TRUE(w.Listen(why)) << why;
    FakeTable table;

    // Counted before the launch and compared afterwards, because the process may hold other pipes
    // of its own.
    const int pipesBefore = OpenPipes();
    w.JoinButton()->click();
    // The script writes to a .part file and renames it when done, so once the file exists it is
    // complete.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(gWork + "/client-args"); }));
    // The number of arguments, the argument, the descriptor number 3, and then the full line as
    // read from the pipe, with no line feed after it. The script's cat ends early only when the
    // writing end is closed everywhere.
    EXPECT_EQ(ReadAll(gWork + "/client-args"), "1\n" + shown + "\n3\n" + line);
    EXPECT_TRUE(w.ClientRunning());
    EXPECT_EQ(OpenPipes(), pipesBefore) << "the lobby kept an end of the table's pipe";

    // Pressed again while the client runs: join again, no second client.
    w.JoinButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !table.Got.empty(); }, &table));
    // 22 is the request to join again. Nothing else may have been posted, so the first press,
    // which launched the client, sent no message.
    EXPECT_EQ(table.Got, (std::vector<std::string>{"22 0 0"}));
    // Ended by a signal, so the code is 128 plus its number: 143 for SIGTERM. The script replaced
    // itself with sleep through exec, so the signal meets that process and no shell waits in
    // between.
    EXPECT_EQ(w.StopClient(2000), 128 + SIGTERM);
    EXPECT_FALSE(w.ClientRunning());

    // A line longer than the table takes never starts it.
    lobby::LobbyWindow tooLong(SeatedSetup(program, "a$" + std::string(4096, 'K') + "$h$1$$0$$$$$$$$$$"));
    // Refused before a program is started: below, no client runs and the number of pipes is
    // unchanged.
    EXPECT_FALSE(tooLong.JoinGame(why));
    EXPECT_NE(why.find("longer than 4096 bytes"), std::string::npos) << why;
    // The key in this line is 4096 times the letter K, so four in a row in the message would be a
    // piece of it.
    EXPECT_EQ(why.find("KKKK"), std::string::npos) << "the refusal quoted the line";
    EXPECT_FALSE(tooLong.ClientRunning());
    EXPECT_EQ(OpenPipes(), pipesBefore);
}

// The script lives for a second and then kills itself, which leaves it no chance to send the
// notice that would bring the lobby back.
TEST(LobbyWindow, ComesBackByItselfWhenItsTableIsKilled) {
    // The table minimised the lobby and is then killed: nobody tells the lobby to come back.
    const std::string program = WriteFile("fake-client-killed", "#!/bin/sh\nsleep 1\nkill -KILL $$\n", 0700);
    lobby::LobbyWindow w(SeatedSetup(program, "a$K$h$1$$0$$$$$$$$$$"));
    std::string why;
    ASSERT_TRUE(w.Listen(why)) << why;
    w.show();
    // The launch comes before the minimise notice, so that the lobby is minimised while it has a
    // running client, as in play.
    ASSERT_TRUE(w.JoinGame(why)) << why;
    PostToLobby("274 61472 0");
    ASSERT_TRUE(WaitFor([&] { return w.isMinimized(); }));
    // The end of the client is awaited first and the window's return after it, so a failure shows
    // which of the two did not happen.
    ASSERT_TRUE(WaitFor([&] { return !w.ClientRunning(); }));
    ASSERT_TRUE(WaitFor([&] { return !w.isMinimized(); })) << "the lobby stays minimised without its table";
    // SIGKILL is 9, so the log must show 137.
    EXPECT_TRUE(LogHas(w, QStringLiteral("the table ended (%1)").arg(128 + SIGKILL)));
    // And the person can enter again.
    ASSERT_TRUE(w.JoinGame(why)) << why;
    // This second client would end by itself after a second; stopping it below leaves no process
    // behind the test.
    EXPECT_TRUE(w.ClientRunning());
    w.StopClient(2000);
}

// With EndWithClient set, the lobby passes on the exit code of its client, so a script that
// started the lobby can tell how the table ended.
TEST(LobbyWindow, EndsWithTheClientsExitCodeWhenLaunchedToEndWithIt) {
    const std::string program = WriteFile("fake-client-7", "#!/bin/sh\nexit 7\n", 0700);
    auto setup = SeatedSetup(program, "a$K$h$1$$0$$$$$$$$$$");
    setup.EndWithClient = true;
    lobby::LobbyWindow w(setup);
    std::string why;
    ASSERT_TRUE(w.Listen(why)) << why;
    // A list rather than a single number, so that a signal sent twice would show as two entries.
    std::vector<int> finished;
    QObject::connect(&w, &lobby::LobbyWindow::Finished, [&](int code) { finished.push_back(code); });
    ASSERT_TRUE(w.JoinGame(why)) << why;
    ASSERT_TRUE(WaitFor([&] { return !finished.empty(); }));
    EXPECT_EQ(finished, std::vector<int>{7});

    // A program that cannot be started is reported, not left for a hung lobby.
    auto missing = SeatedSetup(gWork + "/no-such-client", "a$K$h$1$$0$$$$$$$$$$");
    lobby::LobbyWindow m(missing);
    // The failure comes back from JoinGame itself, with no event loop and no waiting.
    EXPECT_FALSE(m.JoinGame(why));
}

// Launches the same lobby twice and reads from the script's file which line each client was given.
// The script appends, so both lines stay.
TEST(LobbyWindow, EachLaunchGetsALineMadeThen) {
    // A login key expires: the first launch, at once, takes the line made at start-up; a table
    // started again after the first ended carries a new one (in its pipe).
    const std::string program =
        WriteFile("fake-client-log", "#!/bin/sh\n{ cat <&\"$TABLEGAME_SECRET_FD\"; echo; } >> \"$FAKE_OUT\"\n", 0700);
    ::unlink((gWork + "/client-args").c_str());
    auto setup = SeatedSetup(program, "a$K0$h$1$$0$$$$$$$$$$");
    int made = 0;
    // Gives K1, K2 and so on, one for each call, so the key in the output tells how often a line
    // was made. The counter is held by reference and is declared before the window, so it outlives
    // it.
    setup.FreshCommandLine = [&made](std::string&) -> std::optional<std::string> {
        return "a$K" + std::to_string(++made) + "$h$1$$0$$$$$$$$$$";
    };
    lobby::LobbyWindow w(setup);
    std::string why;
    ASSERT_TRUE(w.Listen(why)) << why;
    ASSERT_TRUE(w.JoinGame(why)) << why;
    // The first client must be gone, or the second join would post a request to the table instead
    // of launching.
    ASSERT_TRUE(WaitFor([&] { return !w.ClientRunning(); }));
    ASSERT_TRUE(w.JoinGame(why)) << why;
    // One launch writes 22 bytes, the line of 21 and a line feed, and two write 44. More than 40
    // is therefore reached only by the second.
    ASSERT_TRUE(WaitFor([&] { return ReadAll(gWork + "/client-args").size() > 40; }));
    // K0 first and K1 second: the maker was not called for the first launch and was called once
    // for the second.
    EXPECT_EQ(ReadAll(gWork + "/client-args"), "a$K0$h$1$$0$$$$$$$$$$\na$K1$h$1$$0$$$$$$$$$$\n");

    // A line that cannot be made now (the secret file gone) is a failed join, not a stale line.
    setup.FreshCommandLine = [](std::string& whyNot) -> std::optional<std::string> {
        whyNot = "cannot read the secret file";
        return std::nullopt;
    };
    lobby::LobbyWindow broken(setup);
    // Succeeds although the maker would fail, because the first launch does not ask it.
    ASSERT_TRUE(broken.JoinGame(why)) << why;  // the line made at start-up
    ASSERT_TRUE(WaitFor([&] { return !broken.ClientRunning(); }));
    EXPECT_FALSE(broken.JoinGame(why));
    // The maker's own words reach the caller unchanged.
    EXPECT_EQ(why, "cannot read the secret file");
}

int main(int argc, char** argv) {
    // mkdtemp replaces the X characters in place, so the name must be a writable array and not a
    // literal. The directory it makes is open to this user only.
    char dir[] = "/tmp/tg-lobby-test.XXXXXX";
    if (!::mkdtemp(dir)) return 1;
    gWork = dir;
    ::setenv("TABLEGAME_RUNTIME_DIR", (gWork + "/bus").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The bus directory and the offscreen platform are set in the environment before this, because
    // Qt picks its platform when the application object is made. The object must exist before any
    // test creates a window.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The result is kept, so that the directory can be removed before it is returned.
    const int rc = RUN_ALL_TESTS();
    fs::remove_all(gWork);
    return rc;
}
