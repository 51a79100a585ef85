// The table client's shell: the Qt application, the ports on Qt, the core on top of them and
// the window that shows it.

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/client.h"
#include "platform/caret_rest.h"
#include "platform/deferred_sound_device.h"
#include "platform/form_window.h"
#include "platform/lobby_channel.h"
#include "platform/main_window.h"
#include "platform/picture_cache.h"
#include "platform/props_library.h"
#include "platform/qt_event_pump.h"
#include "platform/qt_host.h"
#include "platform/qt_lobby_link.h"
#include "platform/qt_socket.h"
#include "platform/qt_web_panel.h"
#include "platform/test_input_player.h"
#include "tablegame_version.h"
#include "ui/table_scale.h"

namespace {

// The lobby hands over one "$" line (its secrets emptied, see TakeLobbyLine); whatever it is
// split into, the core sees the arguments after the program name joined by single blanks. The
// table scale option is the shell's own and is taken out first (ui/table_scale.h).
std::string ProcessCommandLine(int argc, char** argv, tg::TableScaleChoice& scale) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    std::string problem;
    scale = tg::TakeTableScaleOption(args, std::getenv("TABLEGAME_TABLE_SCALE"), problem);
    if (!problem.empty()) std::fprintf(stderr, "TableGame: %s\n", problem.c_str());
    std::string line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) line += ' ';
        line += args[i];
    }
    return line;
}

// The line to start with: the lobby's pipe's when the environment names one (the command line
// then lacks the login key and the proxy password), else the command line as it is, for a table
// started by hand. False with the reason when a named pipe gives no line the table can take.
bool TakeLobbyLine(std::string& commandLine, std::string& whyNot) {
    const tg::LobbyChannel channel = tg::ReadLobbyChannel();
    if (channel.Got == tg::LobbyChannel::State::Absent) return true;
    if (channel.Got == tg::LobbyChannel::State::Refused) {
        whyNot = channel.Why;
        return false;
    }
    auto line = tg::LineFromChannel(commandLine, channel.Line, whyNot);
    if (!line) return false;
    commandLine = std::move(*line);
    return true;
}

bool EnvIs(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

// What a person sees of the table: the table window with the small windows that stand over
// it, the ones kept on top last, each inside its outline and at its opacity.
QImage ScreenOfTable(tg::MainWindow& window,
                     const std::vector<std::unique_ptr<tg::FormWindow>>& formWindows) {
    QImage shot = window.Grab();
    QPainter painter(&shot);
    for (const bool topmost : {false, true}) {
        for (const auto& secondary : formWindows) {
            if (!secondary->isVisible() || secondary->windowOpacity() <= 0 ||
                secondary->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != topmost)
                continue;
            const QPoint at = secondary->geometry().topLeft() - window.geometry().topLeft();
            if (!QRect(at, secondary->size()).intersects(shot.rect())) continue;
            painter.save();
            painter.translate(at);
            if (!secondary->mask().isEmpty()) painter.setClipRegion(secondary->mask());
            painter.setOpacity(secondary->windowOpacity());
            painter.drawImage(0, 0, secondary->Grab());
            painter.restore();
        }
    }
    return shot;
}

// TABLEGAME_SCREENSHOT=<png path> with TABLEGAME_SCREENSHOT_AFTER_MS=<n>: the table as it is
// seen is saved once, n ms after start-up (for tests and for people looking at a table).
void ScheduleScreenshot(QObject& owner, std::function<QImage()> screen) {
    const char* path = std::getenv("TABLEGAME_SCREENSHOT");
    if (!path || !*path) return;
    int afterMs = 1000;
    if (const char* after = std::getenv("TABLEGAME_SCREENSHOT_AFTER_MS"); after && *after)
        afterMs = std::max(0, std::atoi(after));
    const std::string target = path;
    QTimer::singleShot(afterMs, &owner, [screen = std::move(screen), target] {
        const bool saved = screen().save(QString::fromStdString(target), "PNG");
        std::fprintf(stderr, saved ? "screenshot: %s\n" : "screenshot: cannot write %s\n",
                     target.c_str());
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("TableGame %s\n", TG_VERSION);
        return 0;
    }
    // Read before Qt takes its own options out of argv, and the lobby's pipe before any thread
    // starts, since taking it changes the environment.
    tg::TableScaleChoice scaleChoice;
    std::string commandLine = ProcessCommandLine(argc, argv, scaleChoice);
    std::string lineRefused;
    const bool lineTaken = TakeLobbyLine(commandLine, lineRefused);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TableGame"));
    // Only the core ends the program (closing the window asks it); dialogs shown while the
    // table window is hidden must not end it either.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setFont(QFont(QString::fromLatin1("Noto Sans CJK SC"), 9));
    if (!lineTaken) {
        // What the table says to a line the lobby cannot have built; the log says why.
        std::fprintf(stderr, "TableGame: %s\n", lineRefused.c_str());
        tg::QtMessageBox().Show("本游戏需从游戏大厅中启动！", "警告");
        return 1;
    }
    // The chat box's caret stops blinking after ten quiet seconds.
    tg::CaretRest caretRest;

    tg::QtSocket socket;
    tg::QtLobbyLink lobby;
    tg::QtEventPump pump;
    tg::DeferredSoundDevice sound;
    tg::QtMessageBox messageBox;
    tg::QtShell shell;
    tg::QtHost host;
    // Where the sounds, the rules page and the props component are, and where the records and
    // the user's phrases are kept: the build's own tree, or an installed copy's folders.
    host.PlanFolders();
    tg::QtWebPanel advert, shufflePage;
    // The rules page, a file shipped with the table (Host::Folders), shown in the window.
    tg::QtWebPanel rulesPanel(tg::QtWebPanel::Pages::Local);
    tg::Ports ports{socket, lobby, pump, sound, messageBox, shell, host, &advert, &shufflePage, &rulesPanel};
    // The props component: "plugin/tools/PropDll.so" in its tree (Host::Folders), when it is there.
    tg::PropsLibraryLoader propsLoader;
    ports.props = &propsLoader;

    tg::Client client(ports);
    client.InspectionEnabled = EnvIs("TABLEGAME_INSPECT", "1");

    // The table's size on this screen: the core lays out the logical table, the windows draw
    // it this many times as large.
    const float tableScale = host.ChooseTableScale(scaleChoice);

    tg::PictureCache pictures;
    tg::MainWindow window(client.F.Main, pictures,
                          [&client] { return client.R.Settings.FramePainted; });
    window.SetTableScale(tableScale);
    window.ShowPagesOf(*client.F.Main.RulesPage, rulesPanel);
    window.OnCloseRequested = [&client] { client.Close(); };
    window.OnInput = [&client](const tg::InputEvent& e) { client.OnInput(e); };
    // Every other form of the table has a window of its own from the start, above the table
    // window, shown and hidden as its form says. Destroyed before the table window.
    std::vector<std::unique_ptr<tg::FormWindow>> formWindows;
    for (tg::Form* form : client.F.All()) {
        if (form == &client.F.Main.form) continue;
        auto secondary = std::make_unique<tg::FormWindow>(*form, pictures, &window);
        secondary->SetTableScale(tableScale);
        secondary->OnInput = [&client](const tg::InputEvent& e) { client.OnInput(e); };
        formWindows.push_back(std::move(secondary));
    }
    pump.FlushPainting = [&window, &formWindows] {
        window.FlushPainting();
        for (const auto& secondary : formWindows) secondary->FlushPainting();
    };
    window.OnWindowStateChanged = [&client](tg::WindowState s) { client.OnWindowStateChanged(s); };
    const auto screen = [&window, &formWindows] { return ScreenOfTable(window, formWindows); };
    ScheduleScreenshot(window, screen);
    // The test hook's input and screenshot lines, honoured like "inspect" only with
    // TABLEGAME_INSPECT=1. Input goes to the visible window of the named form as real events.
    lobby.OnTestInput = [&client, &window, &formWindows](const tg::TestInput& in) {
        if (!client.InspectionEnabled) return;
        tg::FormWidget* target = nullptr;
        if (in.What == tg::TestInput::Kind::Key || in.Form == window.ModelForm().Name) {
            target = &window;
        } else {
            for (const auto& secondary : formWindows)
                if (secondary->ModelForm().Name == in.Form) target = secondary.get();
        }
        if (!target) return;
        // What the model says now is what a person would see and point at.
        target->SyncNow();
        if (!target->isVisible()) return;
        tg::PlayTestInput(*target, in);
    };
    lobby.OnScreenshot = [&client, &screen](const std::string& path) {
        if (!client.InspectionEnabled) return;
        const std::string tmp = path + ".tmp.png";
        if (screen().save(QString::fromStdString(tmp), "PNG"))
            std::rename(tmp.c_str(), path.c_str());
    };

    client.Load(commandLine);
    if (host.Ended()) return host.ExitCode();
    window.SyncNow();
    for (const auto& secondary : formWindows) secondary->SyncNow();

    const int rc = QApplication::exec();
    return host.Ended() ? host.ExitCode() : rc;
}
