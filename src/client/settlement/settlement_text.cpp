/*
 * Turns the figures a hand leaves behind into the lines of the record board, one list per table
 * position. The composer clears the board, then writes the opening lines, the banker and pull
 * lines, the win terms and the kongs, in that order. Win amounts are taken from the settlement
 * table, while kong and 铲 amounts are worked out here from the pull states and the banker's
 * factor. Amounts stay in stake units until AmountText multiplies them for display.
 */
#include "settlement/settlement_text.h"

#include <cmath>
#include <cstdio>

#include "state/hand_state.h"
#include "state/settlement_tables.h"
#include "state/table_state.h"
#include "ui/forms.h"

namespace tg {

namespace {

std::size_t At(int i) { return static_cast<std::size_t>(i); }

std::string TrimBlanks(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// State 3, the banker who sat, also gives 1: his doubling comes in through BankerSat instead.
int PullFactor(int16_t state) {
    switch (state) {
        case 1: return 2;
        case 2: return 4;
        default: return 1;  // 0, and any state outside the known ones
    }
}

}  // namespace

// Suit codes are single bits (1, 2, 4, 8). Only the honours have their value checked, since it
// indexes the name array.
std::string TileName(int value, int suit) {
    static const char* const kHonours[] = {"东风", "南风", "西风", "北风", "红中", "发财", "白板"};
    switch (suit) {
        case 1: return value >= 1 && value <= 7 ? kHonours[value - 1] : "";
        case 2: return std::to_string(value) + "条";
        case 4: return std::to_string(value) + "万";
        case 8: return std::to_string(value) + "筒";
        default: return "";
    }
}

std::string AmountText(double units, double stake) {
    const double v = units * stake;
    char buf[48];
    // Whole amounts print without decimals, so 2.5 units at stake 100 give "250", while 1.5 at 0.5
    // gives "0.75".
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.15g", v);
    std::string s = buf;
    // A negative zero would print as "-0".
    return s == "-0" ? "0" : s;
}

// Each flag's low byte holds two separate codes, one per hex digit. Flags 0x01, 0x11, 0x21, 0 give
// 杠开, 素的, 双混吊 and 本混龙, joined in that order.
std::string WinTermText(const std::array<int16_t, 4>& flags, const std::string& held) {
    const auto high = [&](int k) { return (flags[At(k)] & 0xFF) / 16; };
    const auto low = [&](int k) { return (flags[At(k)] & 0xFF) % 16; };
    // These three terms stand alone and suppress the others.
    if (high(0) == 2) return "天胡";
    if (high(0) == 1) return "地胡";
    if (high(0) == 3) return "抢胡";
    std::string text;
    if (low(0) == 3) text = "诈胡: " + held;
    else if (low(0) == 2) text = "暗杠杠开";
    else if (low(0) == 1) text = "杠开";
    const auto append = [&](const char* word) { text = TrimBlanks(text) + word; };
    if (high(1) == 1) append("素的");
    if (high(2) == 2) append("双混吊");
    else if (high(2) == 1) append("混吊");
    if (high(3) == 1) append("捉五");
    if (low(2) == 1) {
        if (low(1) == 1) append("本混");
        append("龙");
    } else if (low(1) == 1) {
        append("本");
    }
    if (low(3) == 1) append("提溜");
    return text;
}

void SettlementText::ComposeSettlementText() {
    SettlementTables& st = settle_;
    ScoreView& score = forms_.Score;
    const auto& seats = table_.Seats;
    const auto add = [&](int p, std::string item) { score.State[At(p)]->AddItem(std::move(item)); };
    for (Control* list : score.State) list->Clear();

    // The stake is read from position 0's row and applied to all four positions.
    const double stake = st.SettleTable[0][12];
    for (int p = 0; p < 4; ++p) {
        add(p, "初始：" + forms_.Main.Cash[At(p)]->Caption);
        add(p, "房间底金： " + AmountText(1, stake) + " 金币");
        add(p, " -------------------  ");
        add(p, "");
    }
    if (st.DrawnHand == 1)
        for (int p = 0; p < 4; ++p) add(p, "黄庄"), add(p, " ");

    // Stays at position 0 when no seat is marked -1; the last marked seat wins if there are
    // several.
    int banker = 0;
    bool anyBanker = false;
    for (int p = 0; p < 4; ++p) {
        if (seats[At(p)].IsBanker == -1) {
            banker = p;
            anyBanker = true;
            add(p, "         庄家   ");
        }
    }
    (void)anyBanker;
    // The number of blanks is chosen to keep the lists level: a non-banker gets two rows here
    // unless his state is 3, and a banker in state 0 or 3 gets one beside his heading above.
    for (int p = 0; p < 4; ++p) {
        switch (hand_.PullState[At(p)]) {
            case 1: add(p, "拉庄 "), add(p, " "); break;
            case 2: add(p, "拉庄 "), add(p, "再拉一下"); break;
            case 3:
                // Must happen before bankerFactor is computed below, which reads this entry.
                hand_.BankerSat[At(p)] = 1;
                add(p, "坐庄");
                break;
            default:
                add(p, " ");
                if (p != banker) add(p, " ");
                break;
        }
    }
    const auto pull = [&](int p) { return PullFactor(hand_.PullState[At(p)]); };
    // 2 normally, 4 when the banker sat.
    const double bankerFactor = hand_.BankerSat[At(banker)] * 2 + 2;

    // With factor 4 and pulls of 2, 1 and 1, the others show 8, 4 and 4 units and the banker -16.
    if (hand_.ChanFlag) {
        double total = 0;
        for (int p = 0; p < 4; ++p) {
            if (seats[At(p)].IsBanker != 0) continue;
            const double share = pull(p) * bankerFactor;
            total += share;
            add(p, "  铲了：" + AmountText(share, stake) + "金币");
            add(p, " ");
        }
        add(banker, "  铲了：-" + AmountText(total, stake) + "金币");
        add(banker, " ");
    }

    std::string terms;
    for (int p = 0; p < 4; ++p) {
        if (st.SettleTable[At(p)][2] <= 0) continue;
        // The previous winner's text is handed on as the held text, so the order of positions
        // matters when a false win follows.
        terms = WinTermText(st.WinFlags[At(p)], terms);
        const std::string shown = TrimBlanks(terms);
        if (shown.empty()) continue;
        for (int q = 0; q < 4; ++q)
            add(q, shown + "：" + AmountText(st.SettleTable[At(q)][2], stake) + "金币");
    }

    // Kongs: added, then on a discard, then concealed.
    struct Pass {
        int CountRow;
        bool FromReport;
        bool Concealed;
        const char* Label;
    };
    // The first number is the block's count row in KongTable; kong n has its value at that row +
    // 2n - 1 and its suit in the next. Added kong 1 thus sits in rows 10 and 11.
    const Pass passes[] = {{9, false, false, "开杠："}, {0, true, false, "杠："}, {18, false, true, "暗杠："}};
    for (const Pass& pass : passes) {
        for (int m = 0; m < 4; ++m) {
            const auto& kongs = st.KongTable[At(m)];
            for (int n = 1; n <= 4; ++n) {
                const int valueRow = pass.CountRow + 2 * n - 1;
                const bool present =
                    pass.FromReport ? st.KongReport[At(m)][At(n)] > 0 : kongs[At(valueRow)] > 0;
                if (!present) continue;
                const int value = kongs[At(valueRow)];
                const int suitIndex = kongs[At(valueRow + 1)];
                // Turns the suit index 0..3 into the bit code TileName expects; the mask keeps the
                // shift in range.
                const int suit = 1 << (suitIndex & 3);
                const std::string name = TileName(value, suit);
                double k = 1;
                std::string label = pass.Label;
                if (pass.Concealed) {
                    bool golden = false;
                    for (int16_t w : table_.Wildcards)
                        if (w != 0 && w % 16 == value && w / 16 == suit) golden = true;
                    k = golden ? 8 : 2;
                    if (golden) label = "金杠：";
                }
                std::array<double, 4> pays{};
                double makerAmount = 0;
                // A banker's kong is paid by each other seat according to that seat's own pull.
                // With factor 2, k = 2 and pulls of 1, 1 and 2, they pay 4, 4 and 8, and he shows
                // 16.
                if (seats[At(m)].IsBanker != 0) {
                    for (int q = 0; q < 4; ++q) {
                        if (q == m) continue;
                        pays[At(q)] = bankerFactor * k * pull(q);
                        makerAmount += pays[At(q)];
                    }
                } else {
                    // The + 2 covers the two other non-bankers, who pay k each. With k = 2, pull 2
                    // and factor 2, the banker pays 8 and they pay 2 each, 12 in all.
                    makerAmount = k * (pull(m) * bankerFactor + 2);
                    for (int q = 0; q < 4; ++q) {
                        if (q == m) continue;
                        pays[At(q)] = seats[At(q)].IsBanker != 0 ? k * pull(m) * bankerFactor : k;
                    }
                }
                // Every position gets one row per kong, which keeps the lists level.
                add(m, " " + name + label + AmountText(makerAmount, stake) + "金币");
                for (int q = 0; q < 4; ++q)
                    if (q != m) add(q, " " + name + label + "-" + AmountText(pays[At(q)], stake) + "金币");
            }
        }
    }
    forms_.Score.form.Touch();
}

}  // namespace tg
