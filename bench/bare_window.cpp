// The memory floor under the table client: a Qt Widgets program and nothing else, set up as
// TableGame sets itself up (the same application font, a 1024x768 window, Chinese text in the
// regular and the bold face). It shows the window, lets it paint, and prints its peak resident
// memory (VmHWM) in KiB on stdout, then ends. The game bench runs it beside the client.
//
//     bare_window [MILLISECONDS]     how long the window stays up (default 3000)

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

long PeakKib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int ms = argc > 1 ? std::atoi(argv[1]) : 3000;
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QString::fromLatin1("Noto Sans CJK SC"), 9));

    QWidget window;
    window.resize(1024, 768);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QString::fromUtf8("正在连接服务器...")));
    auto* bold = new QLabel(QString::fromUtf8("天津麻将 混儿 拉庄"));
    QFont font = bold->font();
    font.setBold(true);
    bold->setFont(font);
    layout->addWidget(bold);
    window.show();

    QTimer::singleShot(ms > 0 ? ms : 3000, &app, [] {
        std::printf("%ld\n", PeakKib());
        QApplication::quit();
    });
    return QApplication::exec();
}
