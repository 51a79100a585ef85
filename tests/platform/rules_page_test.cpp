// The rules page as the player sees it: the 规则 button on the real table window shows the page
// the build made from docs/rules.md, read from the program's own tree, over the table; kept
// under build/artifacts/ for people to look at.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCursor>
#include <string>

#include "fakes.h"
#include "platform/main_window.h"
#include "platform/picture_cache.h"
#include "platform/qt_web_panel.h"
#include "platform_test_support.h"
#include "ui/forms.h"

namespace tg::test {
namespace {

TEST(RenderRulesPage, TheRulesButtonShowsTheShippedRulesOverTheTable) {
#ifndef TG_RULES_PAGE
    GTEST_SKIP() << "the build made no rules page (no Python-Markdown)";
#else
    // The table in a tree of its own, with the page the build made.
    QTemporaryDir tree;
    ASSERT_TRUE(QDir(tree.path()).mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(QDir(tree.path()).mkpath(QStringLiteral("common")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TG_RULES_PAGE), tree.path() + QStringLiteral("/common/rules.html")));
    QtWebPanel rules(QtWebPanel::Pages::Local);
    Rig rig{1024, 768};
    rig.host.programDir = tree.path().toStdString() + "/bin";
    rig.ports.rules = &rules;
    Client& c = *rig.client;
    c.web.Attach();  // the panel of the shell, instead of the fake the rig began with
    rig.SeatTable(0);
    PictureCache pictures;
    MainWindow window(c.F.Main, pictures, [] { return false; });
    window.ShowPagesOf(*c.F.Main.RulesPage, rules);
    window.SyncNow();
    QTextBrowser* view = window.PageViewOf(*c.F.Main.RulesPage);
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->isVisibleTo(&window));

    InputEvent click;
    click.Kind = InputEvent::Type::Click;
    click.OnForm = &c.F.Main.form;
    click.Target = c.F.Main.AnNiu[7];
    c.OnInput(click);
    ASSERT_TRUE(WaitFor([&] {
        window.SyncNow();
        return c.F.Main.RulesPage->Visible && view->isVisibleTo(&window);
    }));
    EXPECT_EQ(c.F.Main.RulesPage->ToolTip, "Tianjin rules as tianjin-server plays them");
    EXPECT_EQ(view->geometry(), QRect(152, 92, 720, 586));

    // The whole of docs/rules.md: every heading, and the tables with their cells.
    QFile source(QStringLiteral(TG_RULES_MD));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString markdown = QString::fromUtf8(source.readAll());
    const QString shown = view->toPlainText();
    static const QRegularExpression heading(QStringLiteral("^#+\\s+(.+)$"), QRegularExpression::MultilineOption);
    int headings = 0;
    for (auto it = heading.globalMatch(markdown); it.hasNext(); ++headings) {
        const QString text = it.next().captured(1).remove(QLatin1Char('`'));
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    }
    EXPECT_GE(headings, 10);
    EXPECT_GE(view->document()->toHtml().count(QStringLiteral("<table")), 4);
    EXPECT_TRUE(shown.contains(QStringLiteral("双混吊")));
    // Longer than the panel: it scrolls.
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);

    const QImage image = window.Grab();
    QDir().mkpath(QStringLiteral(TG_ARTIFACTS_DIR));
    image.save(QStringLiteral(TG_ARTIFACTS_DIR "/table_rules_page_1024.png"), "PNG");
    // Paper over the felt, with dark text on it.
    int paper = 0, ink = 0;
    for (int y = 100; y < 660; y += 4)
        for (int x = 170; x < 850; x += 4) {
            const QColor px = image.pixelColor(x, y);
            if (px.red() > 235 && px.green() > 230 && px.blue() > 210) ++paper;
            if (px.lightness() < 90) ++ink;
        }
    EXPECT_GT(paper, 10000);
    EXPECT_GT(ink, 200);

    // Further down, a table of the terms as it shows.
    ASSERT_TRUE(view->find(QStringLiteral("when (our wording)")));
    QScrollBar& bar = *view->verticalScrollBar();
    bar.setValue(bar.value() + view->cursorRect().top() - 60);
    QTextCursor cursor = view->textCursor();
    cursor.clearSelection();
    view->setTextCursor(cursor);
    window.Grab().save(QStringLiteral(TG_ARTIFACTS_DIR "/table_rules_page_terms_1024.png"), "PNG");

    // The button again: gone, and the table shows where it was.
    c.OnInput(click);
    window.SyncNow();
    EXPECT_FALSE(c.F.Main.RulesPage->Visible);
    EXPECT_FALSE(view->isVisibleTo(&window));
    EXPECT_TRUE(rig.shell.opened.empty());
#endif
}

}  // namespace
}  // namespace tg::test
