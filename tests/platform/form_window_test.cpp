// The small windows of the table: they follow their forms, report input as events of their
// own form, scroll their lists and drag themselves. The record boards are drawn after a
// settled hand and kept under build/artifacts/ for people to read.

#include "platform/form_window.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <string>
#include <vector>

#include "platform/picture_cache.h"
#include "platform/test_input_player.h"
#include "platform_test_support.h"
#include "ui/forms.h"

namespace tg::test {
namespace {

void SaveArtifact(const QImage& image, const std::string& name) {
    QDir().mkpath(QStringLiteral(TG_ARTIFACTS_DIR));
    ASSERT_TRUE(
        image.save(QStringLiteral(TG_ARTIFACTS_DIR "/") + QString::fromStdString(name), "PNG"));
}

QRect RectOf(const Control& c) {
    return QRectF(c.AbsLeft(), c.AbsTop(), c.Width, c.Height).toAlignedRect();
}

QRect Shrunk(const QRectF& r) {
    return r.toAlignedRect().adjusted(1, 1, -1, -1);
}

bool Red(QColor c) {
    return c.red() > 150 && c.green() < 110 && c.blue() < 110;
}

// Pixels of the region that are clearly text on the boards' paper: dark, or of the colour.
int Ink(const QImage& image, QRect region, bool (*colour)(QColor) = nullptr) {
    int n = 0;
    region &= image.rect();
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (colour ? colour(c) : c.lightness() < 110) ++n;
        }
    return n;
}

// The lists of a settled hand as the end of the hand leaves them: the banker won by a kong
// draw, the others paid.
void FillScoreBoard(ScoreView& score) {
    const std::vector<std::vector<std::string>> details = {
        {"初始：10000金币", "房间底金： 1 金币", " -------------------  ", "", "         庄家   ",
         "坐庄", "杠开素的捉五：12金币", " 5条开杠：6金币", "", "========================", "",
         " 总分:12金币", "", "", "杠开素的捉五", "", "最终分：18金币"},
        {"初始：8800金币", "房间底金： 1 金币", " -------------------  ", "", "", "",
         "被杠开：-4金币", " 被开杠：-2金币", "", "========================", "", " 总分:-4金币",
         "", "", " ", "", "最终分：-6金币"},
        {"初始：12500金币", "房间底金： 1 金币", " -------------------  ", "", "", "",
         "被杠开：-4金币", " 被开杠：-2金币", "", "========================", "", " 总分:-4金币",
         "", "灵活封顶", " ", "", "最终分：-6金币"},
        {"初始：960金币", "房间底金： 1 金币", " -------------------  ", "", "", "",
         "被杠开：-4金币", " 被开杠：-2金币", "", "========================", "", " 总分:-4金币",
         "", "", " ", "", "最终分：-6金币"},
    };
    const char* const names[] = {"天津小李", "老王头", "Ann_1988", "胡了没"};
    const char* const finals[] = {"最终分：18金币", "最终分：-6金币", "最终分：-6金币",
                                  "最终分：-6金币"};
    for (std::size_t p = 0; p < 4; ++p) {
        for (const std::string& item : details[p]) score.State[p]->AddItem(item);
        score.State[p + 4]->AddItem(finals[p]);
        score.ID[p]->Caption = names[p];
        score.ID[p]->ForeColor = p == 0 ? 0xFF0000 : 0x008000;
        score.Tou[p]->Picture = 191 + static_cast<int>(p);
    }
    score.form.Visible = true;
    score.form.Touch();
}

// Twenty-four hands on the history board, scrolled to the last as the board opens.
void FillHeroBoard(HeroView& hero) {
    const char* const names[] = {"天津小李", "老王头", "Ann_1988", "胡了没"};
    const int changes[][4] = {{18, -6, -6, -6},       {-24, 72, -24, -24}, {0, 0, 0, 0},
                              {-1500, 500, 500, 500}, {9, -3, -3, -3},     {-12, -12, 36, -12}};
    int totals[4] = {};
    for (int hand = 1; hand <= 24; ++hand) {
        const std::string n = std::to_string(hand);
        hero.Num->AddItem(std::string(12 - n.size(), ' ') + n);
        for (std::size_t p = 0; p < 4; ++p) {
            const int change = changes[(hand - 1) % 6][p];
            totals[p] += change;
            const std::string c = std::to_string(change);
            hero.Grade[p]->AddItem(std::string(9 - std::min<std::size_t>(9, c.size()), ' ') + c +
                                   "金币");
        }
    }
    for (std::size_t p = 0; p < 4; ++p) {
        hero.ID[p]->Caption = names[p];
        hero.Tou[p]->Picture = 191 + static_cast<int>(p);
        hero.sumScore[p]->Caption = std::to_string(totals[p]) + "金币";
        hero.Grade[p]->TopIndex = static_cast<int>(hero.Grade[p]->Items.size()) - 1;
    }
    hero.Num->TopIndex = static_cast<int>(hero.Num->Items.size()) - 1;
    hero.form.Visible = true;
    hero.form.Touch();
}

// No control of the list set lies outside its form or over another list.
void ExpectListsApart(const Form& form, const std::vector<const Control*>& lists) {
    const QRect inside(0, 0, static_cast<int>(form.Width), static_cast<int>(form.Height));
    for (std::size_t i = 0; i < lists.size(); ++i) {
        SCOPED_TRACE(lists[i]->Key());
        EXPECT_TRUE(inside.contains(RectOf(*lists[i])));
        for (std::size_t j = i + 1; j < lists.size(); ++j)
            EXPECT_FALSE(RectOf(*lists[i]).intersects(RectOf(*lists[j]))) << lists[j]->Key();
    }
}

// Text was drawn in the list, and none of it cut: a glyph cut off by the list's edges would
// leave ink on the top row or the right-most column of the lines, or below the last whole line.
void ExpectReadableList(const QImage& board, const Control& list, bool (*colour)(QColor)) {
    SCOPED_TRACE(list.Key());
    const ListLayout l = LayOutList(list);
    const QRect lines = l.Lines.toAlignedRect();
    EXPECT_GE(Ink(board, lines, colour), 60);
    const int wholeLines = static_cast<int>(l.Rows * l.LineHeight);
    struct Edge {
        const char* where;
        QRect rect;
    };
    const Edge edges[] = {
        {"top row", {lines.left(), lines.top(), lines.width(), 1}},
        {"right column", {lines.right(), lines.top(), 1, lines.height()}},
        {"below the last line",
         {lines.left(), lines.top() + wholeLines, lines.width(), lines.height() - wholeLines}},
    };
    for (const Edge& edge : edges) EXPECT_EQ(Ink(board, edge.rect, colour), 0) << edge.where;
}

TEST(RenderBoards, TheRecordBoardsReadAfterASettledHand) {
    PictureCache pictures;

    ScoreView score;
    FillScoreBoard(score);
    ExpectListsApart(score.form, {score.State.begin(), score.State.end()});
    FormWindow scoreWindow(score.form, pictures);
    const QImage scoreShot = scoreWindow.Grab();
    SaveArtifact(scoreShot, "score_board.png");
    ASSERT_EQ(scoreShot.size(), QSize(647, 470));
    for (std::size_t p = 0; p < 4; ++p) {
        ExpectReadableList(scoreShot, *score.State[p], nullptr);
        ExpectReadableList(scoreShot, *score.State[p + 4], Red);
        EXPECT_FALSE(LayOutList(*score.State[p]).Scrolls) << "a hand's account fits its list";
        EXPECT_GE(Ink(scoreShot, RectOf(*score.ID[p]), Red) + Ink(scoreShot, RectOf(*score.ID[p])),
                  20);
    }

    HeroView hero;
    FillHeroBoard(hero);
    std::vector<const Control*> heroLists = {hero.Num};
    heroLists.insert(heroLists.end(), hero.Grade.begin(), hero.Grade.end());
    ExpectListsApart(hero.form, heroLists);
    FormWindow heroWindow(hero.form, pictures);
    const QImage heroShot = heroWindow.Grab();
    SaveArtifact(heroShot, "hero_board.png");
    for (const Control* list : heroLists) {
        ExpectReadableList(heroShot, *list, nullptr);
        // More hands than rows: a scroll bar, its thumb at the bottom, the last hand shown.
        const ListLayout l = LayOutList(*list);
        ASSERT_TRUE(l.Scrolls) << list->Key();
        EXPECT_EQ(l.Top, l.MaxTop);
        EXPECT_GE(l.Thumb.bottom(), l.Down.top() - 1);
        EXPECT_GT(Ink(heroShot, Shrunk(l.Down)), 0) << "the arrow of " << list->Key();
    }
    for (const Control* sum : hero.sumScore) EXPECT_GE(Ink(heroShot, RectOf(*sum)), 20);

    // The same list scrolled to the top shows other lines.
    hero.Num->TopIndex = 0;
    hero.form.Touch();
    const QImage top = heroWindow.Grab();
    const QRect firstLine =
        QRectF(LayOutList(*hero.Num).Lines.topLeft(),
               QSizeF(hero.Num->Width - kScrollBarWidth - 4, LayOutList(*hero.Num).LineHeight))
            .toAlignedRect();
    EXPECT_NE(top.copy(firstLine), heroShot.copy(firstLine));
}

std::string Describe(const InputEvent& e) {
    static const char* kinds[] = {"MouseMove", "MouseDown", "MouseUp", "Click",
                                  "DblClick",  "KeyDown",   "KeyUp",   "KeyPress"};
    std::string s = kinds[static_cast<int>(e.Kind)];
    s += " " + (e.OnForm ? e.OnForm->Name : std::string("?")) + "." +
         (e.Target ? e.Target->Key() : std::string("form"));
    if (e.Kind == InputEvent::Type::KeyDown) s += " key " + std::to_string(e.KeyCode);
    if (e.ListRow >= 0) s += " row " + std::to_string(e.ListRow);
    return s;
}

class FormWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Form& f = hero.form;
        f.Left = 120;
        f.Top = 80;
        f.Visible = true;
        for (int hand = 1; hand <= 100; ++hand) hero.Num->AddItem(std::to_string(hand));
        f.Touch();
        window.OnInput = [this](const InputEvent& e) {
            if (e.Kind != InputEvent::Type::MouseMove && e.Kind != InputEvent::Type::KeyUp &&
                e.Kind != InputEvent::Type::KeyPress)
                events.push_back(Describe(e));
        };
        window.SyncNow();
    }

    // A point of the form inside the control, in window pixels.
    static QPoint In(const Control& c, int dx = 5, int dy = 5) {
        return QPoint(static_cast<int>(c.AbsLeft()) + dx, static_cast<int>(c.AbsTop()) + dy);
    }
    static QPoint Centre(const QRectF& r) { return r.center().toPoint(); }

    HeroView hero;
    PictureCache pictures;
    FormWindow window{hero.form, pictures};
    std::vector<std::string> events;
};

TEST_F(FormWindowTest, FollowsItsForm) {
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.geometry(), QRect(120, 80, 655, 454));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("英雄榜"));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // The core moves, fades and raises a dialog-like form, marking it changed...
    hero.form.Left = 300;
    hero.form.Opacity = 200;
    hero.form.Topmost = true;
    hero.form.Touch();
    window.SyncNow();
    EXPECT_EQ(window.pos(), QPoint(300, 80));
    EXPECT_NEAR(window.windowOpacity(), 200 / 255.0, 0.01);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible()) << "a change of flags does not hide a shown form";

    // ...and hides a board without marking it (clicking the table does): the window follows
    // on its own.
    hero.form.Visible = false;
    ASSERT_TRUE(WaitFor([&] { return !window.isVisible(); }));
    hero.form.Visible = true;
    ASSERT_TRUE(WaitFor([&] { return window.isVisible(); }));
}

TEST_F(FormWindowTest, InputComesBackAsEventsOfItsOwnForm) {
    const ListLayout num = LayOutList(*hero.Num);
    ASSERT_TRUE(num.Scrolls);

    // Clicks and double-clicks on a list's lines are the core's; on its scroll bar they are
    // the shell's own and only scroll.
    QTest::mouseClick(&window, Qt::LeftButton, {}, In(*hero.Num));
    QTest::mouseDClick(&window, Qt::LeftButton, {}, In(*hero.Num));  // the second press
    QTest::mouseRelease(&window, Qt::LeftButton, {}, In(*hero.Num));
    QTest::mouseClick(&window, Qt::LeftButton, {}, Centre(num.Down));
    QTest::mouseClick(&window, Qt::LeftButton, {}, Centre(num.Down));
    EXPECT_EQ(hero.Num->TopIndex, 2);
    QTest::mouseClick(&window, Qt::LeftButton, {}, Centre(num.Up));
    EXPECT_EQ(hero.Num->TopIndex, 1);
    // A press on the track below the thumb turns a page.
    QTest::mouseClick(&window, Qt::LeftButton, {},
                      QPoint(Centre(num.Bar).x(), static_cast<int>(num.Down.top()) - 2));
    EXPECT_EQ(hero.Num->TopIndex, 1 + num.Rows);
    QTest::mouseClick(&window, Qt::LeftButton, {},
                      In(*hero.Num, 5, 5 + 2 * static_cast<int>(num.LineHeight)));
    const std::string third = " row " + std::to_string(hero.Num->TopIndex + 2);
    QTest::keyClick(&window, Qt::Key_F1);

    // The events name the row under the pointer: the list's top row here, scrolled by then.
    const std::vector<std::string> expected = {
        "MouseDown Hero.Num row 0", "MouseUp Hero.Num row 0", "Click Hero.Num row 0",
        "DblClick Hero.Num row 0",  "MouseUp Hero.Num row 0", "MouseDown Hero.Num" + third,
        "MouseUp Hero.Num" + third, "Click Hero.Num" + third, "KeyDown Hero.form key 112",
    };
    EXPECT_EQ(events, expected);
}

TEST_F(FormWindowTest, TestHookInputArrivesAsAPersonsHandWould) {
    // The lines of the test hook, played on the real window: the same events, targets and
    // rows as the person's clicks above, the click made of the press and release it saw.
    const QPoint line = In(*hero.Num);
    const auto play = [&](const std::string& text) {
        const auto in = ParseTestInputLine(text);
        ASSERT_TRUE(in) << text;
        PlayTestInput(window, *in);
    };
    const std::string at = std::to_string(line.x()) + " " + std::to_string(line.y());
    play("input Hero click " + at);
    play("input Hero dblclick " + at);
    play("input Hero down " + at + " right");
    play("input Hero up " + at + " right");
    // A press that comes up elsewhere (here outside the window) is no click.
    play("input Hero down " + at);
    play("input Hero up 99999 -5");
    play("key 112");
    play("key 27");
    const std::vector<std::string> expected = {
        "MouseDown Hero.Num row 0", "MouseUp Hero.Num row 0",   "Click Hero.Num row 0",
        // The double click: a whole click first, then the second press as Qt reports it.
        "MouseDown Hero.Num row 0", "MouseUp Hero.Num row 0",   "Click Hero.Num row 0",
        "DblClick Hero.Num row 0",  "MouseUp Hero.Num row 0",
        // The right button: down and up, no click.
        "MouseDown Hero.Num row 0", "MouseUp Hero.Num row 0",
        "MouseDown Hero.Num row 0", "MouseUp Hero.Num",         "KeyDown Hero.form key 112",
        "KeyDown Hero.form key 27",
    };
    EXPECT_EQ(events, expected);
}

TEST_F(FormWindowTest, ListsScrollWithinTheirItems) {
    const ListLayout start = LayOutList(*hero.Num);
    const QPoint onList = In(*hero.Num);
    struct Case {
        const char* what;
        int notches;   // of the wheel, positive away from the user (up)
        int topAfter;  // -1: the last top index that fills the list
    };
    const Case cases[] = {
        {"up at the top stays", 1, 0},
        {"down a notch", -1, QApplication::wheelScrollLines()},
        {"far down stops at the end", -40, -1},
        {"back up", 1, start.MaxTop - QApplication::wheelScrollLines()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWheelEvent wheel(onList, window.mapToGlobal(onList), QPoint(), QPoint(0, 120 * c.notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&window, &wheel);
        EXPECT_EQ(hero.Num->TopIndex, c.topAfter < 0 ? start.MaxTop : c.topAfter);
    }
    // Dragging the thumb to the bottom of its track shows the end.
    hero.Num->TopIndex = 0;
    const ListLayout l = LayOutList(*hero.Num);
    QTest::mousePress(&window, Qt::LeftButton, {}, Centre(l.Thumb));
    QTest::mouseMove(&window, QPoint(Centre(l.Thumb).x(), static_cast<int>(l.Down.top()) + 30));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, Centre(l.Down));
    EXPECT_EQ(hero.Num->TopIndex, l.MaxTop);
    EXPECT_TRUE(events.empty()) << events.front();
    // The item under a point follows the scroll.
    EXPECT_EQ(ListItemAt(*hero.Num, hero.Num->Left + 5, hero.Num->Top + 1), l.MaxTop);
}

TEST_F(FormWindowTest, PressingOnTheBareBoardDragsIt) {
    // Right of the last head picture: nothing but the board.
    const QPoint bare(static_cast<int>(hero.form.Width) - 60, 50);
    ASSERT_EQ(hero.form.HitTest(bare.x(), bare.y()), nullptr);
    QTest::mousePress(&window, Qt::LeftButton, {}, bare);
    QTest::mouseMove(&window, bare + QPoint(30, 20));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, bare + QPoint(30, 20));
    EXPECT_EQ(hero.form.Left, 150);
    EXPECT_EQ(hero.form.Top, 100);
    EXPECT_EQ(window.pos(), QPoint(150, 100));
    EXPECT_EQ(events, std::vector<std::string>{"MouseDown Hero.form"});

    // The window system moves it: the form follows.
    window.move(40, 50);
    EXPECT_EQ(hero.form.Left, 40);
    EXPECT_EQ(hero.form.Top, 50);
}

}  // namespace
}  // namespace tg::test
