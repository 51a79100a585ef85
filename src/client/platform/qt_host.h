#pragma once
// The small ports: message boxes, the shell, the process and its screen.

#include <QLockFile>
#include <memory>
#include <string>

#include "platform/table_folders.h"
#include "ports/ports.h"
#include "ui/table_scale.h"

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
    // TABLEGAME_SCREEN=WxH stands in for the real screen size (tests, screenshots). At a table
    // scale above 1 the core sees the screen divided by it (ui/table_scale.h, LogicalScreenFor).
    int ScreenWidthPx() const override;
    int ScreenHeightPx() const override;
    bool AcquireInstanceLock() override;
    std::string ProgramDir() const override;
    // The folders of the plan made by PlanFolders(); before it, the program's own tree.
    TableFolders Folders() const override;
    void EndProcess(int code) override;

    // Decides where the table's files are (platform/table_folders.h), makes the user's folder
    // ready for an installed copy and says on stderr where they are. Once, at start-up.
    void PlanFolders();

    // The table scale for the user's choice on this screen: the choice itself, or for auto the
    // largest that fits the screen's available area (TABLEGAME_SCREEN's size when it is set).
    // Kept: the screen the core sees follows it.
    float ChooseTableScale(const TableScaleChoice& choice);
    float TableScale() const { return tableScale_; }
    const FolderPlan& Plan() const { return plan_; }

    // The program has asked to end; main() returns ExitCode() instead of entering (or
    // staying in) the event loop.
    bool Ended() const { return ended_; }
    int ExitCode() const { return exitCode_; }

  private:
    struct Size {
        int Width, Height;
    };
    Size ScreenSize() const;
    Size RealScreenSize(bool available) const;

    std::unique_ptr<QLockFile> lock_;
    FolderPlan plan_;
    bool planned_ = false;
    bool ended_ = false;
    float tableScale_ = 1.0f;
    int exitCode_ = 0;
};

}  // namespace tg
