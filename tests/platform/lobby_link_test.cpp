// The window-message bus between two real links in one process, and raw peers that write
// whatever they like to a window's socket.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalSocket>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt_event_pump.h"
#include "platform/qt_lobby_link.h"
#include "platform_test_support.h"
#include "wire/lobby_bus.h"

namespace tg::test {
namespace {

// Exercises QtLobbyLink over real local sockets, with sender and receiver in one process. The
// fixture opens a table window before each of its tests; messages then reach it from a second link
// through PostMessage or as raw bytes through WriteRaw. What the table accepts lands as text in
// its log, which the tests compare after WaitFor has seen enough entries, because delivery needs
// the event loop to run. The parser for test-input lines is checked directly, without a socket.
constexpr const char* kTableTitle = "jjbxj";
constexpr const char* kLobbyTitle = "可喜棋苑";

// A link that notes everything it receives, in order, as readable lines.
struct RecordingLink {
    QtLobbyLink link;
    std::vector<std::string> log;

    // The handlers capture this, so a RecordingLink must stay at one address once it is built.
    RecordingLink() {
        link.OnMessage = [this](int m, int64_t w, int64_t l) {
            log.push_back(std::to_string(m) + " " + std::to_string(w) + " " + std::to_string(l));
        };
        link.OnInspect = [this](const std::string& path) { log.push_back("inspect " + path); };
        // Only the key code or the form name is logged, so "input MainForm click 1 2" becomes
        // "input MainForm"; the action and coordinates are checked in the parser test instead.
        link.OnTestInput = [this](const TestInput& in) {
            log.push_back(in.What == TestInput::Kind::Key ? "key " + std::to_string(in.KeyCode)
                                                          : "input " + in.Form);
        };
        link.OnScreenshot = [this](const std::string& path) { log.push_back("screenshot " + path); };
    }
};

class LobbyLinkTest : public BusDirectoryTest {
  protected:
    // The base set-up runs before the link opens its socket. A failed assertion here keeps the
    // test body from running.
    void SetUp() override {
        BusDirectoryTest::SetUp();
        table = std::make_unique<RecordingLink>();
        table->link.Listen(kTableTitle);
        ASSERT_TRUE(table->link.Listening()) << table->link.ListenError();
    }

    // Writes the chunks to the table's socket as a foreign peer would, one read apart.
    void WriteRaw(const std::vector<std::string>& chunks) {
        // The peer bypasses QtLobbyLink's own sending code, so it can send malformed lines, split
        // one line over several writes or leave out the final newline. A failed assertion in here
        // leaves only this helper, not the calling test.
        QLocalSocket peer;
        peer.connectToServer(QString::fromStdString(wire::WindowSocketPath(kTableTitle)));
        ASSERT_TRUE(peer.waitForConnected(kEventTimeoutMs));
        for (const std::string& chunk : chunks) {
            peer.write(chunk.data(), static_cast<qint64>(chunk.size()));
            ASSERT_TRUE(peer.waitForBytesWritten(kEventTimeoutMs));
            // Lets the table read this chunk on its own before the next one comes.
            QTest::qWait(20);
        }
        // Closing the connection is what ends a last line that has no newline.
        peer.disconnectFromServer();
    }

    std::unique_ptr<RecordingLink> table;
};

TEST_F(LobbyLinkTest, PostsFindAndReachWindowsBothWays) {
    RecordingLink lobby;
    lobby.link.Listen(kLobbyTitle);
    ASSERT_TRUE(lobby.link.Listening()) << lobby.link.ListenError();

    EXPECT_TRUE(lobby.link.WindowExists(kTableTitle));
    EXPECT_TRUE(table->link.WindowExists(kLobbyTitle));
    EXPECT_FALSE(table->link.WindowExists("no such window"));
    EXPECT_FALSE(table->link.PostMessage("no such window", 22, 0, 0));
    // Titles are exact: a near miss is another window.
    EXPECT_FALSE(table->link.WindowExists("jjbxj "));

    // A true result does not mean that the handler has run, hence the wait below. The values cover
    // a negative w and an l beyond 32 bits: 1LL << 40 must arrive as 1099511627776.
    ASSERT_TRUE(lobby.link.PostMessage(kTableTitle, wire::wm::SysCommand, wire::wm::ScRestore, 0));
    ASSERT_TRUE(lobby.link.PostMessage(kTableTitle, wire::wm::User, -7, 1LL << 40));
    ASSERT_TRUE(table->link.PostMessage(kLobbyTitle, wire::wm::Clear, 0, 0));
    ASSERT_TRUE(WaitFor([&] { return table->log.size() == 2 && lobby.log.size() == 1; }));
    EXPECT_EQ(table->log, (std::vector<std::string>{"274 61728 0", "1024 -7 1099511627776"}));
    EXPECT_EQ(lobby.log, (std::vector<std::string>{"771 0 0"}));
}

TEST_F(LobbyLinkTest, ReadsOnlyWellFormedLinesFromAConnection) {
    // Reads as "22 0 0" but is longer than any line of ours.
    const std::string overlong = "22 0 " + std::string(QtLobbyLink::kMaxLineBytes, '0');
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> expected;  // the last entry arriving means all have
    };
    // Each case ends with a line that is accepted, so once that one is logged the refused lines
    // before it have been dealt with. In the split case, "27", "4 61728" and " 0" join to 274
    // 61728 0 and the CR is dropped. Where an overlong line arrives without its newline, the "22 0
    // 0" in the next chunk is still its tail and must not be logged.
    const std::vector<Case> cases = {
        {"several lines share a connection",
         {"22 0 0\n771 0 0\n1127 5 -3\n"},
         {"22 0 0", "771 0 0", "1127 5 -3"}},
        {"garbage around a good line is ignored",
         {"hello\n22 0\n22 0 0 0\n 22 0 0\n70000 0 0\n\n274 61472 0\n"},
         {"274 61472 0"}},
        {"a line may be split over reads and end in CR LF",
         {"27", "4 61728", " 0\r\n771 0 0\n"},
         {"274 61728 0", "771 0 0"}},
        {"an overlong line is dropped even when it comes whole",
         {overlong + "0\n1126 0 0\n"},
         {"1126 0 0"}},
        {"the last line needs no newline", {"22 0 0\n1125 0 0"}, {"22 0 0", "1125 0 0"}},
        {"an overlong line is dropped whole, even across reads",
         {overlong.substr(0, 3000), overlong.substr(3000) + "\n1126 0 0\n"},
         {"1126 0 0"}},
        {"the rest of an overlong line is not read as a line of its own",
         {overlong, "22 0 0\n1126 0 0\n"},
         {"1126 0 0"}},
        {"test-hook lines come in order with the others",
         {"input MainForm click 1 2\n22 0 0\nkey 27\nscreenshot /tmp/a.png\nscreenshot a.png\n"
          "input MainForm tap 1 2\n771 0 0\n"},
         {"input MainForm", "22 0 0", "key 27", "screenshot /tmp/a.png", "771 0 0"}},
        {"inspect takes an absolute path only",
         {"inspect relative/snap.json\ninspect\ninspect /tmp/snap shot.json\n22 0 0\n"},
         {"inspect /tmp/snap shot.json", "22 0 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one table, so entries from the previous case have to go first.
        table->log.clear();
        WriteRaw(c.chunks);
        // Waiting for at least the expected count lets a wrongly accepted line end the wait too;
        // the exact comparison then reports it.
        EXPECT_TRUE(WaitFor([&] { return table->log.size() >= c.expected.size(); }));
        EXPECT_EQ(table->log, c.expected);
    }
}

TEST_F(LobbyLinkTest, AHandlerThatWaitsStillReceivesTheNextMessage) {
    // The core waits inside a message handler with other events running; a message that
    // comes meanwhile is handled inside that wait, not after it.
    QtEventPump pump;
    RecordingLink lobby;
    std::vector<std::string> order;
    // This replaces the recording handler, so the messages go to order and not to the table's log.
    table->link.OnMessage = [&](int m, int64_t, int64_t) {
        if (m == 1) {
            order.push_back("begin 1");
            ASSERT_TRUE(lobby.link.PostMessage(kTableTitle, 2, 0, 0));
            // The pump runs events while message 1 is still being handled, so the handler is
            // entered again for message 2 and brings order to two entries. The loop gives up after
            // 100 turns of 50 ms, so a message that is held back shows as "end 1" before "2" and
            // not as a hang.
            for (int i = 0; i < 100 && order.size() < 2; ++i) pump.WaitMs(50);
            order.push_back("end 1");
        } else {
            order.push_back(std::to_string(m));
        }
    };
    ASSERT_TRUE(lobby.link.PostMessage(kTableTitle, 1, 0, 0));
    ASSERT_TRUE(WaitFor([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"begin 1", "2", "end 1"}));
}

// The parser is a free function, so no fixture or bus directory is needed.
TEST(TestInputLine, ParsesExactlyTheHooksLinesAndClampsWhereItSays) {
    using K = TestInput::Kind;
    // Right defaults to false, so a line with "left" and a line with no button have the same
    // expected value.
    const auto mouse = [](K kind, const char* form, int x, int y, bool right = false) {
        TestInput in;
        in.What = kind;
        in.Form = form;
        in.X = x, in.Y = y, in.Right = right;
        return in;
    };
    const auto key = [](int code) {
        TestInput in;
        in.What = K::Key;
        in.KeyCode = code;
        return in;
    };
    const int far = TestInput::kMaxCoordinate;
    struct Case {
        const char* line;
        std::optional<TestInput> expected;
    };
    // Key codes run from 1 to 255, with 0 and 256 refused. Coordinates are whole numbers with an
    // optional minus sign: 999999 is clamped to kMaxCoordinate, but the seven digits of 1234567
    // are refused outright. Fields are split by exactly one space, and words are case-sensitive.
    const std::vector<Case> cases = {
        {"input MainForm click 412 487", mouse(K::Click, "MainForm", 412, 487)},
        {"input MainForm move 0 0", mouse(K::Move, "MainForm", 0, 0)},
        {"input Score down 5 6 right", mouse(K::Down, "Score", 5, 6, true)},
        {"input Hero up 5 6 left", mouse(K::Up, "Hero", 5, 6)},
        {"input OtherExit dblclick 7 8", mouse(K::DblClick, "OtherExit", 7, 8)},
        // Points far outside every window are clamped, not refused.
        {"input MainForm move 999999 -999999", mouse(K::Move, "MainForm", far, -far)},
        {"input MainForm move -3 20", mouse(K::Move, "MainForm", -3, 20)},
        {"key 27", key(27)},
        {"key 112", key(112)},
        {"key 255", key(255)},
        // Anything else is not a line of the hook.
        {"", std::nullopt},
        {"key", std::nullopt},
        {"key 0", std::nullopt},
        {"key 256", std::nullopt},
        {"key -1", std::nullopt},
        {"key 1x", std::nullopt},
        {"key 27 0", std::nullopt},
        {"key  27", std::nullopt},
        {"input MainForm click 1", std::nullopt},
        {"input MainForm click 1 2 left extra", std::nullopt},
        {"input MainForm click 1 2 middle", std::nullopt},
        {"input MainForm tap 1 2", std::nullopt},
        {"input MainForm Click 1 2", std::nullopt},
        {"input Main.Form click 1 2", std::nullopt},
        {"input MainForm click 1.5 2", std::nullopt},
        {"input MainForm click 1 2 ", std::nullopt},
        {" input MainForm click 1 2", std::nullopt},
        {"input MainForm click 1  2", std::nullopt},
        {"input MainForm click 1234567 2", std::nullopt},
        {"input MainForm click - 2", std::nullopt},
        {"input MainForm click +1 2", std::nullopt},
        {"input MainForm\tclick 1 2", std::nullopt},
        {"INPUT MainForm click 1 2", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The whole optional is compared, so a refused line must give nullopt and not a default
        // TestInput.
        EXPECT_EQ(ParseTestInputLine(c.line), c.expected);
    }
    // One character over the longest allowed form name is enough to refuse the line.
    EXPECT_FALSE(ParseTestInputLine("input " + std::string(TestInput::kMaxFormName + 1, 'F') +
                                    " click 1 2"));
}

// A socket file left by a process that died: bound, never listened on, never removed.
void LeaveStaleSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Zeroing the address and copying at most one byte less than sun_path holds keeps the path
    // terminated.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // Binding creates the socket file, and closing the descriptor does not remove it. What remains
    // is a path that exists but refuses connections.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

TEST_F(LobbyLinkTest, ListenTakesOverStaleEndpointsButNotLiveOnes) {
    // A live window already holds the table's title: a second one must not steal it.
    RecordingLink second;
    second.link.Listen(kTableTitle);
    EXPECT_FALSE(second.link.Listening());
    EXPECT_NE(second.link.ListenError().find("already"), std::string::npos);
    // This link never listens: a sender needs no window of its own.
    RecordingLink lobby;
    ASSERT_TRUE(lobby.link.PostMessage(kTableTitle, 22, 0, 0));
    ASSERT_TRUE(WaitFor([&] { return !table->log.empty(); }));
    // The message has reached the first window by now, so the failed Listen did not divert it.
    EXPECT_TRUE(second.log.empty());

    // A dead one's socket file is removed and the title taken.
    const std::string title = "Custom Table";
    LeaveStaleSocket(wire::WindowSocketPath(title));
    // The file is there, but a window counts as existing only when something answers behind it.
    EXPECT_FALSE(lobby.link.WindowExists(title));
    // The link whose first Listen failed is used again, so a failure does not spoil it for another
    // title.
    second.link.Listen(title);
    ASSERT_TRUE(second.link.Listening()) << second.link.ListenError();
    ASSERT_TRUE(lobby.link.PostMessage(title, 771, 0, 0));
    ASSERT_TRUE(WaitFor([&] { return !second.log.empty(); }));
    EXPECT_EQ(second.log, (std::vector<std::string>{"771 0 0"}));

    // Listening under a new caption gives up the old one.
    second.link.Listen("Renamed");
    EXPECT_TRUE(lobby.link.WindowExists("Renamed"));
    // A link holds one title at a time, so senders using the old caption no longer find it.
    EXPECT_FALSE(lobby.link.WindowExists(title));
}

TEST_F(LobbyLinkTest, EndpointDirectoryIsPrivate) {
    struct stat st {};
    ASSERT_EQ(::stat(BusDir().c_str(), &st), 0);
    // The mask drops the file-type bits and leaves the permissions: 0700 gives the owner full
    // access and group and others none.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace tg::test
