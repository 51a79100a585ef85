#pragma once
// What the messages between the lobby and the table client mean, for the lobby's log: the
// number and name, then the meaning in Chinese and English.

#include <string>

#include "wire/lobby_bus.h"

namespace lobby {

// A message the client posted to the lobby, e.g. "771 WM_CLEAR 登录成功 · login accepted".
std::string DescribeNotice(const tg::wire::BusMessage& m);

// A message the lobby posts to the client, e.g. "1125 询问 · asked whether a hand is on".
std::string DescribeRequest(int message);

// The client's answer to a hand query or a leave request (1125, 1126, WM_USER); empty for
// any other message.
std::string DescribeAnswer(int message);

}  // namespace lobby
