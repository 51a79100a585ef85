// The small windows of the table: they follow their forms, report input as events of their
// own form, scroll their lists and drag themselves; the speech bubbles take their picture's
// outline, fade and leave the keyboard where it was. The record boards after a settled hand,
// the player card, the chat history, the phrase window and the bubbles are kept under
// build/artifacts/ for people to read.

#include "platform/form_window.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <string>
#include <vector>

#include "platform/picture_cache.h"
#include "platform/qt_event_pump.h"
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

// The blue of a list's selected item.
bool Selection(QColor c) {
    return c.blue() > 150 && c.red() < 90 && c.green() < 140;
}

// The smallest rectangle holding every dark (text) pixel of region; empty when there is none.
QRect InkBounds(const QImage& image, QRect region) {
    QRect bounds;
    region &= image.rect();
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (image.pixelColor(x, y).lightness() < 110) bounds |= QRect(x, y, 1, 1);
    return bounds;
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

    // A clicked row stands out in every list, across the board.
    for (const Control* list : heroLists) const_cast<Control*>(list)->ListIndex = 1, const_cast<Control*>(list)->TopIndex = 0;
    hero.form.Touch();
    const QImage selected = heroWindow.Grab();
    SaveArtifact(selected, "hero_board_selected.png");
    for (const Control* list : heroLists) {
        const ListLayout l = LayOutList(*list);
        const QRect row = QRectF(l.Lines.left(), l.Lines.top() + l.LineHeight, l.Lines.width(), l.LineHeight)
                              .toAlignedRect();
        const QRect other = row.translated(0, static_cast<int>(l.LineHeight));
        EXPECT_GT(Ink(selected, row, Selection), row.width() * row.height() / 2) << list->Key();
        EXPECT_EQ(Ink(selected, other, Selection), 0) << list->Key();
    }
}

// The player card's values are as large as their text at 12 points: the longest nickname (eight
// wide characters) and a nine-digit figure show whole, none cut by a box of its own or the card.
TEST(RenderBoards, ThePlayerCardShowsItsValuesWhole) {
    PictureCache pictures;
    InformationView card;
    const char* const values[9] = {"天津卫的麻将高手", "男", "天津", "123456789", "100",
                                   "2048", "3", "1024", "1000"};
    for (std::size_t i = 0; i < 9; ++i) card.Inf[i]->Caption = values[i];
    card.form.Visible = true;
    card.form.Touch();
    FormWindow window(card.form, pictures);
    const QImage shot = window.Grab();
    SaveArtifact(shot, "information_card.png");
    const int width = static_cast<int>(card.form.Width);
    for (std::size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(values[i]);
        const Control& value = *card.Inf[i];
        const int top = static_cast<int>(value.Top);
        const QRect ink = InkBounds(shot, QRect(static_cast<int>(value.Left), top - 4, width, 30));
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GE(ink.height(), i < 3 ? 14 : 11);  // 12-point characters, or digits
        EXPECT_LT(ink.right(), width - 2);          // clear of the card's rim
    }
    // Eight characters of 16 pixels: wider than the box a value had before, and all there.
    EXPECT_GE(InkBounds(shot, QRect(static_cast<int>(card.Inf[0]->Left), 0, width, 40)).width(), 120);
}

std::string Describe(const InputEvent& e) {
    static const char* kinds[] = {"MouseMove", "MouseDown", "MouseUp",  "Click",
                                  "DblClick",  "KeyDown",   "KeyUp",    "KeyPress",
                                  "Change",    "GotFocus",  "LostFocus"};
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

// The chat windows as the chat room fills them.
void FillTalk(TalkView& talk) {
    const char* const lines[] = {"天津小李：大家好！", "老王头：快点出牌吧，等得花儿都谢了",
                                 " 是不是网络不好？", "Ann_1988：hello everyone",
                                 "胡了没：又是你坐庄"};
    for (const char* line : lines) talk.Text1->AddItem(line);
    talk.form.Left = 600;
    talk.form.Top = 300;
    talk.form.Visible = true;
    talk.form.Touch();
}

void FillHuifu(HuifuView& huifu) {
    const char* const own[] = {"我的常用语一", "今天手气不错", "再来一局"};
    const char* const builtIn[] = {"快点吧，我等到花儿都谢了", "不要走，决战到天亮",
                                   "你的牌打得也太好了", "大家好，很高兴见到各位",
                                   "又断线了，网络怎么这么差", "和你合作真是太愉快了"};
    for (const char* p : own) huifu.List1->AddItem(p);
    for (const char* p : builtIn) huifu.List2->AddItem(p);
    huifu.List1->Visible = false;
    huifu.form.Left = 600;
    huifu.form.Top = 300;
    huifu.form.Visible = true;
    huifu.form.Touch();
}

// The bubble as it stands over the table: the window's pixels inside its outline, at its
// opacity, on the felt.
QImage OnTheFelt(FormWindow& window, PictureCache& pictures) {
    const QImage grab = window.Grab();
    QImage canvas(grab.size() + QSize(40, 40), QImage::Format_ARGB32);
    QPainter p(&canvas);
    p.drawPixmap(0, 0, pictures.Felt(canvas.size()));
    p.translate(20, 20);
    p.setClipRegion(window.mask());
    p.setOpacity(window.windowOpacity());
    p.drawImage(0, 0, grab);
    p.end();
    return canvas;
}

TEST(RenderChatWindows, HistoryPhrasesAndBubblesRead) {
    PictureCache pictures;
    QtEventPump pump;

    TalkView talk;
    FillTalk(talk);
    FormWindow talkWindow(talk.form, pictures);
    const QImage talkShot = talkWindow.Grab();
    SaveArtifact(talkShot, "chat_talk.png");
    ExpectReadableList(talkShot, *talk.Text1, nullptr);
    EXPECT_GE(Ink(talkShot, RectOf(*talk.Label1), [](QColor c) { return c.lightness() > 200; }),
              20) << "the strip's white words";

    // The phrase window shows one list at a time, in the same place.
    HuifuView huifu;
    FillHuifu(huifu);
    FormWindow huifuWindow(huifu.form, pictures);
    const QImage builtIn = huifuWindow.Grab();
    SaveArtifact(builtIn, "chat_huifu_list2.png");
    ExpectReadableList(builtIn, *huifu.List2, nullptr);
    huifu.List2->Visible = false;
    huifu.List1->Visible = true;
    huifu.form.Touch();
    const QImage own = huifuWindow.Grab();
    SaveArtifact(own, "chat_huifu_list1.png");
    ExpectReadableList(own, *huifu.List1, nullptr);
    EXPECT_NE(own, builtIn);

    // Each bubble with a phrase too long for one line: it wraps inside the label, which
    // stands inside the bubble's body whichever side its tail is on. A run of letters
    // without a blank wraps too.
    const char* const phrase = "快点吧，我等到花儿都谢了，你在想什么呢";
    struct Bubble {
        int position;
        const char* phrase;
        const char* artefact;
    };
    const Bubble bubbles[] = {
        {1, phrase, "chat_speakbox_1.png"},
        {2, phrase, "chat_speakbox_2.png"},
        {3, phrase, "chat_speakbox_3.png"},
        {1, "hahahahahahahahahahahahahahahahahahahahaha!", "chat_speakbox_letters.png"},
    };
    for (const Bubble& b : bubbles) {
        SCOPED_TRACE(b.artefact);
        SpeakBoxView bubble(pump, b.position);
        bubble.form.Left = 300;
        bubble.form.Top = 200;
        bubble.form.Opacity = 230;
        bubble.form.Visible = true;
        bubble.labPhrase->Move(20, 14);  // where the chat room puts it
        bubble.labPhrase->Caption = b.phrase;
        bubble.form.Touch();
        FormWindow window(bubble.form, pictures);
        const QImage shot = window.Grab();
        SaveArtifact(OnTheFelt(window, pictures), b.artefact);
        const QRect label = RectOf(*bubble.labPhrase);
        const QRect firstLine(label.left(), label.top(), label.width(), label.height() / 3);
        const QRect secondLine(label.left(), label.top() + label.height() / 3, label.width(),
                               label.height() / 3);
        EXPECT_GE(Ink(shot, firstLine), 40);
        EXPECT_GE(Ink(shot, secondLine), 40) << "the phrase wraps";
        EXPECT_EQ(Ink(shot, QRect(label.right() + 1, label.top(), 4, label.height())), 0)
            << "nothing runs past the label";
        for (const QPoint corner : {label.topLeft(), label.topRight(), label.bottomLeft(),
                                    label.bottomRight()})
            EXPECT_TRUE(window.mask().contains(corner)) << "the label is inside the bubble";
    }
}

// A phrase fills its bubble: short or long, its characters stand in the middle of the body at
// a size that reads across the table, never as a few small characters in one corner.
TEST(RenderChatWindows, APhraseFillsItsBubble) {
    PictureCache pictures;
    QtEventPump pump;
    struct Case {
        const char* phrase;
        int lines;
        int minGlyph;       // pixels: the height of one line's characters at least
        float minAcross;    // of the label's width the phrase spans at least
        const char* artefact;
    };
    const Case cases[] = {
        {"快点!", 1, 20, 0.3f, "chat_speakbox_short.png"},
        {"吊了?", 1, 20, 0.3f, "chat_speakbox_short_2.png"},
        {"想跑了是吧,全国都解放了!", 2, 17, 0.8f, "chat_speakbox_builtin.png"},
        {"嘛钱不钱的，乐呵乐呵得了!", 2, 17, 0.8f, "chat_speakbox_builtin_2.png"},
    };
    for (const Case& k : cases) {
        for (int position = 1; position <= 3; ++position) {
            SCOPED_TRACE(std::string(k.phrase) + " at position " + std::to_string(position));
            SpeakBoxView bubble(pump, position);
            bubble.form.Left = 300;
            bubble.form.Top = 200;
            bubble.form.Opacity = 230;
            bubble.form.Visible = true;
            bubble.labPhrase->Move(20, 14, 160, 60);  // where the chat room puts it
            bubble.labPhrase->Caption = k.phrase;
            bubble.form.Touch();
            FormWindow window(bubble.form, pictures);
            const QImage shot = window.Grab();
            if (position == 1) SaveArtifact(OnTheFelt(window, pictures), k.artefact);
            const QRect label = RectOf(*bubble.labPhrase);
            const QRect ink = InkBounds(shot, label);
            ASSERT_FALSE(ink.isEmpty());
            EXPECT_LE(std::abs(ink.center().x() - label.center().x()), 4) << "centred across";
            EXPECT_LE(std::abs(ink.center().y() - label.center().y()), 5) << "centred top to bottom";
            EXPECT_GE(ink.height(), k.lines * k.minGlyph) << "readable at the table's distance";
            EXPECT_GE(ink.width(), k.minAcross * label.width());
        }
    }
}

// Someone is typing at the table while bubbles come and go.
class BubbleWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        typing.show();
        typing.activateWindow();
        typing.setFocus();
        ASSERT_TRUE(WaitFor([&] { return typing.hasFocus(); }));
        bubble.form.Left = 300;
        bubble.form.Top = 200;
        bubble.form.Visible = true;
        bubble.form.Touch();
        window.SyncNow();
    }

    QLineEdit typing;
    QtEventPump pump;
    PictureCache pictures;
    SpeakBoxView bubble{pump, 1};
    FormWindow window{bubble.form, pictures};
};

TEST_F(BubbleWindowTest, TakesItsPicturesOutline) {
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.geometry(), QRect(300, 200, 200, 96));
    // Each position's bubble has its tail on the player's side, and the window follows the
    // picture it is given.
    struct Case {
        int picture;
        QPoint tail;     // in the tail, outside the body
        QPoint notTail;  // the same place on the other sides
    };
    const Case cases[] = {
        {720, {5, 85}, {194, 85}},  // lower left
        {721, {5, 10}, {5, 85}},    // upper left
        {722, {194, 85}, {5, 85}},  // lower right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        bubble.form.Picture = c.picture;
        bubble.form.Touch();
        window.SyncNow();
        const QRegion shape = window.mask();
        EXPECT_FALSE(shape.contains(QPoint(0, 0)));
        EXPECT_FALSE(shape.contains(QPoint(199, 95)));
        EXPECT_TRUE(shape.contains(QPoint(100, 50)));
        EXPECT_TRUE(shape.contains(c.tail));
        EXPECT_FALSE(shape.contains(c.notTail));
        // Exactly the pixels that are not of the top-left pixel's colour.
        const QImage picture = pictures.Get(c.picture)->toImage();
        int inside = 0, missing = 0, covered = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixel(x, y) != picture.pixel(0, 0))
                    ++inside, missing += !shape.contains(QPoint(x, y));
        for (const QRect& r : shape) covered += r.width() * r.height();
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(covered, inside);
    }
    // Larger: the outline is the picture's, stretched over the window.
    bubble.form.Width = 400;
    bubble.form.Height = 192;
    bubble.form.Touch();
    window.SyncNow();
    EXPECT_TRUE(window.mask().contains(QPoint(388, 170)));
    EXPECT_FALSE(window.mask().contains(QPoint(10, 170)));
    // Not shaped any more: the whole window.
    bubble.form.ShapedByPicture = false;
    bubble.form.Touch();
    window.SyncNow();
    EXPECT_TRUE(window.mask().isEmpty());
}

TEST_F(BubbleWindowTest, FadesInPlaceAndLeavesTheKeyboardAlone) {
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
    QApplication::processEvents();

    struct Counter : QObject {
        int paints = 0, shows = 0, hides = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint;
            shows += e->type() == QEvent::Show;
            hides += e->type() == QEvent::Hide;
            return false;
        }
    } counter;
    window.installEventFilter(&counter);
    // The fade: the core steps the opacity about 60 times a second.
    for (int step = 0; step <= 255; step += 15) {
        bubble.form.Opacity = step;
        window.SyncNow();
        EXPECT_NEAR(window.windowOpacity(), step / 255.0, 0.005);
        QApplication::processEvents();
    }
    EXPECT_EQ(counter.paints, 0);
    // Marking the form changed at each step redraws the bubble, but the window stays up, in
    // place, with its outline.
    const QRegion shape = window.mask();
    for (int step = 255; step >= 0; step -= 15) {
        bubble.form.Opacity = step;
        bubble.form.Touch();
        window.SyncNow();
        EXPECT_NEAR(window.windowOpacity(), step / 255.0, 0.005);
        QApplication::processEvents();
    }
    EXPECT_EQ(counter.shows + counter.hides, 0);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.geometry(), QRect(300, 200, 200, 96));
    EXPECT_EQ(window.mask(), shape);

    // The bubble came and faded; the person typing still types where they did.
    EXPECT_TRUE(WaitFor([&] { return typing.hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), "ok");
    EXPECT_EQ(typing.text(), QStringLiteral("ok"));
    // A click on the bubble does not take the keyboard either.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_TRUE(typing.hasFocus());
}

TEST(ChatWindows, DoubleClickingAPhraseNamesItsRow) {
    PictureCache pictures;
    HuifuView huifu;
    FillHuifu(huifu);
    FormWindow window(huifu.form, pictures);
    window.SyncNow();
    std::vector<std::string> events;
    window.OnInput = [&](const InputEvent& e) {
        if (e.Kind == InputEvent::Type::DblClick) events.push_back(Describe(e));
    };
    // Through the test hook, as an end-to-end test picks a phrase: the third line of the
    // list shown, then the same place of the other list.
    const ListLayout l = LayOutList(*huifu.List2);
    const int y = static_cast<int>(l.Lines.top() + 2.5 * l.LineHeight);
    const std::string line = "input huifu dblclick 30 " + std::to_string(y);
    const auto play = [&] {
        const auto in = ParseTestInputLine(line);
        ASSERT_TRUE(in);
        PlayTestInput(window, *in);
    };
    play();
    huifu.List2->Visible = false;
    huifu.List1->Visible = true;
    huifu.form.Touch();
    window.SyncNow();
    play();
    // Below the last phrase: no row.
    huifu.List1->Items.resize(2);
    play();
    EXPECT_EQ(events, (std::vector<std::string>{"DblClick huifu.List2 row 2",
                                                "DblClick huifu.List1 row 2",
                                                "DblClick huifu.List1"}));
}

}  // namespace
}  // namespace tg::test
