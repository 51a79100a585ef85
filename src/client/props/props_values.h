#pragma once
// The by-reference arguments of the component's layout, request and result calls, and reading
// back what the component wrote into them. The component is outside code: a value of the wrong
// kind, an array too short or of the wrong shape, a number that is no number, is refused here
// with a short reason, and nothing of it reaches the table.

#include <string>
#include <vector>

#include "props/props_component.h"
#include "state/forward.h"

namespace tg::props_values {

// "GetBaoInfo": the nine chest-layout arguments, and reading them back into the layout.
std::vector<PropsValue> LayoutArguments(const PropsState& p);
bool ReadLayout(const std::vector<PropsValue>& nine, PropsState& into, std::string& why);

// "GetSendBuff": the six request fields. Reading them back fills the request buffer with what
// is usable; false (with why) when a field was of the wrong kind and was emptied.
std::vector<PropsValue> RequestArguments(const PropsState& p);
bool ReadRequest(const std::vector<PropsValue>& six, PropsState& into, std::string& why);

// "GetScoreInfo": the result texts, the bonuses and the prize information.
std::vector<PropsValue> ScoreArguments(const HandState& h, const PropsState& p);
bool ReadScore(const std::vector<PropsValue>& three, HandState& h, PropsState& p, std::string& why);


}  // namespace tg::props_values
