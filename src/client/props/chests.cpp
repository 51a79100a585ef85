/*
 * Runs the chest round of the props and closes a drawn hand. A round lays out rows of five chests
 * and counts down; a click or the end of the countdown opens the picked chests, then a timer
 * counts the prize amounts up until the final lines are shown and the round is settled. The stages
 * hand over through flags and picks in PropsState, and the amounts come from HandState. The
 * animations wait between moves, so other events can run in the middle of them; that is why flags
 * are changed before an animation starts.
 */
#include "props/chests.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "chat/table_chat.h"
#include "props/props_bridge.h"
#include "settlement/records.h"
#include "state/auto_play_state.h"
#include "state/buttons_state.h"
#include "state/hand_state.h"
#include "state/loop_state.h"
#include "state/props_state.h"
#include "state/seating_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/runtime.h"

namespace tg {

namespace {

std::size_t At(int i) { return static_cast<std::size_t>(i); }

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kYellow = 0xFFFF00;
constexpr const char* kNewLine = "\r\n";
constexpr const char* kPickOne = "请选择一个宝箱打开";

}  // namespace

Chests::Chests(StartupSettings& settings, LoopState& loop, TableState& table,
               SeatingState& seating, HandState& hand, ButtonsState& buttonsState,
               AutoPlayState& autoState, PropsState& propsState, Forms& forms, Runtime& rt,
               TableChat& chat, Records& records, PropsLog& log)
    : settings_(settings),
      loop_(loop),
      table_(table),
      seating_(seating),
      hand_(hand),
      buttonsState_(buttonsState),
      autoState_(autoState),
      propsState_(propsState),
      forms_(forms),
      rt_(rt),
      chat_(chat),
      records_(records),
      log_(log) {
    // splitmix64 on the seed: uniform numbers in [0, 1).
    Uniform = [this] {
        uint64_t z = (seed_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // Keeps the top 53 bits, which a double holds exactly, and divides by 2^53. Dividing all
        // 64 bits could round up to 1.0, outside the range.
        return static_cast<double>(z >> 11) / 9007199254740992.0;
    };
}

// Without a fresh seed the default Uniform repeats its sequence, as that depends on seed_ alone.
void Chests::SeedFromClock() {
    seed_ = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

int Chests::DrawChest() {
    double u = Uniform ? Uniform() : 0.0;
    // Written as a negation so that NaN, which fails both comparisons, also falls back to 0.
    if (!(u >= 0.0 && u < 1.0)) u = 0.0;
    return static_cast<int>(std::nearbyint(4.0 * u));  // halves to even: 0 and 4 half as often
}

// Row 0 of PrizeInfo holds the name put before a seat's amount, row 1 its prize items separated by
// bars. Either one is enough to give the seat a part in the round.
bool Chests::HasEntry(int pos) const {
    const PropsState& p = propsState_;
    return !p.PrizeInfo[1][At(pos)].empty() || !p.PrizeInfo[0][At(pos)].empty();
}

void Chests::SetCaption(const std::string& text) {
    forms_.Main.LbProp->Caption = text;
    forms_.Main.form.Touch();
}

// A slot out of range is ignored. Only the player's own row is shown clickable; the rows of other
// seats are there to watch.
void Chests::ShowChestSlot(int slot, bool clickable) {
    PropsState& p = propsState_;
    MainFormView& m = forms_.Main;
    if (slot < 0 || slot >= PropsState::kChestSlots) return;
    Control& c = *m.ImgProp[At(slot)];
    c.Move(static_cast<float>(p.ChestPositions[At(slot)][0]),
           static_cast<float>(p.ChestPositions[At(slot)][1]), static_cast<float>(p.ChestSize[0]),
           static_cast<float>(p.ChestSize[1]));
    c.Picture = p.ChestPicture;
    c.Visible = true;
    c.Enabled = clickable;
    m.form.ZOrder(c, 0);
    m.form.Touch();
}

void Chests::RemoveChestPictures() {
    MainFormView& m = forms_.Main;
    for (Control* c : m.ImgProp) {
        c->Visible = c->Enabled = false;
        // Slot 0 keeps its picture; the others give theirs up.
        if (c->Index > 0) c->Picture.reset();
    }
    // Also the signal for a MoveInSteps still under way to stop moving a slot above 0.
    propsState_.ChestSlotsCreated = false;
    m.form.Touch();
}

// The lowest seat with an entry decides the kind of round. Seat 0 is the player: the first five
// chests become clickable, and the other seats get neither chests nor picks. Otherwise each seat
// with an entry gets the next free row.
void Chests::StartChestRound() {
    PropsState& p = propsState_;
    MainFormView& m = forms_.Main;
    m.LbProp->Caption.clear();
    p.ChestPick = {-1, -1, -1, -1};
    int f = -1;
    for (int q = 0; q < 4 && f < 0; ++q)
        if (HasEntry(q)) f = q;
    if (f < 0) {
        // Nobody has a prize: the round is settled at once, with no chests and no countdown.
        Settle();
        if (p.State >= 1) InitShowNext(false);
        return;
    }
    std::string message;
    if (f == 0) {
        if (p.State == 2)
            for (int s = 0; s < 5; ++s) ShowChestSlot(s, true);
        message = kPickOne;
    } else {
        int g = 0;
        for (int q = 1; q <= 3; ++q) {
            if (!HasEntry(q)) continue;
            for (int s = 5 * g; s < 5 * g + 5; ++s) ShowChestSlot(s, false);
            // The other seats' chests are drawn now and opened when the countdown ends. With
            // entries for seats 1 and 3, seat 1 gets a slot from 0 to 4 and seat 3 one from 5 to
            // 9, as g counts rows and not seats.
            p.ChestPick[At(q)] = static_cast<int16_t>(5 * g + DrawChest());
            ++g;
        }
        message = "请等待其他玩家打开宝箱";
    }
    const int w = PropsBridge::TextDisplayWidth(message);
    Control& label = *m.LbProp;
    label.Alignment = 2;
    // 14 units per display column, centred on CaptionCentre: a text 18 columns wide gets a label
    // of 252 that starts 126 left of the centre.
    label.Move(static_cast<float>(p.CaptionCentre[0]) - 14.0f * w / 2, static_cast<float>(p.CaptionCentre[1]),
               14.0f * w, 50);
    label.Caption = std::string("5") + kNewLine + message;
    label.ForeColor = kRed;
    label.Visible = true;
    m.form.ZOrder(label, 0);
    m.form.Touch();
    p.LabelHideOn = false;
    // The countdown starts at the 5 already written in the caption.
    p.ChestRoundOn = true;
    p.ChestTicks = 0;
    p.ChestCountdown = 5;
}

// Every 20th call takes one off the countdown. A player with a prize has all 5 counts, 100 calls,
// to choose; when only others have prizes, the round ends at 2, after 60 calls.
void Chests::CountdownStep() {
    PropsState& p = propsState_;
    if (++p.ChestTicks < 20) return;
    p.ChestTicks = 0;
    --p.ChestCountdown;
    const std::string count = std::to_string(p.ChestCountdown);
    if (p.ChestPicked) {
        // ChestClick has already opened the chest, so only the countdown is left to end.
        p.ChestRoundOn = false;
    } else if (!p.PrizeInfo[1][0].empty() || hand_.PropsBonus[0] > 0) {
        SetCaption(count + kNewLine + kPickOne);
        if (p.ChestCountdown <= 0) {
            // Off before opening, whose animation lets other events in; a further tick must not
            // open a second chest.
            p.ChestRoundOn = false;
            OpenChests(DrawChest());
        }
    } else {
        SetCaption(count + kNewLine + "请等待玩家打开宝箱");
        if (p.ChestCountdown <= 2) {
            p.ChestRoundOn = false;
            OpenChests(-1);
        }
    }
}

// In any state but 2 a click only clears the chests away.
void Chests::ChestClick(int slot) {
    PropsState& p = propsState_;
    if (slot < 0 || slot >= PropsState::kChestSlots) return;
    if (p.State != 2) {
        RemoveChestPictures();
        return;
    }
    if (p.ChestPicked) return;
    // Set before the animation starts, so that a second click during its waits is dropped.
    p.ChestPicked = true;
    OpenChests(slot);
}

// A pick of 0 or more is the player's chest and is stored for seat 0. -1 opens the chests drawn
// for the other seats, one after the other.
void Chests::OpenChests(int pick) {
    PropsState& p = propsState_;
    MainFormView& m = forms_.Main;
    if (pick != -1) {
        p.ChestPick[0] = static_cast<int16_t>(pick);
        AnimateChest(pick, Kind::Opening, 0);
    } else {
        for (int q = 1; q <= 3; ++q)
            if (p.ChestPick[At(q)] != -1) AnimateChest(p.ChestPick[At(q)], Kind::Opening, 0);
    }
    for (int16_t s : p.ChestPick)
        if (s >= 0 && s < PropsState::kChestSlots) m.ImgProp[At(s)]->Visible = m.ImgProp[At(s)]->Enabled = false;
    m.form.Touch();
    if (p.State == 2) ShowGif(true);
    // PrizeAnim holds the timer interval, raised to at least 1, and then the number of counting
    // steps.
    m.TimerProp.SetInterval(std::max<int>(1, p.PrizeAnim[0]));
    p.PrizeStep = 0;
    p.PrizeAnimOn = true;
    p.LabelHideOn = false;
    // Has to come before ShowPrizeCount(-1), which divides the bonuses by it.
    p.PrizeSteps = p.PrizeAnim[1];
    ShowPrizeCount(-1);
    m.TimerProp.SetEnabled(true);
}

// Opening hides the rest of the chest's row and moves the chest to OpenCentre, where it
// disappears. Prize reuses the same control with the prize picture, starting from that centre and
// ending at the target of seat pos; Opening makes no use of pos beyond the range check.
void Chests::AnimateChest(int slot, Kind kind, int pos) {
    PropsState& p = propsState_;
    MainFormView& m = forms_.Main;
    if (slot < 0 || slot >= PropsState::kChestSlots || pos < 0 || pos > 3) return;
    Control& c = *m.ImgProp[At(slot)];
    if (kind == Kind::Opening) {
        c.Enabled = false;
        // The first slot of the row: slot 7 gives 5, so slots 5 to 9 are looked at and other
        // seats' rows stay.
        const int first = 5 * (slot / 5);
        for (int s = first; s < first + 5; ++s) {
            Control& other = *m.ImgProp[At(s)];
            if (s != slot && other.Visible) other.Visible = other.Enabled = false;
        }
        m.form.Touch();
        MoveInSteps(c.Left, c.Top, p.OpenCentre[0] - p.ChestSize[0] / 2.0f,
                    p.OpenCentre[1] - p.ChestSize[1] / 2.0f, c);
        c.Visible = false;
    } else {
        c.Move(p.OpenCentre[0] - p.PrizeSize[0] / 2.0f, p.OpenCentre[1] - p.PrizeSize[1] / 2.0f,
               static_cast<float>(p.PrizeSize[0]), static_cast<float>(p.PrizeSize[1]));
        c.Picture = p.PrizePicture;
        c.Visible = true;
        m.form.Touch();
        MoveInSteps(c.Left, c.Top, static_cast<float>(p.PrizeTargets[At(pos)][0]),
                    static_cast<float>(p.PrizeTargets[At(pos)][1]), c);
    }
    m.form.Touch();
}

// Five equal moves with a 37 ms wait after each, about 185 ms in all. From 100 to 200 the stops
// are 120, 140, 160, 180 and 200.
bool Chests::MoveInSteps(float x0, float y0, float x1, float y1, Control& control) {
    const float dx = (x1 - x0) / 5, dy = (y1 - y0) / 5;
    for (int i = 1; i <= 5; ++i) {
        // A chest slot removed meanwhile (the plug-in closed) cannot move any more.
        if (control.Index > 0 && !propsState_.ChestSlotsCreated) return false;
        control.Move(x0 + static_cast<float>(i) * dx, y0 + static_cast<float>(i) * dy);
        forms_.Main.form.Touch();
        rt_.WaitMs(37);
    }
    return true;
}

// Works in three modes. A negative step measures the texts, sizes the label and must come first,
// since it sets the widths and step amounts the others use. A step below PrizeSteps shows the
// running amounts, and PrizeSteps or more writes the final lines.
void Chests::ShowPrizeCount(int step) {
    PropsState& p = propsState_;
    HandState& h = hand_;
    MainFormView& m = forms_.Main;
    Control& label = *m.LbProp;
    const auto line = [&](int q, const std::string& amount) {
        return p.PrizeNames[At(q)] + PadLeft(amount, p.AmountWidth) + "金币";
    };

    if (step < 0) {
        p.StepAmount = {};
        p.ShownAmount = {};
        p.NameWidth = 0;
        for (int q = 0; q < 4; ++q) {
            p.PrizeNames[At(q)] = p.PrizeInfo[0][At(q)];
            p.NameWidth = static_cast<int16_t>(
                std::max(static_cast<int>(p.NameWidth), PropsBridge::TextDisplayWidth(p.PrizeNames[At(q)])));
        }
        int lines = 0, widestItem = 0;
        double top = 0;
        for (int q = 0; q < 4; ++q) {
            const double bonus = h.PropsBonus[At(q)];
            if (bonus > 0) {
                top = std::max(top, bonus);
                // A bonus of 1000 over 20 steps rises by 50 a step; with no steps the whole bonus
                // is taken at once.
                p.StepAmount[At(q)] = static_cast<float>(p.PrizeSteps > 0 ? bonus / p.PrizeSteps : bonus);
                lines += 2;
            }
            if (!p.PrizeInfo[1][At(q)].empty()) {
                for (const std::string& item : SplitAtBars(p.PrizeInfo[1][At(q)])) {
                    widestItem = std::max(widestItem, PropsBridge::TextDisplayWidth(item));
                    ++lines;
                }
            }
        }
        const float height = lines < 3 ? 50.0f : 30.0f * static_cast<float>(lines);
        // The length of the largest bonus; shorter amounts are padded to it so that the figures
        // line up.
        p.AmountWidth = static_cast<int16_t>(NumberText(top).size());
        const int t = p.AmountWidth + p.NameWidth;
        // Both cases come to the wider text plus four columns, at 14 units each: 20 columns of
        // name and amount against an item of 22 give 14 * 26 = 364.
        const float width = static_cast<float>(t > widestItem ? 14 * t + 56 : 14 * (widestItem + 4));
        label.Caption.clear();
        label.Move(static_cast<float>(p.CaptionCentre[0]) - width / 2,
                   static_cast<float>(p.CaptionCentre[1]), width, height);
        label.Alignment = 2;
        label.ForeColor = kYellow;
        label.Visible = true;
        m.form.ZOrder(label, 0);
        m.form.Touch();
        return;
    }

    std::string text;
    const auto add = [&](const std::string& l) {
        if (!text.empty()) text += kNewLine;
        text += l;
    };
    if (step < p.PrizeSteps) {
        for (int q = 0; q < 4; ++q) {
            if (h.PropsBonus[At(q)] == 0) continue;
            add(line(q, std::to_string(static_cast<long long>(std::nearbyint(p.ShownAmount[At(q)])))));
            // Raised after it is shown, so the count starts at 0: with 1000 over 20 steps, step 1
            // shows 0 and step 19 shows 900.
            p.ShownAmount[At(q)] += p.StepAmount[At(q)];
        }
        label.Caption = text;
        m.form.ZOrder(label, 0);
        m.form.Touch();
        return;
    }

    // Uses the exact bonuses instead of the summed floats, so rounding on the way does not reach
    // the final lines or the chat history.
    for (int q = 0; q < 4; ++q) {
        if (h.PropsBonus[At(q)] != 0) {
            const std::string l = line(q, NumberText(h.PropsBonus[At(q)]));
            add(l);
            chat_.AddToHistory(l);
        }
        if (!p.PrizeInfo[1][At(q)].empty()) {
            for (const std::string& item : SplitAtBars(p.PrizeInfo[1][At(q)])) {
                add(item);
                chat_.AddToHistory(item);
            }
        }
    }
    chat_.ShowInStrip(text, true);
    p.StepAmount = {};
    p.ShownAmount = {};
    label.Caption = text;
    m.form.ZOrder(label, 0);
    m.form.Touch();
}

// Steps below PrizeSteps show the next amounts and enable the timer again; the step that reaches
// it finishes the round.
void Chests::PrizeCountStep() {
    PropsState& p = propsState_;
    MainFormView& m = forms_.Main;
    ++p.PrizeStep;
    if (p.PrizeStep < p.PrizeSteps) {
        ShowPrizeCount(p.PrizeStep);
        m.TimerProp.SetEnabled(true);
        return;
    }
    p.PrizeAnimOn = false;
    p.PrizeStep = 0;
    ShowPrizeCount(p.PrizeSteps);
    if (p.State > 0) ShowGif(false);
    // No pick for seat 0 means the round belonged to the other seats, so each of their prizes
    // moves to its own target.
    if (p.ChestPick[0] == -1) {
        for (int q = 1; q <= 3; ++q)
            if (p.ChestPick[At(q)] != -1) AnimateChest(p.ChestPick[At(q)], Kind::Prize, q);
    } else {
        AnimateChest(p.ChestPick[0], Kind::Prize, 0);
    }
    Settle();
    // State is read again here, after the animation's waits and Settle; at 0 or below the next
    // show is not prepared and the label is left as it is.
    if (p.State <= 0) return;
    InitShowNext(false);
    // Leaves the final amounts up for a second before the label is hidden.
    rt_.SleepMs(1000);
    m.LbProp->Visible = false;
    m.form.Touch();
}

// Ends a drawn hand: each seat's change is 0 apart from a props bonus. It fills the score lists
// and running totals, saves the record and prepares the wait for the next hand.
void Chests::ShowNoStakePanel() {
    HandState& h = hand_;
    PropsState& p = propsState_;
    ScoreView& score = forms_.Score;
    HeroView& hero = forms_.Hero;
    MainFormView& m = forms_.Main;

    loop_.HandInProgress = false;
    hero.Num->AddItem(PadLeft(std::to_string(h.HandsPlayed), 12));
    for (int q = 0; q < 4; ++q) {
        Control& list = *score.State[At(q)];
        PlayerInfo& info = seating_.Players[At(q)];
        list.AddItem("      黄  庄");
        h.CoinsChange[At(q)] = 0;
        if (!h.PropsResultText[At(q)].empty()) {
            list.AddItem("");
            for (const std::string& item : SplitAtBars(h.PropsResultText[At(q)])) list.AddItem(item);
            list.AddItem("");
            h.CoinsChange[At(q)] += h.PropsBonus[At(q)];
            info.Coins += h.PropsBonus[At(q)];
            h.SessionTotals[At(q)] += h.PropsBonus[At(q)];
            // Zeroed once it is booked, so it cannot be added twice. With 500 coins and a bonus of
            // 30 the seat ends at 530, with a change of 30.
            h.PropsBonus[At(q)] = 0;
            h.PropsResultText[At(q)].clear();
            p.PrizeInfo = {};
        }
        const std::string change = NumberText(h.CoinsChange[At(q)]);
        m.Cash[At(q)]->Caption = NumberText(info.Coins) + "金币";
        score.State[At(q + 4)]->AddItem("最终分：" + change + "金币");
        hero.Grade[At(q)]->AddItem(PadLeft(change, 9) + "金币");
        hero.sumScore[At(q)]->Caption = NumberText(h.SessionTotals[At(q)]) + "金币";
    }
    if (!autoState_.AutoPlayMode) {
        score.form.Loaded = true;
        // Centres the score form over Pic1 in screen terms: 100 + 20 + (400 - 200) / 2 puts its
        // top at 220. Auto-play skips the form.
        score.form.Top = m.form.Top + m.Pic1->Top + (m.Pic1->Height - score.form.Height) / 2;
        score.form.Left = m.form.Left + m.Pic1->Left + (m.Pic1->Width - score.form.Width) / 2;
        score.form.Visible = true;
    }
    // Comes after the loop, when all four seats' changes and totals are in place.
    records_.SaveHandRecord(h.HandsPlayed);
    if (h.PropsCloseRequested) {
        if (p.State > 0) ClosePlugin(0);
        h.PropsEndShowOpen = 0;
    } else {
        h.PropsEndShowOpen = 2;
    }
    m.Sysmsg[0]->Clear();
    m.Sysmsg[0]->AddItem("请点击【继续】按钮继续游戏！");
    buttonsState_.ButtonLocked[2] = 0;
    loop_.TableCleared = false;
    loop_.DeferIncoming = false;
    m.Sysmsg[1]->Clear();
    m.Sysmsg[1]->AddItem("游戏将在15秒内开始");
    // A spectator gets no countdown. The 15 here has to agree with the seconds named in the
    // message above.
    if (!settings_.SpectatorMode) {
        loop_.ContinueCountdownOn = true;
        loop_.ContinueStepCount = 0;
        table_.TurnCountdown = 15;
        m.ShowCountdown(15);
    }
    score.form.Touch();
    hero.form.Touch();
    m.form.Touch();
}

}  // namespace tg
