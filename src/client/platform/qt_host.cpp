/*
 * Serves the core as its host on Qt: message boxes, opening addresses, the screen size, the
 * single-instance lock, the folders and the end of the program. Two calls set state that later
 * answers depend on: ChooseTableScale sets the scale ScreenSize works with, and PlanFolders makes
 * the plan Folders reads. Environment variables can switch message boxes to stderr and replace the
 * measured screen size, which helps unattended runs.
 */
#include "platform/qt_host.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wire/lobby_bus.h"

namespace tg {

bool RunningHeadless() {
    const char* headless = std::getenv("TABLEGAME_HEADLESS");
    if (headless && std::strcmp(headless, "1") == 0) return true;
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

void QtMessageBox::Show(const std::string& text, const std::string& title) {
    // A modal box would wait for a click nobody can give, so the text goes to stderr.
    if (RunningHeadless()) {
        std::fprintf(stderr, "messagebox: %s: %s\n", title.c_str(), text.c_str());
        std::fflush(stderr);
        return;
    }
    const QString qtTitle = QString::fromStdString(title);
    const QString qtText = QString::fromStdString(text);
    if (title == "警告")
        QMessageBox::warning(nullptr, qtTitle, qtText, QMessageBox::Ok);
    else
        QMessageBox::information(nullptr, qtTitle, qtText, QMessageBox::Ok);
}

void QtShell::OpenUrl(const std::string& url) {
    QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(url)));
}

QtHost::Size QtHost::RealScreenSize(bool available) const {
    if (const char* forced = std::getenv("TABLEGAME_SCREEN")) {
        int w = 0, h = 0;
        char tail = 0;
        // The %c catches anything after the height: 1280x720 fills two fields and is taken,
        // 1280x720p fills three and is refused. A forced size is returned whatever available says.
        if (std::sscanf(forced, "%dx%d%c", &w, &h, &tail) == 2 && w > 0 && h > 0 && w <= 100000 &&
            h <= 100000)
            return {w, h};
        std::fprintf(stderr, "TableGame: TABLEGAME_SCREEN=%s is not WxH; using the real screen\n",
                     forced);
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize s = available ? screen->availableSize() : screen->size();
        if (!s.isEmpty()) return {s.width(), s.height()};
    }
    return {1024, 768};
}

QtHost::Size QtHost::ScreenSize() const {
    const Size real = RealScreenSize(false);
    const LogicalScreen seen = LogicalScreenFor(tableScale_, real.Width, real.Height);
    return {seen.Width, seen.Height};
}

float QtHost::ChooseTableScale(const TableScaleChoice& choice) {
    // The scale is chosen from the area left free by panels, while ScreenSize converts the whole
    // screen.
    const Size area = RealScreenSize(true);
    tableScale_ = ResolveTableScale(choice, area.Width, area.Height);
    return tableScale_;
}

int QtHost::ScreenWidthPx() const {
    return ScreenSize().Width;
}
int QtHost::ScreenHeightPx() const {
    return ScreenSize().Height;
}

bool QtHost::AcquireInstanceLock() {
    // Replacing a held QLockFile with a new one would release the lock, so a repeated call ends
    // here.
    if (lock_ && lock_->isLocked()) return true;
    const std::string dir = wire::BusDirectory();
    if (!wire::EnsureBusDirectory(dir)) {
        std::fprintf(stderr, "TableGame: cannot make the private directory %s\n", dir.c_str());
        return false;
    }
    lock_ = std::make_unique<QLockFile>(QString::fromStdString(dir + "/TableGame.lock"));
    // A lock left by a process that died is taken over (QLockFile checks the owner).
    return lock_->tryLock(0);
}

std::string QtHost::ProgramDir() const {
    return QCoreApplication::applicationDirPath().toStdString();
}

TableFolders QtHost::Folders() const {
    if (!planned_) return Host::Folders();
    if (!plan_.OwnTree) return plan_.Folders;
    // Here only the configuration folder comes from the plan; the others are the base class's.
    TableFolders own = Host::Folders();
    own.Config = plan_.Folders.Config;
    return own;
}

void QtHost::PlanFolders() {
    const std::string dir = ProgramDir();
    plan_ = PlanTableFolders(dir, [](const char* name) { return std::getenv(name); });
    PrepareUserFolder(plan_, dir);
    PrepareConfigFolder(plan_);
    planned_ = true;
    for (const std::string& note : plan_.Notes) std::fprintf(stderr, "TableGame: %s\n", note.c_str());
    std::fflush(stderr);
}

void QtHost::EndProcess(int code) {
    // The first code wins: EndProcess(3) followed by EndProcess(0) still ends with 3, though exit
    // is called each time, to leave loops entered since.
    if (!ended_) {
        ended_ = true;
        exitCode_ = code;
    }
    // Leaves every running loop; before the main loop runs this is lost, which is why main()
    // also looks at Ended().
    QCoreApplication::exit(exitCode_);
}

}  // namespace tg
