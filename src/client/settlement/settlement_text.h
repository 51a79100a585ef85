#pragma once
// The Tianjin wording of a hand's settlement on the record board.

#include <array>
#include <cstdint>
#include <string>

#include "state/forward.h"

namespace tg {

struct Forms;

// The name of a tile from its value and suit code: 东风 … 白板, 5条, 3万, 9筒; "" for
// anything else.
std::string TileName(int value, int suit);
// The term text of a winner's four flag bytes (天胡, 杠开素的混吊捉五本混龙提溜 …); held is the
// text a false win carries over.
std::string WinTermText(const std::array<int16_t, 4>& flags, const std::string& held);
// An amount in base-stake units times the stake, as plain decimal text.
std::string AmountText(double units, double stake);

class SettlementText {
public:
    SettlementText(TableState& table, HandState& hand, SettlementTables& settle, Forms& forms)
        : table_(table), hand_(hand), settle_(settle), forms_(forms) {}

    // Rewrites the eight lists of the record board with the hand's account.
    void ComposeSettlementText();

private:
    TableState& table_;
    HandState& hand_;
    SettlementTables& settle_;
    Forms& forms_;
};

}  // namespace tg
