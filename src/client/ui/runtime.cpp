/*
 * Carries calls between the core and its shell, and ends the program by exception. EndProgram sets
 * ended_ and throws ProgramEnded, which Guard catches at the entry point; the waits and
 * ShowMessage throw it again if an event they let in ended the program.
 */
#include "ui/runtime.h"

#include <cstdio>
#include <exception>

#include "state/startup_settings.h"
#include "wire/lobby_bus.h"

namespace tg {

void Runtime::EndProgram(int code) {
    if (!ended_) {
        std::fprintf(stderr, "TableGame: the program ends (%d)\n", code);
        ended_ = true;
        exitCode_ = code;
        ports_.host.EndProcess(code);
    }
    // Thrown on repeated calls too, so the caller never continues, though the shell is told once.
    throw ProgramEnded{code};
}

void Runtime::Guard(const std::function<void()>& fn) {
    if (ended_) return;
    ++guardDepth_;
    try {
        if (BeforeEvent) BeforeEvent();
        fn();
        if (AfterEvent && !ended_) AfterEvent();
    } catch (const ProgramEnded&) {
        // Already handed to the shell; nothing more runs.
    } catch (const std::exception& e) {
        std::fprintf(stderr, "TableGame: fatal error: %s\n", e.what());
        // If the lobby window is gone, RestoreLobby itself ends the program with code 0 and the
        // code 1 below is not reached.
        try {
            RestoreLobby();
            EndProgram(1);
        } catch (const ProgramEnded&) {
        }
    }
    --guardDepth_;
}

std::function<void()> Runtime::Guarded(std::function<void()> fn) {
    return [this, fn = std::move(fn)] { Guard(fn); };
}

void Runtime::WaitMs(int ms) {
    ports_.pump.WaitMs(ms);
    if (ended_) throw ProgramEnded{exitCode_};
}

bool Runtime::WaitUntil(const std::function<bool()>& pred, int maxMs, int stepMs) {
    // pred is tested before the clock, so a maxMs of 0 still tests it once; the last wait may
    // overrun the deadline.
    const int64_t deadline = ports_.pump.NowMs() + maxMs;
    while (!pred()) {
        if (ports_.pump.NowMs() >= deadline) return false;
        WaitMs(stepMs);
    }
    return true;
}

void Runtime::SleepMs(int ms) { ports_.pump.SleepMs(ms); }

void Runtime::WaitFrameBefore(int64_t start, int step, int stepMs) {
    // With a stepMs of 10, step 3 falls due at start + 30. The product is taken in 64 bits so it
    // cannot overflow int.
    if (ports_.pump.NowMs() < start + int64_t{step} * stepMs) WaitMs(kFrameMs);
}

bool Runtime::LobbyExists() { return ports_.lobby.WindowExists(settings_.LobbyTitle); }

void Runtime::RestoreLobby() {
    if (!ports_.lobby.PostMessage(settings_.LobbyTitle, wire::wm::SysCommand, wire::wm::ScRestore, 0))
        EndProgram(0);
}

void Runtime::MinimiseLobby() {
    if (!ports_.lobby.PostMessage(settings_.LobbyTitle, wire::wm::SysCommand, wire::wm::ScMinimize,
                                  0))
        EndProgram(0);
}

void Runtime::NotifyLobby(int message) {
    ports_.lobby.PostMessage(settings_.LobbyTitle, message, 0, 0);
}

void Runtime::ShowMessage(const std::string& text, const std::string& title) {
    ports_.messageBox.Show(text, title);
    if (ended_) throw ProgramEnded{exitCode_};
}

}  // namespace tg
