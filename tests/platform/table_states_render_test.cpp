// The table in the states a player meets during a hand, driven through the core on its fakes
// and drawn by the real renderer with the real picture set: melds of every seat, a raised
// tile, the lit buttons of an offer and the kong choice pictures. Kept under build/artifacts/
// for people to look at; the checks make sure each state really shows on the picture.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"
#include "platform/form_renderer.h"
#include "platform/picture_cache.h"
#include "state/props_state.h"
#include "ui/runtime_pictures.h"
#include "table/general.h"

namespace tg::test {
namespace {

constexpr uint8_t kMaskAt[4] = {1, 8, 4, 2};
std::size_t At(int i) { return static_cast<std::size_t>(i); }

// Whether the picture at the centre of a control is something other than the table's felt.
bool NotFeltAt(const QImage& image, const Control& c) {
    const QColor px = image.pixelColor(static_cast<int>(c.AbsLeft() + c.Width / 2),
                                       static_cast<int>(c.AbsTop() + c.Height / 2));
    return !(px.green() > px.red() + 30 && px.green() > px.blue() + 10);
}

class RenderTableStates : public ::testing::Test {
protected:
    void SetUp() override {
        rig.SeatTable(0);
        rig.PlayOpeningTurns();
    }
    Client& c() { return *rig.client; }
    QImage Render(const std::string& name) {
        QImage image = RenderForm(c().F.Main.form, pictures);
        QDir().mkpath(QStringLiteral(TG_ARTIFACTS_DIR));
        image.save(QStringLiteral(TG_ARTIFACTS_DIR "/") + QString::fromStdString(name), "PNG");
        return image;
    }
    // How far the picture at the centre of a control is from the table's felt.
    static bool NotFelt(const QImage& image, const Control& c) {
        const QColor px = image.pixelColor(static_cast<int>(c.AbsLeft() + c.Width / 2),
                                           static_cast<int>(c.AbsTop() + c.Height / 2));
        return !(px.green() > px.red() + 30 && px.green() > px.blue() + 10);
    }
    Rig rig{1024, 768};
    PictureCache pictures;
};

TEST_F(RenderTableStates, MeldsOfEverySeat) {
    // A pung on the left, a concealed kong opposite, a pung then an added kong on the right.
    c().R.Table.LastDiscardImage = 131;
    rig.Feed(wire::msg::MeldNotice(kMaskAt[1], 8, 0x29, 0x29, 0x29, {}), 200);
    rig.Feed(wire::msg::MeldNotice(kMaskAt[2], 32, 0x88, 0x88, 0x88, {}), 200);
    c().R.Table.LastDiscardImage = 130;
    rig.Feed(wire::msg::MeldNotice(kMaskAt[3], 8, 0x13, 0x13, 0x13, {}), 200);
    const QImage image = Render("table_melds_1024.png");
    const TableState& t = c().R.Table;
    for (int pos = 1; pos <= 3; ++pos) {
        const SeatHand& s = t.Seats[At(pos)];
        for (int slot = s.MeldEnd - 3; slot < s.MeldEnd; ++slot) {
            const int image_index = s.Slots[At(slot)].Image;
            ASSERT_GE(image_index, 0) << pos << " " << slot;
            const Control& tile = *c().F.Main.MJ_Image[At(image_index)];
            EXPECT_TRUE(tile.Visible) << pos;
            EXPECT_TRUE(NotFelt(image, tile)) << "position " << pos << " slot " << slot;
        }
    }
    // The concealed kong lies face down with its fourth tile face up on the middle one.
    const SeatHand& top = t.Seats[2];
    EXPECT_EQ(c().F.Main.MJ_Image[At(top.Slots[At(top.MeldEnd - 3)].Image)]->Picture, 201 + 36 * 2 + 8);
}

TEST_F(RenderTableStates, RaisedTileLitButtonsAndKongChoices) {
    rig.Feed(wire::msg::ClaimOffer(kMaskAt[0], 0xA0, 10), 100);  // win and a concealed kong
    InputEvent e;
    e.OnForm = &c().F.Main.form;
    e.Kind = InputEvent::Type::MouseMove;
    const SeatHand& me = c().R.Table.Seats[0];
    const int drawn = me.Slots[At(me.HandStart + me.HandCount - 1)].Image;
    e.Target = c().F.Main.MJ_Image[At(drawn)];
    c().OnInput(e);
    EXPECT_FLOAT_EQ(e.Target->Top, me.HandY - 10);
    const QImage lit = Render("table_raised_tile_lit_buttons_1024.png");
    EXPECT_TRUE(NotFelt(lit, *c().F.Main.Operation[3]));
    EXPECT_TRUE(NotFelt(lit, *e.Target));

    e.Kind = InputEvent::Type::Click;
    e.Target = c().F.Main.Operation[2];
    c().OnInput(e);
    // Two groups of four: the choice shows both.
    ASSERT_TRUE(c().F.Main.Gang[0]->Visible);
    ASSERT_TRUE(c().F.Main.Gang[1]->Visible);
    const QImage choice = Render("table_kong_choice_1024.png");
    EXPECT_TRUE(NotFelt(choice, *c().F.Main.Gang[0]));
    EXPECT_TRUE(NotFelt(choice, *c().F.Main.Gang[1]));
}

// The props chest round as the user meets it: five chests to pick from and the red countdown
// caption above them, drawn from pictures handed over as file bytes.
TEST_F(RenderTableStates, ChestRoundWithItsCaption) {
    const auto png = [](QColor colour, QSize size) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setBrush(colour);
        p.setPen(QPen(Qt::black, 2));
        p.drawRoundedRect(QRectF(QPointF(1, 1), QSizeF(size) - QSizeF(2, 2)), 6, 6);
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    PropsState& p = c().R.Props;
    p.State = 2;
    p.ChestSize = {56, 48};
    p.CaptionCentre = {512, 250};
    p.ChestPicture = runtime_pictures::Register(png(QColor(200, 140, 20), QSize(56, 48)));
    for (int s = 0; s < 5; ++s) p.ChestPositions[At(s)] = {332 + 76 * s, 330};
    for (int s = 0; s < 5; ++s) c().props.chests.ShowChestSlot(s, true);
    Control& label = *c().F.Main.LbProp;
    label.Alignment = 2;
    label.ForeColor = 0xFF0000;
    label.Move(512 - 14 * 9, 250, 14 * 18, 50);
    label.Caption = "3\r\n请选择一个宝箱打开";
    label.Visible = true;
    c().F.Main.form.ZOrder(label, 0);
    const QImage image = Render("table_props_chests_1024.png");
    for (int s = 0; s < 5; ++s) EXPECT_TRUE(NotFelt(image, *c().F.Main.ImgProp[At(s)])) << s;
}

// The player's hints drawn at three screen sizes, on a hand one tile from winning with discards
// and a meld on the table: switched on, they change only the pixels of their own places (the
// strip below the user's row, the panel at the top left), show something there, and lie over
// none of the table's tiles (the hand, the discards, the melds, the wall), buttons or seats.
TEST(RenderHints, TheStripAndThePanelDrawInTheirPlacesAndMoveNothingElse) {
    struct Screen {
        int w, h;
        const char* name;
    };
    for (const Screen& screen : {Screen{1024, 768, "1024"}, Screen{800, 600, "800"}, Screen{1920, 1080, "1920"}}) {
        SCOPED_TRACE(screen.name);
        Rig rig{screen.w, screen.h};
        rig.SeatTable(0);
        // 123456789万 112筒, drawing 3筒 and 白; wildcards 西 and 北.
        rig.PlayOpeningTurns({{0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x81, 0x81, 0x82},
                              0x83, 0x17, 0x13});
        Client& c = *rig.client;
        MainFormView& m = c.F.Main;
        const SeatHand& me = c.R.Table.Seats[0];
        Control* white = nullptr;
        for (int k = me.HandStart; k < me.HandStart + me.HandCount; ++k)
            if (me.Slots[At(k)].Code == 0x17) white = m.MJ_Image[At(me.Slots[At(k)].Image)];
        ASSERT_NE(white, nullptr);
        rig.Feed(wire::msg::ClaimOffer(kMaskAt[0], 0x01, 10), 100);
        InputEvent e;
        e.OnForm = &m.form;
        e.Kind = InputEvent::Type::MouseDown;
        e.Buttons = InputEvent::Left;
        e.Target = white;
        c.OnInput(e);
        rig.Feed(wire::msg::Discard(kMaskAt[0], 0x17, false, false), 800);
        for (int round = 0; round < 3; ++round)
            for (int pos : {3, 2, 1}) {
                rig.Feed(wire::msg::DrawTile(kMaskAt[pos], 0), 1500);
                rig.Feed(wire::msg::Discard(kMaskAt[pos], static_cast<uint8_t>(0x21 + 3 * round + pos), false, false), 800);
            }
        rig.Feed(wire::msg::MeldNotice(kMaskAt[1], 8, 0x29, 0x29, 0x29, {}), 200);

        PictureCache pictures;
        const QImage off = RenderForm(m.form, pictures);
        rig.Event([&] {
            c.tileHints.Toggle(0);
            c.tileHints.Toggle(1);
        });
        ASSERT_TRUE(c.R.Hints.StripShown);
        ASSERT_TRUE(c.R.Hints.PanelShown);
        ASSERT_EQ(c.R.Hints.Waits.size(), 4u);
        const QImage on = RenderForm(m.form, pictures);
        QDir().mkpath(QStringLiteral(TG_ARTIFACTS_DIR));
        on.save(QStringLiteral(TG_ARTIFACTS_DIR "/table_hints_") + QString::fromLatin1(screen.name) +
                    QStringLiteral(".png"), "PNG");

        // Every pixel a control touches, a part of one at its edges included.
        const auto rect = [](const Control& ctl) {
            return QRectF(ctl.AbsLeft(), ctl.AbsTop(), ctl.Width, ctl.Height).toAlignedRect();
        };
        const QRect strip = rect(*m.TingBack), panel = rect(*m.UnseenBack);
        int inStrip = 0, inPanel = 0, elsewhere = 0;
        QPoint firstElsewhere;
        for (int y = 0; y < on.height(); ++y)
            for (int x = 0; x < on.width(); ++x) {
                if (on.pixel(x, y) == off.pixel(x, y)) continue;
                if (strip.contains(x, y)) ++inStrip;
                else if (panel.contains(x, y)) ++inPanel;
                else if (elsewhere++ == 0) firstElsewhere = QPoint(x, y);
            }
        EXPECT_EQ(elsewhere, 0) << "first at " << firstElsewhere.x() << "," << firstElsewhere.y();
        EXPECT_GT(inStrip, 0);
        EXPECT_GT(inPanel, 0);
        EXPECT_TRUE(NotFeltAt(on, *m.TingTile[0]));

        std::vector<const Control*> table;
        for (const auto* group : {&m.MJ_Image, &m.Operation, &m.AnNiu, &m.Tou, &m.Nid, &m.Cash, &m.Level})
            for (const Control* ctl : *group) table.push_back(ctl);
        for (const Control* ctl : {m.ZhiNan, m.Host, m.Zhuang, m.KeXi, m.imgLocation, m.Chat, m.Sysmsg[0], m.Sysmsg[1]})
            table.push_back(ctl);
        for (const Control* ctl : table) {
            if (!ctl->Shown() || ctl->Width <= 0 || ctl->Height <= 0) continue;
            const QRect r(static_cast<int>(ctl->AbsLeft()), static_cast<int>(ctl->AbsTop()),
                          static_cast<int>(ctl->Width), static_cast<int>(ctl->Height));
            const QRect inner = r.adjusted(1, 1, -1, -1);
            EXPECT_FALSE(inner.intersects(strip)) << ctl->Key() << " under the strip";
            EXPECT_FALSE(inner.intersects(panel)) << ctl->Key() << " under the panel";
        }
    }
}

// The settings window with its two hint switches below the sound switches: every row and
// button inside the window, none over another, and both hint switches showing they are on.
TEST(RenderHints, TheSettingsWindowHoldsTheHintSwitches) {
    Rig rig;
    rig.SeatTable(0);
    Client& c = *rig.client;
    rig.Event([&] {
        c.tileHints.Toggle(0);
        c.tileHints.Toggle(1);
    });
    VosSetView& w = c.F.VosSet;
    w.form.Visible = true;
    PictureCache pictures;
    const QImage image = RenderForm(w.form, pictures);
    QDir().mkpath(QStringLiteral(TG_ARTIFACTS_DIR));
    image.save(QStringLiteral(TG_ARTIFACTS_DIR "/settings_window_hints.png"), "PNG");
    std::vector<const Control*> placed;
    for (const Control* ctl : w.form.Controls()) {
        EXPECT_LE(ctl->Left + ctl->Width, w.form.Width) << ctl->Key();
        EXPECT_LE(ctl->Top + ctl->Height, w.form.Height) << ctl->Key();
        const QRectF r(ctl->Left, ctl->Top, ctl->Width, ctl->Height);
        for (const Control* other : placed)
            EXPECT_FALSE(r.intersects(QRectF(other->Left, other->Top, other->Width, other->Height)))
                << ctl->Key() << " over " << other->Key();
        placed.push_back(ctl);
    }
    EXPECT_EQ(w.Command2[4]->Picture, VosSetView::kSwitchOn);
    EXPECT_EQ(w.Command2[5]->Picture, VosSetView::kSwitchOn);
}

// The window repaints only the pixels of what changed. Step by step through a hand (the wall
// taken from, discards, a raised tile and lit buttons, a meld, the countdown), the picture
// kept up to date by repainting only the changed region must be the full repaint's.
TEST_F(RenderTableStates, RepaintingOnlyWhatChangedMatchesAFullRepaint) {
    Form& form = c().F.Main.form;
    DirtyTracker tracker;
    const QRegion first = tracker.Changes(form, pictures, {});
    EXPECT_EQ(first.boundingRect(), QRect(0, 0, 1024, 768));
    QImage kept = RenderForm(form, pictures);

    const SeatHand& me = c().R.Table.Seats[0];
    const auto hover = [&] {
        InputEvent e;
        e.OnForm = &form;
        e.Kind = InputEvent::Type::MouseMove;
        e.Target = c().F.Main.MJ_Image[At(me.Slots[At(me.HandStart + me.HandCount - 1)].Image)];
        c().OnInput(e);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"nothing", [] {}},
        {"a discard on its way", [&] { rig.Feed(wire::msg::Discard(kMaskAt[1], 0x29, false, true), 60); }},
        {"the discard laid", [&] { rig.Feed(wire::msg::Discard(kMaskAt[2], 0x33, false, true), 400); }},
        {"a draw from the wall", [&] { rig.Feed(wire::msg::DrawTile(kMaskAt[3], 0), 300); }},
        {"an offer lights buttons", [&] { rig.Feed(wire::msg::ClaimOffer(kMaskAt[0], 0xA0, 10), 100); }},
        {"a raised tile", hover},
        {"a meld", [&] { rig.Feed(wire::msg::MeldNotice(kMaskAt[3], 8, 0x13, 0x13, 0x13, {}), 200); }},
        {"time runs", [&] { rig.Feed(wire::msg::DrawTile(kMaskAt[1], 0), 2500); }},
        {"a tile to the back", [&] { form.ZOrder(*c().F.Main.MJ_Image[At(40)], 1); }},
        {"the table surface moved", [&] { c().F.Main.form.Controls().front()->Left += 3; }},
    };
    bool partial = false;
    for (const auto& [what, step] : steps) {
        step();
        const QRegion changed = tracker.Changes(form, pictures, {});
        if (!changed.isEmpty() && changed.boundingRect() != QRect(0, 0, 1024, 768)) partial = true;
        QPainter p(&kept);
        p.setClipRegion(changed);
        PaintForm(p, form, pictures, {}, &changed, &tracker);
        p.end();
        const QImage full = RenderForm(form, pictures);
        ASSERT_EQ(full.size(), kept.size()) << what;
        int differ = 0;
        QPoint firstAt;
        for (int y = 0; y < full.height(); ++y) {
            const QRgb* a = reinterpret_cast<const QRgb*>(full.constScanLine(y));
            const QRgb* b = reinterpret_cast<const QRgb*>(kept.constScanLine(y));
            for (int x = 0; x < full.width(); ++x) {
                const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                        std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
                if (d > 2 && differ++ == 0) firstAt = QPoint(x, y);
            }
        }
        EXPECT_EQ(differ, 0) << what << ": first at " << firstAt.x() << "," << firstAt.y();
        if (differ) {
            kept.save(QStringLiteral(TG_ARTIFACTS_DIR "/dirty_repaint_mismatch.png"), "PNG");
            full.save(QStringLiteral(TG_ARTIFACTS_DIR "/dirty_repaint_full.png"), "PNG");
            kept = full;
        }
    }
    EXPECT_TRUE(partial) << "every step repainted the whole table";
    // Nothing changed since the last look: nothing to repaint.
    EXPECT_TRUE(tracker.Changes(form, pictures, {}).isEmpty());

    // A change told after the last look (a screenshot taken before the next frame): the
    // painter does not find the controls where that look saw them.
    Control* hidden = nullptr;
    for (Control* control : form.Controls())
        if (!control->Visible && control->Kind == ControlKind::Image && !control->Parent) hidden = control;
    ASSERT_NE(hidden, nullptr);
    hidden->Picture = c().F.Main.MJ_Image[At(me.Slots[At(me.HandStart)].Image)]->Picture;
    hidden->Stretch = false;
    hidden->Move(400, 300);
    hidden->Visible = true;
    form.Touch();
    QImage shot(kept.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    QPainter p(&shot);
    const QRegion whole(kept.rect());
    PaintForm(p, form, pictures, {}, &whole, &tracker);
    p.end();
    EXPECT_EQ(shot, RenderForm(form, pictures));
}

}  // namespace
}  // namespace tg::test
