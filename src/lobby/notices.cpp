/*
 * Turns the message numbers that pass between the lobby and the table client into bilingual log
 * text, with switches that keep no state. What a number means depends on its direction, so each
 * direction has its own function: 1125 from the client says a hand is in progress, while 1125 to
 * the client asks whether one is. A number without a case gets a fallback text, or an empty string
 * when it is looked up as an answer.
 */
#include "notices.h"

namespace lobby {

namespace wm = tg::wire::wm;

std::string DescribeNotice(const tg::wire::BusMessage& m) {
    const std::string n = std::to_string(m.Message) + " ";
    switch (m.Message) {
        case wm::EndSession:
            return n + "WM_ENDSESSION 正在登录（或被拒）· logging in (or refused)";
        case wm::Clear:
            return n + "WM_CLEAR 登录成功 · login accepted";
        case wm::User:
            return n + "WM_USER 不在牌局中（已离桌）· not in a hand (off the table)";
        case wm::HandQuery:
            return n + "牌局进行中 · a hand is in progress";
        case wm::LoginUnderWay:
            return n + "正在登录 · a login is under way";
        case wm::HandEnded:
            return n + "一局结束 · a hand ended";
        case wm::SysCommand:
            // The two known commands have their number written inside the text, so text and
            // constant must change together: message 274 with 61472 gives "274 61472 SC_MINIMIZE"
            // and its meaning.
            if (m.WParam == wm::ScRestore) return n + "61728 SC_RESTORE 还原大厅 · restore the lobby";
            if (m.WParam == wm::ScMinimize)
                return n + "61472 SC_MINIMIZE 最小化大厅 · minimise the lobby";
            return n + std::to_string(m.WParam) + " WM_SYSCOMMAND 未知系统命令 · unknown system command";
        default:
            return n + std::to_string(m.WParam) + " " + std::to_string(m.LParam) +
                   " 未知消息 · unknown message";
    }
}

std::string DescribeRequest(int message) {
    const std::string n = std::to_string(message) + " ";
    switch (message) {
        case wm::EndSession:
            return n + "WM_ENDSESSION 再次进入 · join again";
        case wm::Clear:
            return n + "WM_CLEAR 离开 · leave (unless a hand or a login is under way)";
        case wm::User:
            return n + "WM_USER 强制离开 · leave now";
        case wm::HandQuery:
            return n + "询问 · is a hand in progress?";
        default:
            return n + "未知消息 · unknown message";
    }
}

std::string DescribeAnswer(int message) {
    switch (message) {
        case wm::HandQuery:
            return "正在打牌 · playing a hand";
        case wm::LoginUnderWay:
            return "正在登录 · logging in";
        case wm::User:
            return "没有在打牌 · not playing";
        default:
            return {};
    }
}

}  // namespace lobby
