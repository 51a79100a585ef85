// The live table window: it follows the model, and input on it comes back as model events.
// Its chat line shares its text and caret with the model both ways and takes focus requests.

#include "platform/main_window.h"

#include <QApplication>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/form_renderer.h"
#include "platform/picture_cache.h"
#include "platform/qt_event_pump.h"
#include "platform/test_input_player.h"
#include "platform_test_support.h"
#include "ui/forms.h"

namespace tg::test {
namespace {

std::string Describe(const InputEvent& e) {
    static const char* kinds[] = {"MouseMove", "MouseDown", "MouseUp",  "Click",
                                  "DblClick",  "KeyDown",   "KeyUp",    "KeyPress",
                                  "Change",    "GotFocus",  "LostFocus"};
    using T = InputEvent::Type;
    std::string s = kinds[static_cast<int>(e.Kind)];
    s += " " + (e.Target ? e.Target->Key() : std::string("form"));
    if (e.Kind == T::KeyDown || e.Kind == T::KeyUp)
        s += " key " + std::to_string(e.KeyCode);
    else if (e.Kind == T::KeyPress)
        s += " '" + e.Text + "'";
    else if (e.Kind == T::Change)  // the control as the core finds it when told
        s += " \"" + e.Target->Caption + "\" at " + std::to_string(e.Target->SelStart);
    else if (e.Kind == T::GotFocus || e.Kind == T::LostFocus)
        ;
    else if (e.Kind != T::MouseMove)
        s += " at " + std::to_string(static_cast<int>(e.X)) + "," +
             std::to_string(static_cast<int>(e.Y)) + " button " + std::to_string(e.Buttons);
    return s;
}

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Form& f = view.form;
        f.Caption = "jjbxj";
        f.Left = 10;
        f.Top = 20;
        f.Width = 800;
        f.Height = 600;
        f.Visible = true;
        f.State = WindowState::Normal;
        view.Pic1->Move(0, 0, 800, 600);
        button = view.AnNiu[0];
        button->Move(100, 50, 60, 30);
        button->Picture = 401;
        view.Chat->Move(20, 560, 300, 20);
        f.Touch();
        window.OnInput = [this](const InputEvent& e) {
            const bool focus =
                e.Kind == InputEvent::Type::GotFocus || e.Kind == InputEvent::Type::LostFocus;
            if (e.Kind != InputEvent::Type::MouseMove && (!focus || recordFocus))
                events.push_back(Describe(e));
            if (core) core(e);
        };
        window.OnWindowStateChanged = [this](WindowState s) { stateChanges.push_back(s); };
        window.SyncNow();
    }

    QLineEdit* ChatEdit() {
        for (QLineEdit* e : window.findChildren<QLineEdit*>())
            if (e->geometry() == QRect(20, 560, 300, 20)) return e;
        return nullptr;
    }

    QtEventPump pump;
    MainFormView view{pump};
    PictureCache pictures;
    bool framed = false;
    MainWindow window{view, pictures, [this] { return framed; }};
    Control* button = nullptr;
    std::vector<std::string> events;
    // The window system activating the window focuses the chat line at a time of its own.
    bool recordFocus = false;
    // The core's handling of each event, after it was recorded.
    std::function<void(const InputEvent&)> core;
    std::vector<WindowState> stateChanges;
};

TEST_F(MainWindowTest, FollowsTheModelsGeometryCaptionAndState) {
    EXPECT_EQ(window.geometry(), QRect(10, 20, 800, 600));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("jjbxj"));
    EXPECT_TRUE(window.isVisible());

    // Nothing moves until the model says it changed.
    view.form.Width = 640;
    window.SyncNow();
    EXPECT_EQ(window.width(), 800);
    view.form.Caption = "My Table";
    view.form.State = WindowState::Minimised;
    view.form.Touch();
    window.SyncNow();
    EXPECT_EQ(window.width(), 640);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("My Table"));
    EXPECT_TRUE(window.isMinimized());
    EXPECT_TRUE(stateChanges.empty()) << "our own change is not the user's";

    // The model's change reaches the window on its own, by the poll.
    view.form.State = WindowState::Normal;
    view.form.Touch();
    ASSERT_TRUE(WaitFor([&] { return !window.isMinimized(); }));

    EXPECT_TRUE(stateChanges.empty()) << "the window system's reports of our own changes";

    // The user minimises the real window (before the window system has even reported our
    // own changes): the model follows and the core hears of it.
    window.showMinimized();
    ASSERT_TRUE(WaitFor([&] { return view.form.State == WindowState::Minimised; }));
    window.showNormal();
    ASSERT_TRUE(WaitFor([&] { return view.form.State == WindowState::Normal; }));
    EXPECT_EQ(stateChanges,
              (std::vector<WindowState>{WindowState::Minimised, WindowState::Normal}));

    view.form.Visible = false;
    view.form.Touch();
    window.SyncNow();
    EXPECT_FALSE(window.isVisible());
}

// The chat line's edit follows every later change of its control, each one on its own, seen
// as soon as the window looks at the model.
TEST_F(MainWindowTest, TheChatEditFollowsItsControl) {
    QLineEdit* edit = ChatEdit();
    ASSERT_NE(edit, nullptr);
    Control& chat = *view.Chat;
    const int pixelSize = edit->font().pixelSize();
    struct Step {
        const char* what;
        std::function<void()> change;
        std::function<bool()> shown;
    };
    const std::vector<Step> steps = {
        {"moved", [&] { chat.Move(40, 540, 280, 22); }, [&] { return edit->geometry() == QRect(40, 540, 280, 22); }},
        {"larger font", [&] { chat.FontSize = 18; }, [&] { return edit->font().pixelSize() > pixelSize; }},
        {"the table's face", [&] { chat.FontName.clear(); },
         [&] { return QFontInfo(edit->font()).family() == QString::fromLatin1(kTableFontFamily); }},
        {"bold", [&] { chat.FontBold = true; }, [&] { return edit->font().bold(); }},
        {"text colour", [&] { chat.ForeColor = 0x00FF00; },
         [&] { return edit->palette().color(QPalette::Text) == QColor(0, 0xFF, 0); }},
        {"back colour", [&] { chat.BackColor = 0x102030; },
         [&] { return edit->palette().color(QPalette::Base) == QColor(0x10, 0x20, 0x30); }},
        {"max length", [&] { chat.MaxLength = 7; }, [&] { return edit->maxLength() == 7; }},
        {"disabled", [&] { chat.Enabled = false; }, [&] { return !edit->isEnabled(); }},
        {"enabled", [&] { chat.Enabled = true; }, [&] { return edit->isEnabled(); }},
        {"hidden", [&] { chat.Visible = false; }, [&] { return edit->isHidden(); }},
        {"shown", [&] { chat.Visible = true; }, [&] { return !edit->isHidden(); }},
        {"the window's caption", [&] { view.form.Caption = "jjbxj 2"; },
         [&] { return window.windowTitle() == QStringLiteral("jjbxj 2"); }},
    };
    for (const Step& step : steps) {
        step.change();
        view.form.Touch();
        window.SyncNow();
        EXPECT_TRUE(step.shown()) << step.what;
    }
}

// The chat line types in the Song face it was designed with (Debian's serif CJK face stands
// in for it) at 15.75 points, whatever the table's own face and size.
TEST_F(MainWindowTest, TheChatLineTypesInASerifFaceAtItsOwnSize) {
    QLineEdit* edit = ChatEdit();
    ASSERT_NE(edit, nullptr);
    const QFontInfo shown(edit->font());
    EXPECT_EQ(shown.family().toStdString(), "Noto Serif CJK SC");
    EXPECT_EQ(shown.pixelSize(), 21);  // 15.75 points at 96 dots per inch
}

// The window repaints only what changed; what it shows after each change is still the whole
// form's picture (the chat line's own edit aside).
TEST_F(MainWindowTest, PartialRepaintsLeaveTheFullPictureOnTheScreen) {
    Control* other = view.AnNiu[1];
    other->Move(400, 300, 60, 30);
    other->Picture = 402;
    view.form.Touch();
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"a button moved", [&] { button->Move(130, 70, 60, 30); }},
        {"a picture changed", [&] { button->Picture = 403; }},
        {"one over the other", [&] { other->Move(150, 80, 60, 30); }},
        {"drawing order", [&] { view.form.ZOrder(*button, 0); }},
        {"hidden", [&] { other->Visible = false; }},
        {"back and stretched", [&] { other->Visible = true, other->Stretch = true, other->Move(500, 100, 90, 45); }},
    };
    RenderOptions options;
    options.DrawTextBoxes = false;
    const QRect chat(20, 560, 300, 20);
    // Every step on its own, then all of them again back to back, faster than frames come:
    // the changes painted together at the next frame leave the same picture.
    std::vector<std::pair<std::string, std::function<void()>>> all;
    for (const auto& [what, step] : steps) all.emplace_back(what, step);
    all.emplace_back("a burst of changes", [&] {
        for (int i = 0; i < 3; ++i)
            for (const auto& [what, step] : steps) {
                step();
                view.form.Touch();
                window.SyncNow();
                QApplication::processEvents();
            }
    });
    for (const auto& [what, step] : all) {
        step();
        view.form.Touch();
        window.SyncNow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.FramePending(); }, 1000)) << what;
        QApplication::processEvents();
        QApplication::processEvents();
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage full = RenderForm(view.form, pictures, options).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shown.size(), full.size()) << what;
        int differ = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x) {
                if (chat.adjusted(-1, -1, 1, 1).contains(x, y)) continue;
                const QRgb a = full.pixel(x, y), b = shown.pixel(x, y);
                if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))}) > 2)
                    ++differ;
            }
        EXPECT_EQ(differ, 0) << what;
    }
}

TEST_F(MainWindowTest, MouseAndKeysBecomeModelEvents) {
    // A click on the button, in its own coordinates; a press that leaves the button is no click.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(110, 60));
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(110, 60));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(400, 300));
    QTest::mouseClick(&window, Qt::RightButton, {}, QPoint(400, 300));
    // Keys on the table, and keys typed into the chat line.
    QTest::keyClick(&window, Qt::Key_F1);
    QLineEdit* chat = ChatEdit();
    ASSERT_NE(chat, nullptr);
    QTest::keyClicks(chat, "hi");
    QTest::keyClick(chat, Qt::Key_Return);

    const std::vector<std::string> expected = {
        "MouseDown AnNiu(0) at 10,10 button 1",
        "MouseUp AnNiu(0) at 10,10 button 1",
        "Click AnNiu(0) at 10,10 button 1",
        "MouseDown AnNiu(0) at 10,10 button 1",
        "MouseUp AnNiu(0) at 300,250 button 1",  // the pressed control keeps the pointer
        "MouseDown Pic1 at 400,300 button 2",
        "MouseUp Pic1 at 400,300 button 2",
        "KeyDown form key 112",
        "KeyUp form key 112",
        "KeyDown Chat key 72",
        "KeyPress Chat 'h'",
        "Change Chat \"h\" at 1",
        "KeyUp Chat key 72",
        "KeyDown Chat key 73",
        "KeyPress Chat 'i'",
        "Change Chat \"hi\" at 2",
        "KeyUp Chat key 73",
        "KeyDown Chat key 13",
        "KeyPress Chat '\r'",
        "KeyUp Chat key 13",
    };
    EXPECT_EQ(events, expected);
    // What was typed is the control's text; the model's text reaches the line edit.
    EXPECT_EQ(view.Chat->Caption, "hi");
    view.Chat->Caption.clear();
    view.form.Touch();
    window.SyncNow();
    EXPECT_TRUE(chat->text().isEmpty());
}

TEST_F(MainWindowTest, TypedAndComposedTextIsTheTextBoxsTextAndCaret) {
    QLineEdit* chat = ChatEdit();
    ASSERT_NE(chat, nullptr);
    QTest::keyClicks(chat, "hi");
    QTest::keyClick(chat, Qt::Key_Home);
    EXPECT_EQ(view.Chat->SelStart, 0);
    // An input method composes, then commits Chinese at the caret.
    QInputMethodEvent composing(QStringLiteral("nihao"), {});
    QApplication::sendEvent(chat, &composing);
    EXPECT_EQ(view.Chat->Caption, "hi") << "what is still being composed is not text yet";
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你好"));
    QApplication::sendEvent(chat, &commit);
    QTest::keyClick(chat, Qt::Key_End);

    const std::vector<std::string> expected = {
        "KeyDown Chat key 72", "KeyPress Chat 'h'", "Change Chat \"h\" at 1", "KeyUp Chat key 72",
        "KeyDown Chat key 73", "KeyPress Chat 'i'", "Change Chat \"hi\" at 2", "KeyUp Chat key 73",
        "KeyDown Chat key 36", "KeyUp Chat key 36", "Change Chat \"你好hi\" at 2",
        "KeyDown Chat key 35", "KeyUp Chat key 35",
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(view.Chat->Caption, "你好hi");
    EXPECT_EQ(view.Chat->SelStart, 4);
}

TEST_F(MainWindowTest, TheCoresTextCaretAndLimitReachTheEdit) {
    QLineEdit* chat = ChatEdit();
    ASSERT_NE(chat, nullptr);
    struct Case {
        const char* what;
        std::string caption;
        int selStart;
        int maxLength;
        const char* typed;
        std::string after;
        int caretAfter;
    };
    const Case cases[] = {
        {"typed at the core's caret", "你好世界", 2, 100, "x", "你好x世界", 3},
        {"a caret past the end is at the end", "ab", 9, 100, "c", "abc", 3},
        {"a character outside the basic plane is one", "😀你", 1, 100, "x", "😀x你", 2},
        {"the limit cuts what is typed", "abcd", 4, 5, "xyz", "abcdx", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.Chat->MaxLength = c.maxLength;
        view.form.Touch();
        window.SyncNow();
        // The core writes a text box without marking the form: the edit follows by itself.
        view.Chat->Caption = c.caption;
        view.Chat->SelStart = c.selStart;
        ASSERT_TRUE(WaitFor([&] { return chat->text() == QString::fromStdString(c.caption); }));
        QTest::keyClicks(chat, c.typed);
        EXPECT_EQ(view.Chat->Caption, c.after);
        EXPECT_EQ(view.Chat->SelStart, c.caretAfter);
        EXPECT_EQ(chat->text(), QString::fromStdString(c.after));
    }
}

TEST_F(MainWindowTest, TheCoreRewritingTheTextWhileHandlingTheKeysIsWhatShows) {
    QLineEdit* chat = ChatEdit();
    ASSERT_NE(chat, nullptr);
    // Enter sends the line and empties it; a typed "!" becomes a full-width one and the
    // caret goes to the start.
    core = [this](const InputEvent& e) {
        if (e.Target != view.Chat) return;
        if (e.Kind == InputEvent::Type::KeyPress && e.Text == "\r") {
            view.Chat->Caption.clear();
            view.Chat->SelStart = 0;
        } else if (e.Kind == InputEvent::Type::Change && !view.Chat->Caption.empty() &&
                   view.Chat->Caption.back() == '!') {
            view.Chat->Caption.pop_back();
            view.Chat->Caption += "！";
            view.Chat->SelStart = 0;
        }
    };
    QTest::keyClicks(chat, "hello");
    QTest::keyClick(chat, Qt::Key_Return);
    EXPECT_TRUE(chat->text().isEmpty()) << "at once, not at the next look";
    QTest::keyClicks(chat, "a!");
    EXPECT_EQ(chat->text(), QStringLiteral("a！"));
    EXPECT_EQ(chat->cursorPosition(), 0);
    QTest::keyClicks(chat, "b");
    EXPECT_EQ(view.Chat->Caption, "ba！");
    EXPECT_EQ(view.Chat->SelStart, 1);
    EXPECT_EQ(chat->text(), QStringLiteral("ba！"));
}

TEST_F(MainWindowTest, FocusRequestsMoveTheKeyboardAndFocusIsReported) {
    QLineEdit* chat = ChatEdit();
    ASSERT_NE(chat, nullptr);
    // Something else of the table has the keyboard.
    window.setFocus();
    ASSERT_TRUE(WaitFor([&] { return window.isActiveWindow() && window.hasFocus(); }));
    recordFocus = true;
    events.clear();

    // The test hook's keys go where a person's would: into the focused text box, else to the
    // window.
    const auto key = [this](int code) {
        PlayTestInput(window, *ParseTestInputLine("key " + std::to_string(code)));
    };
    view.form.SetFocus(*view.Chat);
    ASSERT_TRUE(WaitFor([&] { return chat->hasFocus(); }));
    key(79);
    key(75);
    EXPECT_EQ(view.Chat->Caption, "ok");
    // Focus on anything else takes the keyboard from the text box.
    view.form.SetFocus(*view.Pic1);
    ASSERT_TRUE(WaitFor([&] { return window.hasFocus(); }));
    key(112);
    // The user clicks into the line.
    QTest::mouseClick(chat, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(chat->hasFocus());
    // A request already honoured is not honoured again when the form changes otherwise.
    window.setFocus();
    view.form.Touch();
    window.SyncNow();
    EXPECT_TRUE(window.hasFocus());

    const std::vector<std::string> expected = {
        "GotFocus Chat", "KeyDown Chat key 79", "KeyPress Chat 'o'", "Change Chat \"o\" at 1",
        "KeyUp Chat key 79", "KeyDown Chat key 75", "KeyPress Chat 'k'", "Change Chat \"ok\" at 2",
        "KeyUp Chat key 75", "LostFocus Chat", "KeyDown form key 112", "KeyUp form key 112",
        "GotFocus Chat", "LostFocus Chat",
    };
    EXPECT_EQ(events, expected);
}

// Another window has come to the front; the form asking for the focus itself brings the table
// back with the keyboard where it last was, the chat line or the table.
TEST_F(MainWindowTest, ActivatingTheFormBringsTheWindowBackWithItsKeyboard) {
    QLineEdit* chat = ChatEdit();
    ASSERT_NE(chat, nullptr);
    struct Case {
        const char* where;
        Control* had;
        std::function<bool()> hasIt;
    };
    const Case cases[] = {{"chat line", view.Chat, [&] { return chat->hasFocus(); }},
                          {"table", view.Pic1, [&] { return window.hasFocus(); }}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.where);
        view.form.SetFocus(*k.had);
        ASSERT_TRUE(WaitFor([&] { return window.isActiveWindow() && k.hasIt(); }));
        QWidget other;
        other.setGeometry(300, 300, 100, 100);
        other.show();
        other.activateWindow();
        ASSERT_TRUE(WaitFor([&] { return other.isActiveWindow(); }));
        view.form.Activate();
        EXPECT_TRUE(WaitFor([&] { return window.isActiveWindow() && k.hasIt(); }));
    }
}

TEST_F(MainWindowTest, TheGrabShowsTheModel) {
    const QImage shot = window.Grab();
    EXPECT_EQ(shot.size(), QSize(800, 600));
    // The button's placeholder stands out from the felt around it.
    EXPECT_NE(shot.pixelColor(130, 65), shot.pixelColor(200, 65));
}

}  // namespace
}  // namespace tg::test

namespace tg::test {
namespace {

TEST_F(MainWindowTest, ThePressTheCoreTurnsIntoAWindowMoveDragsTheRealWindow) {
    view.LbMove->Move(0, 0, 700, 20);
    view.LbMove->Visible = true;
    view.form.Touch();
    window.SyncNow();
    // The core asks for the move while it handles the press on the title strip, as the table
    // does; a press elsewhere asks nothing.
    core = [this](const InputEvent& e) {
        if (e.Kind == InputEvent::Type::MouseDown && e.Target == view.LbMove) view.form.BeginWindowMove();
    };
    const QPoint strip(300, 10);
    QTest::mousePress(&window, Qt::LeftButton, {}, strip);
    QTest::mouseMove(&window, strip + QPoint(40, 25));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, strip + QPoint(40, 25));
    EXPECT_EQ(view.form.Left, 50);
    EXPECT_EQ(view.form.Top, 45);
    EXPECT_EQ(window.pos(), QPoint(50, 45));
    // The press is the core's; the drag that follows is the window's own: no click, no release.
    EXPECT_EQ(events, std::vector<std::string>{"MouseDown LbMove at 300,10 button 1"});

    // A press on a button moves nothing.
    events.clear();
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(130, 65));
    EXPECT_EQ(view.form.Left, 50);
    EXPECT_EQ(window.pos(), QPoint(50, 45));

    // The window system moving the window: the form follows.
    window.move(70, 80);
    EXPECT_EQ(view.form.Left, 70);
    EXPECT_EQ(view.form.Top, 80);
}

}  // namespace
}  // namespace tg::test
