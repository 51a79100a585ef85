// The table's end of the lobby's pipe: real pipes, read as the program reads them at start-up.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/lobby_channel.h"
#include "wire/table_line.h"

namespace tg::test {
namespace {

using State = LobbyChannel::State;

// Drives ReadLobbyChannel with real pipes and checks its three outcomes: no variable, a line read
// to the end of the pipe, or a refusal with a reason. Each case prepares a pipe, may close its
// writing end, puts a descriptor number or a bad value in the variable and reads with a time
// limit. A Pipe closes only its writing end when destroyed; the reading end is closed by the
// reader if the variable names it, and otherwise by the test.
struct Pipe {
    int Read = -1, Write = -1;
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        Read = fds[0];
        Write = fds[1];
    }
    ~Pipe() {
        if (Write >= 0) ::close(Write);
    }
    // The whole text is written before anyone reads, so it has to fit the pipe's buffer; the
    // longest here is one byte over kTableLineMax.
    void Put(const std::string& text) {
        ASSERT_EQ(::write(Write, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void CloseWrite() {
        ::close(Write);
        // Keeps the destructor from closing the same number again, when it may already belong to
        // another descriptor.
        Write = -1;
    }
};

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) >= 0; }

TEST(LobbyChannel, WithoutTheVariableTheCommandLineIsTheLine) {
    ::unsetenv(wire::kTableLineFdVariable);
    // Only an unset variable is Absent; one that is set but empty is Refused, as the "=" case
    // below shows.
    EXPECT_EQ(ReadLobbyChannel(100).Got, State::Absent);
}

TEST(LobbyChannel, ReadsThePipeToItsEndWithinItsBounds) {
    const std::string line = "alice$K3Y-0123$1.2.3.4$8000$R$0$$$$$$$$$$";
    const std::string longest(wire::kTableLineMax, 'q');
    struct Case {
        const char* what;
        std::optional<std::string> written;  // unset: the variable names a descriptor not open
        bool closed;                         // the writer closed its end
        std::string variable;                // empty: the pipe's own number; "=": set but empty
        State got;
        std::string readOrWhy;               // the line read, or a piece of the refusal
    };
    // End of file is what completes a line: a whole line from a writer that stays open is refused
    // after 300 ms, while a closed pipe with nothing in it reads as an empty line.
    const Case cases[] = {
        {"a line", line, true, "", State::Read, line},
        {"as long as a line may be", longest, true, "", State::Read, longest},
        {"nothing at all", "", true, "", State::Read, ""},
        {"a byte too many", longest + "q", true, "", State::Refused, "more than 4096 bytes"},
        {"too many from a writer still writing", longest + "q", false, "", State::Refused, "more than 4096 bytes"},
        {"a writer that never closes", line, false, "", State::Refused, "not closed within 300 ms"},
        {"no descriptor open there", std::nullopt, true, "", State::Refused, "is not open"},
        {"not a number", line, true, "3x", State::Refused, "names no descriptor"},
        {"a negative number", line, true, "-1", State::Refused, "names no descriptor"},
        {"an empty number", line, true, "=", State::Refused, "names no descriptor"},
        {"a number no descriptor has", line, true, "99999999999", State::Refused, "names no descriptor"},
        {"the table's own log", line, true, "2", State::Refused, "is a standard stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pipe pipe;
        if (c.written) pipe.Put(*c.written);
        if (c.closed) pipe.CloseWrite();
        const int fd = pipe.Read;
        if (!c.written) ::close(fd);  // the number the variable names, now closed
        const std::string variable = c.variable == "=" ? "" : c.variable.empty() ? std::to_string(fd) : c.variable;
        ::setenv(wire::kTableLineFdVariable, variable.c_str(), 1);

        const auto start = std::chrono::steady_clock::now();
        const LobbyChannel got = ReadLobbyChannel(300);
        const auto took = std::chrono::steady_clock::now() - start;

        EXPECT_EQ(got.Got, c.got);
        if (c.got == State::Read) {
            EXPECT_EQ(got.Line, c.readOrWhy);
        } else {
            EXPECT_NE(got.Why.find(c.readOrWhy), std::string::npos) << got.Why;
            // K3Y occurs in the sample line and qq in the overlong one, so a reason quoting either
            // would be caught.
            EXPECT_EQ(got.Why.find("K3Y"), std::string::npos) << "the refusal quotes the line";
            EXPECT_EQ(got.Why.find("qq"), std::string::npos) << "the refusal quotes the line";
            EXPECT_TRUE(got.Line.empty());
        }
        // 200 ms is below the 300 ms limit, so waiting out the limit on a closed pipe fails here.
        EXPECT_LT(took, std::chrono::milliseconds(c.closed ? 200 : 1500)) << "waited for a pipe already done";
        // Nothing the table starts later inherits the variable or the descriptor.
        EXPECT_EQ(std::getenv(wire::kTableLineFdVariable), nullptr);
        if (c.variable.empty() && c.written)
            EXPECT_FALSE(IsOpen(fd)) << "the pipe was left open";
        else if (c.written)
            ::close(fd);  // a pipe the variable did not name
    }
}

}  // namespace
}  // namespace tg::test
