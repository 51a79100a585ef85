#pragma once
// The small ports: message boxes, the shell, the process and its screen.

#include <QLockFile>
#include <memory>
#include <string>

#include "ports/ports.h"

namespace tg {

// True when nobody can answer a dialog: TABLEGAME_HEADLESS=1 or the offscreen platform.
bool RunningHeadless();

class QtMessageBox : public MessageBox {
  public:
    // Headless runs print "messagebox: <title>: <text>" to stderr and go on at once.
    void Show(const std::string& text, const std::string& title) override;
};

class QtShell : public Shell {
  public:
    void OpenUrl(const std::string& url) override;
};

class QtHost : public Host {
  public:
    // TABLEGAME_SCREEN=WxH stands in for the real screen size (tests, screenshots).
    int ScreenWidthPx() const override;
    int ScreenHeightPx() const override;
    bool AcquireInstanceLock() override;
    std::string ProgramDir() const override;
    void EndProcess(int code) override;

    // The program has asked to end; main() returns ExitCode() instead of entering (or
    // staying in) the event loop.
    bool Ended() const { return ended_; }
    int ExitCode() const { return exitCode_; }

  private:
    struct Size {
        int Width, Height;
    };
    Size ScreenSize() const;

    std::unique_ptr<QLockFile> lock_;
    bool ended_ = false;
    int exitCode_ = 0;
};

}  // namespace tg
