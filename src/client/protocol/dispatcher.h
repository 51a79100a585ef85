#pragma once
// Hands every decoded server message to its handler.

#include "state/forward.h"

namespace tg {

class Runtime;
class Transport;
struct MainFormView;

struct ServerMessage;
class HandFlow;
class SeatNames;
class Seating;
class TableLeaving;
class OutOfCoins;
class EndOfHand;
class SettlementBoard;
class ContinuePrompt;
class ReadyMarks;
class PropsBridge;

class Dispatcher {
public:
    Dispatcher(StartupSettings& settings, LoopState& loop, TableState& table, HandState& hand,
               ReconnectState& rejoin, PropsState& propsState, MainFormView& main, Runtime& rt,
               Transport& net, HandFlow& handFlow, SeatNames& seatNames, Seating& seatingRoom,
               TableLeaving& leaving, OutOfCoins& outOfCoins, EndOfHand& endOfHand,
               SettlementBoard& settlementBoard, ContinuePrompt& continuePrompt,
               ReadyMarks& readyMarks, PropsBridge& props)
        : settings_(settings),
          loop_(loop),
          table_(table),
          hand_(hand),
          rejoin_(rejoin),
          propsState_(propsState),
          main_(main),
          rt_(rt),
          net_(net),
          handFlow_(handFlow),
          seatNames_(seatNames),
          seatingRoom_(seatingRoom),
          leaving_(leaving),
          outOfCoins_(outOfCoins),
          endOfHand_(endOfHand),
          settlementBoard_(settlementBoard),
          continuePrompt_(continuePrompt),
          readyMarks_(readyMarks),
          props_(props) {}

    void DispatchServerMessage(ServerMessage& m);

private:
    void ForwardToProps(ServerMessage& m);
    void RejoinReply(const ServerMessage& m);

    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    HandState& hand_;
    ReconnectState& rejoin_;
    PropsState& propsState_;
    MainFormView& main_;
    Runtime& rt_;
    Transport& net_;
    HandFlow& handFlow_;
    SeatNames& seatNames_;
    Seating& seatingRoom_;
    TableLeaving& leaving_;
    OutOfCoins& outOfCoins_;
    EndOfHand& endOfHand_;
    SettlementBoard& settlementBoard_;
    ContinuePrompt& continuePrompt_;
    ReadyMarks& readyMarks_;
    PropsBridge& props_;
};

}  // namespace tg
