/*
 * Gathers the four seats' settlement records and turns them into the board. SettlementRecord
 * stores one seat's figures, and the fourth record either shows the board at once or, while the
 * props component runs, starts its end show and leaves the board to a later call.
 * ShowSettlementPanel books the coin changes into the running totals, fills the lists and saves
 * the hand. Its loops over the seats build on each other's results, so their order matters.
 */
#include "protocol/settlement_board.h"

#include <cstdlib>

#include "props/props_bridge.h"
#include "settlement/records.h"
#include "settlement/settlement_text.h"
#include "state/hand_state.h"
#include "state/loop_state.h"
#include "state/props_state.h"
#include "state/seating_state.h"
#include "state/settlement_tables.h"
#include "state/table_state.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/pictures.h"
#include "wire/cp936.h"

namespace tg {

namespace {
std::size_t At(int i) { return static_cast<std::size_t>(i); }
constexpr const char* kSeparator = "========================";

}  // namespace

void SettlementBoard::SettlementRecord(const wire::ev::SettlementRecord& seatRecord) {
    const wire::msg::SettlementRecordView& record = seatRecord.Record;
    HandState& h = hand_;
    SettlementTables& st = settle_;
    // Positions count from the own seat at 0, so Seats[0].SeatMask must be set before a record can
    // be placed.
    const int p = PositionOfMask(table_.Seats[0].SeatMask, seatRecord.Seat);
    auto& items = st.SettleTable[At(p)];
    ++h.SettleCount;
    wire::msg::ApplySettlementItems(record, items);
    h.SettleText = wire::Cp936ToUtf8(record.SettleText);
    for (int k = 0; k < 4; ++k) st.WinFlags[At(p)][At(k)] = record.WinFlags[At(k)];
    // Slot 0 holds how many of slots 1 to 4 are nonzero: a report of 2, 0, 1, 0 is stored as 2, 2,
    // 0, 1, 0.
    int16_t reported = 0;
    for (int j = 1; j <= 4; ++j) {
        st.KongReport[At(p)][At(j)] = record.KongReport[At(j - 1)];
        reported = static_cast<int16_t>(reported + (record.KongReport[At(j - 1)] != 0));
    }
    st.KongReport[At(p)][0] = reported;
    h.CoinsChange[At(p)] = static_cast<double>(record.CoinsChange);
    seating_.Players[At(p)].LevelTitle = wire::Cp936ToUtf8(record.LevelTitle);
    forms_.Main.Level[At(p)]->Caption = seating_.Players[At(p)].LevelTitle;

    if (h.SettleCount < 4) return;
    h.SettleCount = 0;
    if (propsState_.State <= 0) {
        text_.ComposeSettlementText();
        ShowSettlementPanel();
        return;
    }
    h.PropsEndShowDue = true;
    bool noStake = true;
    for (const SeatHand& s : table_.Seats) noStake = noStake && s.RoundValue == 0;
    h.NoStakeHand = noStake;
    h.PropsEndShowOpen = 1;
    props_.StartEndShow();
}

// Adds the hand's change to coins, points and session totals, so it must run once per hand, after
// all four records are in.
void SettlementBoard::ShowSettlementPanel() {
    HandState& h = hand_;
    ScoreView& score = forms_.Score;
    HeroView& hero = forms_.Hero;
    MainFormView& main = forms_.Main;
    TableState& t = table_;

    hero.Num->AddItem(PadLeft(std::to_string(h.HandsPlayed), 12));
    // There is no break, so the last seat that gained is taken: changes of -10, 5, -3, 8 give
    // position 3.
    if (t.WinnerPos < 0)
        for (int p = 0; p < 4; ++p)
            if (h.CoinsChange[At(p)] > 0) t.WinnerPos = static_cast<int16_t>(p);
    for (int p = 0; p < 4; ++p) {
        Control& list = *score.State[At(p)];
        if (h.DiceDoubling != 0 || seating_.WealthMultiplier != 0)
            list.AddItem("小计:" + std::to_string(h.HandSubtotal[At(p)]) + "金币");
        if (h.DiceDoubling != 0) list.AddItem("骰子加倍 ×" + main.lblDifen->Caption);
        if (seating_.WealthMultiplier != 0) list.AddItem("财富加倍 ×" + h.WealthShown);
    }
    std::array<std::size_t, 4> separatorRow{};
    std::size_t maxRows = 0;
    const auto currency = [&](int p) {
        return settle_.SettleTable[At(p)][14] == 1 ? "金币" : "金条";
    };
    for (int p = 0; p < 4; ++p) {
        PlayerInfo& info = seating_.Players[At(p)];
        const double change = h.CoinsChange[At(p)];
        h.SessionTotals[At(p)] += change;
        // Coins stop at 0 while the session total takes the full change: 50 coins and a change of
        // -80 leave 0 coins but take 80 off the session.
        info.Coins = std::max(0.0, info.Coins + change);
        // A change of 0 is decided by the round value: 1 or more counts as a win, less as a loss.
        if (change > 0) ++info.Wins;
        else if (change < 0) ++info.Losses;
        else if (t.Seats[At(p)].RoundValue < 1) ++info.Losses;
        else ++info.Wins;
        info.Points += change;
        if (info.Points < 0) info.Points = 1;
        Control& list = *score.State[At(p)];
        // Lists can differ in length here, so the largest separator row is known only when this
        // loop ends, and the alignment waits for a later one.
        separatorRow[At(p)] = list.Items.size();
        list.AddItem(kSeparator);
        maxRows = std::max(maxRows, separatorRow[At(p)]);
        list.AddItem("");
        list.AddItem(" 总分:" + std::to_string(t.Seats[At(p)].RoundValue) + currency(p));
        list.AddItem("");
        list.AddItem(h.CapFlexible[At(p)] ? "灵活封顶" : "");
    }
    // Runs before the props bonuses are added, so a seat that gains only through its bonus gets
    // the blank line, not the winning text.
    for (int p = 0; p < 4; ++p) {
        Control& list = *score.State[At(p)];
        list.AddItem(h.CoinsChange[At(p)] > 0 ? h.SettleText : " ");
        list.AddItem("");
    }
    for (int p = 0; p < 4; ++p) {
        PlayerInfo& info = seating_.Players[At(p)];
        Control& list = *score.State[At(p)];
        list.ForeColor = 0x000000;
        if (!h.PropsResultText[At(p)].empty()) {
            list.AddItem("");
            // A part's last eight characters are its colour in decimal: one ending in 00000255
            // sets colour 255. They are cut from the shown text even when they are no valid
            // colour. The list has one ForeColor, so the last valid colour applies to all its
            // lines.
            for (std::string item : SplitAtBars(h.PropsResultText[At(p)])) {
                const auto chars = wire::SplitUtf8(item);
                if (chars.size() >= 8) {
                    std::string tail;
                    for (std::size_t c = chars.size() - 8; c < chars.size(); ++c) tail += chars[c];
                    char* end = nullptr;
                    const long colour = std::strtol(tail.c_str(), &end, 10);
                    if (end && *end == '\0' && colour >= 0 && colour <= 16777215)
                        list.ForeColor = ColorFromBgr(static_cast<uint32_t>(colour));
                }
                if (chars.size() > 7) item = wire::FirstChars(item, chars.size() - std::min<std::size_t>(8, chars.size()));
                list.AddItem(item);
            }
            list.AddItem("");
            // Added to the change as well, so the final line shows hand and bonus together; bonus
            // and text are then cleared so they are not booked again.
            h.CoinsChange[At(p)] += h.PropsBonus[At(p)];
            info.Coins += h.PropsBonus[At(p)];
            h.SessionTotals[At(p)] += h.PropsBonus[At(p)];
            h.PropsBonus[At(p)] = 0;
            h.PropsResultText[At(p)].clear();
        }
        const std::string w = currency(p);
        const std::string change = NumberText(h.CoinsChange[At(p)]);
        main.Cash[At(p)]->Caption = NumberText(info.Coins) + w;
        list.AddItem("最终分：" + change + w);
        score.State[At(p + 4)]->AddItem("最终分：" + change + w);
        hero.Grade[At(p)]->AddItem(PadLeft(change, 9) + w);
        hero.sumScore[At(p)]->Caption = NumberText(h.SessionTotals[At(p)]) + w;
        // Blank lines before the separator so the four separators stand on one row.
        const std::size_t insert = maxRows - separatorRow[At(p)] + 1;
        // Separators at rows 3, 5, 4, 5 get 3, 1, 2, 1 blank lines and all land on row 6. Items is
        // changed directly, so ItemData is resized to match.
        list.Items.insert(list.Items.begin() + static_cast<std::ptrdiff_t>(separatorRow[At(p)]), insert, "");
        list.ItemData.resize(list.Items.size(), 0);
    }
    score.form.Loaded = true;
    for (int q = 0; q < 4; ++q) {
        const BoardPlayer& b = seating_.BoardPlayers[At(q)];
        const int head = std::atoi(b.HeadIndex.c_str());
        if (head >= 0 && head < 20) score.Tou[At(q)]->Picture = pictures_.HeadPictures[At(head)];
        score.ID[At(q)]->Caption = b.Nickname;
    }
    if (main.form.State != WindowState::Minimised) {
        score.form.Top = main.form.Top + main.Pic1->Top + (main.Pic1->Height - score.form.Height) / 2;
        score.form.Left = main.form.Left + main.Pic1->Left + (main.Pic1->Width - score.form.Width) / 2;
        score.form.Visible = true;
    }
    loop_.TableCleared = false;
    loop_.DeferIncoming = false;
    records_.SaveHandRecord(h.HandsPlayed);
    // PropsEndShowOpen became 1 when the end show began; it goes to 2 with the board up, or to 0
    // if a close was requested.
    if (h.PropsCloseRequested) {
        if (propsState_.State > 0) props_.ClosePropsPlugin(0);
        h.PropsEndShowOpen = 0;
    } else {
        h.PropsEndShowOpen = 2;
    }
    score.form.Touch();
    hero.form.Touch();
    main.form.Touch();
}

}  // namespace tg
