/*
 * Follows the start of a table from the lobby's "$"-separated line to a running client.
 * SplitCommandLine cuts the line into optional fields, ApplyCommandLine checks them and fills
 * StartupSettings or gives a reason for refusing, and BuildLoginPacket turns the settings into
 * bytes; LineFromChannel decides whether a line from the pipe may be used with the visible one.
 * The geometry tests check functions of the screen size. The last group drives the whole start
 * through a Rig of fakes: what the start is to meet must be set before Start, and the results are
 * read after it.
 */
#include <gtest/gtest.h>

#include "app/startup.h"
#include "fakes.h"
#include "wire/table_line.h"

namespace tg::test {
namespace {

TEST(CommandLine, FieldsAndSpectatorMode) {
    struct Case {
        const char* name;
        std::string line;
        bool spectator;
        int fieldsSet;
        std::string field5;
    };
    // A "$" closes a field, so fifteen of them make fifteen fields, the empty ones included. Text
    // behind the last "$" is no field: a final 7 leaves 14 set. Nothing is kept of a sixteenth.
    const std::string fifteen = "a$b$1.2.3.4$8000$Room 1$0$$$$$$$$$$";
    const Case cases[] = {
        {"fifteen fields", fifteen, false, 15, "Room 1"},
        // Dropping the last "$" of a line whose last field is empty still leaves a "$" at
        // the end; the spectator line is told apart by its last character only.
        {"without the last $", fifteen.substr(0, fifteen.size() - 1), false, 14, "Room 1"},
        {"last field without $", "a$b$1.2.3.4$8000$Room 1$0$$$$$$$$$7", true, 14, "Room 1"},
        {"spectator number", "a$b$1.2.3.4$8000$Room 1$12345", true, 5, "Room 1"},
        {"surrounding blanks", "  " + fifteen + "  ", false, 15, "Room 1"},
        {"sixteen dollars", fifteen + "extra$", false, 15, "Room 1"},
    };
    for (const Case& c : cases) {
        const CommandLine line = SplitCommandLine(c.line);
        EXPECT_EQ(line.SpectatorMode, c.spectator) << c.name;
        int set = 0;
        // Adds 1 for a field that has a value, even an empty one; unset and empty are different
        // states.
        for (const auto& f : line.Fields) set += f.has_value();
        EXPECT_EQ(set, c.fieldsSet) << c.name;
        EXPECT_EQ(line.Fields[4].value_or(""), c.field5) << c.name;
    }
    // No "$" follows the watched user's number, so it is not a field and is kept apart as the text
    // behind the fifth one.
    EXPECT_EQ(SplitCommandLine("a$b$1.2.3.4$8000$Room 1$12345").AfterFifthDollar, "12345");
}

TEST(CommandLine, SettingsFromALobbyLine) {
    StartupSettings s;
    std::string why;
    ASSERT_TRUE(ApplyCommandLine(SplitCommandLine("a$b$1.2.3.4$8000$Room 1$0$$$$$$$$$$"), s, why));
    EXPECT_EQ(s.UserName, "a");
    EXPECT_EQ(s.LoginKey, "b");
    EXPECT_EQ(s.ServerHost, "1.2.3.4");
    EXPECT_EQ(s.ServerPort, 8000);
    EXPECT_EQ(s.ProxyMode, 0);
    EXPECT_FALSE(s.CustomCaptionOn);
    EXPECT_FALSE(s.SpectatorMode);

    // Fresh settings, so nothing left by the direct line above can satisfy the checks. This line
    // fills all fifteen fields, in order: user, key, server, port, location, proxy mode, proxy
    // host, proxy port, proxy user, proxy password, caption switch, lobby title, window caption,
    // props switch and props parameter.
    StartupSettings proxy;
    ASSERT_TRUE(ApplyCommandLine(
        SplitCommandLine("u$k$10.0.0.1$9000$Hall$5$127.0.0.1$1080$用户$pw$1$Lobby X$Table X$1$7$"),
        proxy, why));
    EXPECT_EQ(proxy.ProxyMode, 5);
    EXPECT_EQ(proxy.ProxyPort, 1080);
    EXPECT_EQ(proxy.ProxyUserLength, 2);  // characters, not bytes
    EXPECT_EQ(proxy.ProxyPasswordLength, 2);
    EXPECT_TRUE(proxy.CustomCaptionOn);
    EXPECT_EQ(proxy.LobbyTitle, "Lobby X");
    EXPECT_EQ(proxy.WindowCaption, "Table X");
    EXPECT_EQ(proxy.PropsSwitch, 1);
    EXPECT_EQ(proxy.PropsParameter, 7);
}

TEST(CommandLine, LinesThatCannotStartATable) {
    // The limits behind two of the rows: a port is at most 65535, so 70000 fails, and
    // "seventeen-letters" has 17 bytes where a name may have 16.
    const char* bad[] = {
        "a$b$1.2.3.4$80x0$Room$0$",               // port not a number
        "a$b$1.2.3.4$70000$Room$0$",              // port out of range
        "a$b$1.2.3.4$$Room$0$",                   // no port to connect to
        "a$b$1.2.3.4$8000$Room$zero$",            // proxy mode not a number
        "a$b$1.2.3.4$8000$Room$5$p$$",            // proxy without a port
        "seventeen-letters$b$1.2.3.4$8000$R$0$",  // name longer than the packet field
        "名字$b$1.2.3.4$8000$R$0$",               // name not single-byte
    };
    for (const char* line : bad) {
        StartupSettings s;
        std::string why;
        EXPECT_FALSE(ApplyCommandLine(SplitCommandLine(line), s, why)) << line;
        // A refusal must come with a reason, or the caller would have nothing to report.
        EXPECT_FALSE(why.empty());
    }
}

TEST(CommandLine, UserNamesAreAccountNames) {
    struct Case {
        const char* what;
        std::string name;
        std::string why;  // a piece of the refusal; empty: taken
    };
    // The rule itself is the wire's (wire_test); here, that the table holds both lines to it.
    const Case cases[] = {
        {"as long as a name may be", "sixteen_chars_ok", ""},
        {"a blank inside", "two words", ""},
        {"one character too long", "seventeen_chars_x", "longer than 16"},
        {"a trailing blank", "alice ", "blank"},
        {"bytes that are no CP936", "a\x81\x7F", "printable ASCII"},
        {"a two-byte CP936 character", "\xB0\xA1", "printable ASCII"},
    };
    for (const Case& c : cases) {
        // The two endings put the same name into a seat's line, which ends in "$", and a
        // spectator's, which ends in 7, so both kinds must apply the rule. A "$" follows the name
        // directly, so the blank of "alice " lies inside the line and is not stripped with the
        // blanks around it.
        for (const std::string rest : {"$b$1.2.3.4$8000$R$0$$$$$$$$$$", "$w7.b$1.2.3.4$8000$R$7"}) {
            StartupSettings s;
            std::string why;
            const bool taken = ApplyCommandLine(SplitCommandLine(c.name + rest), s, why);
            EXPECT_EQ(taken, c.why.empty()) << c.what << " in " << rest;
            if (taken)
                EXPECT_EQ(s.UserName, c.name) << c.what;
            else
                EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        }
    }
}

TEST(CommandLine, TheLobbysPipeGivesTheLineOnlyWhereItAgreesWithTheCommandLine) {
    // The three shapes of line: a seat, a seat through a proxy, and a spectator. The secrets are
    // spelled KEY and PASSWORD so that the loop below can search the refusals for them.
    const std::string seat = "alice$KEY$1.2.3.4$8000$Room 1$0$$$$$$$$$$";
    const std::string proxy = "alice$KEY$1.2.3.4$8000$R$5$10.0.0.1$1080$pu$PASSWORD$1$Hall$T$1$7$";
    const std::string spectator = "eve$w42.KEY$1.2.3.4$8000$R$42";
    // A line of the longest length the table takes: its location fills it up.
    const std::string head = "alice$KEY$1.2.3.4$8000$", tail = "$0$$$$$$$$$$";
    // The filler is the limit less both ends, so the line is exactly kTableLineMax bytes and one
    // more "x" is the first length refused.
    const std::string longest = head + std::string(wire::kTableLineMax - head.size() - tail.size(), 'x') + tail;
    struct Case {
        const char* what;
        std::string commandLine;  // what everybody sees
        std::string channel;      // what the lobby's pipe held
        std::string why;          // a piece of the refusal; empty: the pipe's line is taken
    };
    // Makes the visible line from a full one. In the rows with another user, server or title the
    // change is made before the secrets are taken out, so the disagreement is in a part that stays
    // visible.
    const auto shown = [](const std::string& line) { return wire::TableLineWithoutSecrets(line); };
    // The lines are compared with the secrets set aside, so a command line that still has them
    // agrees too. The control character rows cut the seat line at 9, right behind "alice$KEY", and
    // add the byte as a char: a '\0' added that way stays in the string, where a C string would
    // end at it. Blanks and a line break alone count as no line, not as a disagreement.
    const Case cases[] = {
        {"a seat", shown(seat), seat, ""},
        {"a seat through a proxy with its password", shown(proxy), proxy, ""},
        {"a spectator", shown(spectator), spectator, ""},
        {"the pipe's line ends with a line break", shown(seat), seat + "\n", ""},
        {"the command line carries the secrets too", seat, seat, ""},
        {"as long as a line may be", shown(longest), longest, ""},

        {"another user", shown("bob$KEY$1.2.3.4$8000$Room 1$0$$$$$$$$$$"), seat, "does not agree"},
        {"another server", shown("alice$KEY$6.6.6.6$8000$Room 1$0$$$$$$$$$$"), seat, "does not agree"},
        {"another proxy", shown("alice$KEY$1.2.3.4$8000$R$5$6.6.6.6$1080$pu$PASSWORD$1$Hall$T$1$7$"), proxy,
         "does not agree"},
        {"another proxy user", shown("alice$KEY$1.2.3.4$8000$R$5$10.0.0.1$1080$eve$PASSWORD$1$Hall$T$1$7$"), proxy,
         "does not agree"},
        {"another lobby title", shown("alice$KEY$1.2.3.4$8000$R$5$10.0.0.1$1080$pu$PASSWORD$1$Hal$T$1$7$"), proxy,
         "does not agree"},
        {"another watched user", shown("eve$w42.KEY$1.2.3.4$8000$R$43"), spectator, "does not agree"},
        {"a seat for a spectator", shown(spectator), "eve$w42.KEY$1.2.3.4$8000$R$42$", "does not agree"},
        {"a field more", shown(seat) + "x$", seat, "does not agree"},
        {"a field fewer", shown(seat), seat.substr(0, seat.size() - 1), "does not agree"},
        {"no command line", "", seat, "does not agree"},
        {"nothing in the pipe", shown(seat), "", "no line"},
        {"blanks in the pipe", shown(seat), " \n", "no line"},
        {"one byte too long", shown(longest + "x"), longest + "x", "longer than 4096 bytes"},
        {"a control character in the key", shown(seat), seat.substr(0, 9) + '\x01' + seat.substr(9),
         "control character"},
        {"a zero byte in the key", shown(seat), seat.substr(0, 9) + '\0' + seat.substr(9), "control character"},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto line = LineFromChannel(c.commandLine, c.channel, why);
        if (c.why.empty()) {
            ASSERT_TRUE(line) << c.what << ": " << why;
            // The line handed back is the pipe's text without its final line break: one more than
            // the index of the last other character is the length kept.
            EXPECT_EQ(*line, c.channel.substr(0, c.channel.find_last_not_of('\n') + 1)) << c.what;
            continue;
        }
        EXPECT_FALSE(line) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        // The pipe's line carries the secrets, so a reason that quoted it would show them to
        // whoever reads the message.
        EXPECT_EQ(why.find("KEY"), std::string::npos) << c.what << ": the refusal quotes the line";
        EXPECT_EQ(why.find("PASSWORD"), std::string::npos) << c.what << ": the refusal quotes the line";
    }
}

// Blanks in front are skipped, a minus sign is taken, and reading stops at the first character
// that is no digit, so "  42$$$" gives 42. Without leading digits the result is 0 and not an
// error.
TEST(CommandLine, LeadingNumberFollowsTheOrdinaryRule) {
    EXPECT_EQ(LeadingNumber("12345"), 12345);
    EXPECT_EQ(LeadingNumber("  42$$$"), 42);
    EXPECT_EQ(LeadingNumber("-7x"), -7);
    EXPECT_EQ(LeadingNumber("x7"), 0);
    EXPECT_EQ(LeadingNumber(""), 0);
    // Forty nines exceed a 64-bit integer; the check asks for the same result from both calls and
    // fixes no number.
    EXPECT_EQ(LeadingNumber(std::string(40, '9')), LeadingNumber(std::string(40, '9')));
}

TEST(LoginPacketLayout, NameAndKeyInTheirPlaces) {
    StartupSettings s;
    s.UserName = "alice";
    s.LoginKey = "k3y";
    const auto p = BuildLoginPacket(s);
    // Reading the packet back checks name and key by meaning; the comparison with wire::msg::Login
    // at the end also covers bytes ReadLogin does not return.
    const auto login = wire::msg::ReadLogin(p);
    ASSERT_TRUE(login);
    EXPECT_FALSE(login->Rejoin);
    EXPECT_EQ(login->Name, "alice");
    EXPECT_EQ(login->Key, "k3y");
    EXPECT_EQ(p, wire::msg::Login("alice", "k3y"));  // and nothing else in the packet
}

TEST(ScreenGeometry, WindowAndScaleForEachScreen) {
    struct Case {
        int w, h;
        float width, height, pic1Left, pic1Top, pic1Width, pic1Height, scale;
        bool framed;
    };
    // The frame takes 8 pixels left, right and below and 20 above: 1024 + 16 = 1040 and 768 + 28 =
    // 796. Each direction is treated apart: 800x800 gets the top and bottom border but none at the
    // sides, 1920x700 the reverse, and either is enough for FramePainted. A screen too small in
    // one direction already gets the scale 800 / 1024 = 0.78125, even 1920x700 with its ample
    // width.
    const Case cases[] = {
        {1024, 768, 1024, 768, 0, 0, 1024, 768, 1.0f, false},
        {1280, 1024, 1040, 796, 8, 20, 1024, 768, 1.0f, true},
        {800, 600, 800, 600, 0, 0, 800, 600, 0.78125f, false},
        {800, 800, 800, 796, 0, 20, 800, 768, 0.78125f, true},
        {1920, 700, 1040, 700, 8, 0, 1024, 700, 0.78125f, true},
    };
    for (const Case& c : cases) {
        const WindowGeometry g = GeometryForScreen(c.w, c.h);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_FLOAT_EQ(g.Width, c.width);
        EXPECT_FLOAT_EQ(g.Height, c.height);
        EXPECT_FLOAT_EQ(g.Pic1Left, c.pic1Left);
        EXPECT_FLOAT_EQ(g.Pic1Top, c.pic1Top);
        EXPECT_FLOAT_EQ(g.Pic1Width, c.pic1Width);
        EXPECT_FLOAT_EQ(g.Pic1Height, c.pic1Height);
        EXPECT_FLOAT_EQ(g.Scale, c.scale);
        EXPECT_EQ(g.FramePainted, c.framed);
    }
}

TEST(ScreenGeometry, FramePiecesTileTheBorder) {
    // The size is in twips, 15 to a pixel: the full framed window of 1040x796 pixels.
    const auto pieces = FramePieces(15600, 11940);
    long area = 0;
    // Summing the areas finds a gap or an overlap without listing the pieces, as either changes
    // the total. Casting one factor is enough to have the product computed as long.
    for (const FramePiece& p : pieces) area += static_cast<long>(p.DestW) * p.DestH;
    // The eight pieces cover exactly the 120/300/120/120-twip border around the client area.
    EXPECT_EQ(area, 15600L * 11940 - (15600L - 240) * (11940 - 420));
    // 15600 - 120: the third piece starts where the right-hand border does.
    EXPECT_EQ(pieces[2].DestX, 15480);
    EXPECT_EQ(pieces[7].SrcY, 3180);
}

TEST(StartupLoad, LocationFontFollowsScreenAndLength) {
    struct Case {
        int w, h;
        std::string location;
        float font;
    };
    // Two reductions of two points each: the small screen brings one, the longer location (11
    // characters against 6) the other, so both together give 12 - 4 = 8.
    const Case cases[] = {
        {1024, 768, "Room 1", 12},
        {1024, 768, "Eleven char", 10},
        {800, 600, "Room 1", 10},
        {800, 600, "Eleven char", 8},
    };
    for (const Case& c : cases) {
        Rig rig(c.w, c.h);
        // The location travels as the fifth field, and the caption must show it whole whichever
        // font was picked.
        rig.Start("a$b$1.2.3.4$8000$" + c.location + "$0$$$$$$$$$$");
        const Control& loc = *rig.client->F.Main.Location;
        EXPECT_FLOAT_EQ(loc.FontSize, c.font) << c.location << " " << c.w;
        EXPECT_EQ(loc.Caption, c.location);
    }
}

TEST(StartupLoad, SmallScreenMovesTheCornerControls) {
    // The rig gets the screen size before Start, because the controls are placed during the start.
    Rig rig(800, 600);
    rig.Start();
    const MainFormView& m = rig.client->F.Main;
    EXPECT_FLOAT_EQ(m.Host->Left, 6);
    EXPECT_FLOAT_EQ(m.Zhuang->Left, 45);
    EXPECT_FLOAT_EQ(m.Host->Top, 192);
    EXPECT_FLOAT_EQ(m.Sysmsg[1]->FontSize, 8);
    EXPECT_EQ(m.form.ZOf(*m.Pic1), 0);
}

TEST(StartupLoad, EndingPaths) {
    struct Case {
        const char* name;
        std::string line;
        bool otherInstance;
        std::string message;
    };
    // The first row has a usable line, so the other instance alone can end the start. The other
    // three share one message: the user is not told whether the line was empty, the port no number
    // or the name outside ASCII.
    const Case cases[] = {
        {"second instance", Rig::DirectLine(), true, " 银鹤迎春局游戏已经运行！"},
        {"empty line", "   ", false, "本游戏需从游戏大厅中启动！"},
        {"malformed line", "a$b$host$port$R$0$", false, "本游戏需从游戏大厅中启动！"},
        {"no account's name", "\xB0\xA1$b$1.2.3.4$8000$R$0$$$$$$$$$$", false, "本游戏需从游戏大厅中启动！"},
    };
    for (const Case& c : cases) {
        Rig rig;
        // Must be set before Start, which is when the other instance is looked for.
        rig.host.otherInstance = c.otherInstance;
        rig.Start(c.line);
        EXPECT_TRUE(rig.host.ended) << c.name;
        // One box and no second one; an ASSERT, because shown[0] is read next.
        ASSERT_EQ(rig.box.shown.size(), 1u) << c.name;
        EXPECT_EQ(rig.box.shown[0].first, c.message);
        EXPECT_EQ(rig.box.shown[0].second, "警告");
        // The start must end without having tried to connect.
        EXPECT_EQ(rig.socket.Connects, 0) << c.name;
    }
}

TEST(StartupLoad, DirectProxyAndUnknownModes) {
    struct Case {
        std::string line;
        int connects;
        bool loginPending;
    };
    // Mode 0 connects to the server and leaves the login pending. Mode 5 connects as well, but
    // with no login pending, since the other end is the proxy. Mode 3 makes no connection, yet
    // does not end the program.
    const Case cases[] = {
        {"a$b$1.2.3.4$8000$R$0$$$$$$$$$$", 1, true},
        {"a$b$1.2.3.4$8000$R$5$127.0.0.1$1080$u$p$$$$$$", 1, false},  // to the proxy
        {"a$b$1.2.3.4$8000$R$3$$$$$$$$$$", 0, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Start(c.line);
        EXPECT_FALSE(rig.host.ended);
        EXPECT_EQ(rig.socket.Connects, c.connects) << c.line;
        EXPECT_EQ(rig.client->R.Loop.LoginPending, c.loginPending) << c.line;
    }
    // A fresh rig for a closer look at mode 0. With the caption fields empty, the lobby title and
    // the window caption take their defaults, and the lobby link listens under that same caption.
    Rig rig;
    rig.Start("a$b$1.2.3.4$8000$R$0$$$$$$$$$$");
    EXPECT_EQ(rig.socket.ConnectedHost, "1.2.3.4");
    EXPECT_EQ(rig.socket.ConnectedPort, 8000);
    EXPECT_EQ(rig.client->R.Settings.LobbyTitle, "可喜棋苑");
    EXPECT_EQ(rig.client->F.Main.form.Caption, "jjbxj");
    EXPECT_EQ(rig.lobby.listening, "jjbxj");
    EXPECT_EQ(rig.client->F.Main.form.State, WindowState::Minimised);
    EXPECT_EQ(rig.client->F.Main.Sysmsg[0]->Items, std::vector<std::string>{"正在连接服务器..."});
}

TEST(StartupLoad, CustomCaptionKeepsTheLobbyTitleAndShortensTheTurn) {
    Rig rig;
    // The fake lobby already has a window of this title when Start runs. In the line, the eleventh
    // field, 1, turns the custom caption on, and the next two give the lobby's title and the
    // table's.
    rig.lobby.windows.insert("My Lobby");
    rig.Start("a$b$1.2.3.4$8000$R$0$$$$$1$My Lobby$My Table$$$");
    EXPECT_EQ(rig.client->R.Settings.LobbyTitle, "My Lobby");
    EXPECT_EQ(rig.client->F.Main.form.Caption, "My Table");
    EXPECT_EQ(rig.client->R.Table.TurnSeconds, 1);
    // The link listens under the window's caption, so it follows the custom one and not the
    // lobby's title.
    EXPECT_EQ(rig.lobby.listening, "My Table");
}

TEST(StartupLoad, SpectatorTakesTheWatchedUserNumber) {
    Rig rig;
    rig.Start("a$b$1.2.3.4$8000$Room 1$12345");
    EXPECT_TRUE(rig.client->R.Settings.SpectatorMode);
    // The number behind the fifth "$" becomes the key of player 0. It is compared as floating
    // point, which holds 12345 exactly, so plain equality works.
    EXPECT_EQ(rig.client->R.Seating.Players[0].UserKey, 12345.0);
    EXPECT_EQ(rig.client->R.Settings.PropsSwitch, 0);
    // A spectator's line has no proxy mode, and the start connects all the same.
    EXPECT_EQ(rig.socket.Connects, 1);
}

}  // namespace
}  // namespace tg::test
