#pragma once
// The core's hold on its shell: the ports, the one way the program ends, waits that let other
// events run, and the three lobby-window operations every part of the table uses.

#include <functional>
#include <string>

#include "ports/ports.h"
#include "state/forward.h"

namespace tg {

// Thrown by EndProgram to unwind whatever core code is running; caught at the boundary where
// the shell called into the core (Runtime::Guard).
struct ProgramEnded {
    int Code = 0;
};

class Runtime {
public:
    Runtime(Ports& ports, StartupSettings& settings) : ports_(ports), settings_(settings) {}

    Ports& ports() { return ports_; }
    bool Ended() const { return ended_; }
    int ExitCode() const { return exitCode_; }

    // Ends the program at once: tells the shell, then unwinds the core.
    [[noreturn]] void EndProgram(int code = 0);

    // Runs fn as an entry point from the shell. After the program has ended nothing runs;
    // an unexpected error in the table's procedures is fatal and orderly: the lobby is
    // restored and the program ends.
    void Guard(const std::function<void()>& fn);
    // Run around every entry point (nested ones too) while the program lives: the timer loop
    // brings its counters up to date before an event and plans its next tick after it.
    std::function<void()> BeforeEvent;
    std::function<void()> AfterEvent;
    std::function<void()> Guarded(std::function<void()> fn);

    // Waits, letting other events run. Unwinds if the program ended meanwhile.
    void WaitMs(int ms);
    // Waits, letting other events run, until pred holds or maxMs has passed; true if it held.
    bool WaitUntil(const std::function<bool()>& pred, int maxMs, int stepMs = 10);
    void SleepMs(int ms);
    // An animation whose steps fall due every stepMs from start: when step has not fallen due
    // yet, waits one frame (kFrameMs, letting other events run); otherwise returns at once, so
    // that the caller takes every step due by then without a wait of its own. No screen shows
    // more than a frame in that time; waking for each step would show nothing more.
    void WaitFrameBefore(int64_t start, int step, int stepMs);
    static constexpr int kFrameMs = 15;

    // The lobby window, found by its exact title.
    bool LobbyExists();
    void RestoreLobby();   // ends the program when the lobby window is gone
    void MinimiseLobby();  // ends the program when the lobby window is gone
    void NotifyLobby(int message);  // does nothing when the lobby window is gone

    void ShowMessage(const std::string& text, const std::string& title = "");

private:
    Ports& ports_;
    StartupSettings& settings_;
    bool ended_ = false;
    int exitCode_ = 0;
    int guardDepth_ = 0;
};

}  // namespace tg
