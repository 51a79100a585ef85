// The demo props component: a small shop of three props, props records sent to and received
// from the other tables, a treasure-chest layout and an end-of-hand result from the server's
// props notice. docs/props-component.md describes what it does; the C interface is
// src/props-api/tablegame_props.h.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pictures.h"
#include "props-api/tablegame_props.h"
#include "wire/messages.h"
#include "wire/packet.h"

namespace props_demo {

namespace wire = tg::wire;

// --- The shop.

struct Prop {
    const char* Name;
    const char* Verb;    // sender <Verb> receiver <Object>: "张三送给李四一朵鲜花"
    const char* Object;
};
constexpr std::array<Prop, 3> kShop{{
    {"鲜花", "送给", "一朵鲜花"},
    {"鸡蛋", "向", "扔了一个鸡蛋"},
    {"喇叭", "对", "吹响了喇叭"},
}};
constexpr int kKeyF1 = 112, kKeyF2 = 113, kKeyF5 = 116, kKeyF6 = 117;
// A key press handed to the table that does nothing there (shift alone).
constexpr int kHarmlessKey = 16;

// --- The props record's body (200 bytes, the component's own): "PR", version 1, the prop
// (1..3), the sender's and the receiver's seat masks, two zero bytes, then the sender's and the
// receiver's names, UTF-8, each in 64 bytes padded with zeros.
constexpr std::size_t kNameBytes = 64;
constexpr std::size_t kSenderAt = 8, kReceiverAt = kSenderAt + kNameBytes;
constexpr uint8_t kRecordVersion = 1;

// The longest prefix of s that is whole UTF-8 characters and at most limit bytes.
std::string Utf8Prefix(std::string_view s, std::size_t limit) {
    std::size_t at = 0, good = 0;
    while (at < s.size()) {
        const auto c = static_cast<uint8_t>(s[at]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || at + n > s.size() || at + n > limit) break;
        bool ok = true;
        for (std::size_t k = 1; k < n; ++k) ok = ok && (static_cast<uint8_t>(s[at + k]) >> 6) == 2;
        if (!ok) break;
        at += n;
        good = at;
    }
    return std::string(s.substr(0, good));
}

std::vector<uint8_t> RecordBody(int prop, uint8_t fromMask, uint8_t toMask, const std::string& from,
                                const std::string& to) {
    std::vector<uint8_t> body(wire::kChatTextBytes, 0);
    body[0] = 'P';
    body[1] = 'R';
    body[2] = kRecordVersion;
    body[3] = static_cast<uint8_t>(prop);
    body[4] = fromMask;
    body[5] = toMask;
    const std::string a = Utf8Prefix(from, kNameBytes - 1), b = Utf8Prefix(to, kNameBytes - 1);
    std::copy(a.begin(), a.end(), body.begin() + kSenderAt);
    std::copy(b.begin(), b.end(), body.begin() + kReceiverAt);
    return body;
}

struct Record {
    int Prop = 0;
    std::string From, To;
};

std::optional<Record> ReadRecord(const std::vector<uint8_t>& body) {
    if (body.size() < kReceiverAt + kNameBytes || body[0] != 'P' || body[1] != 'R' ||
        body[2] != kRecordVersion || body[3] < 1 || body[3] > kShop.size())
        return std::nullopt;
    auto name = [&](std::size_t at) {
        const char* p = reinterpret_cast<const char*>(body.data() + at);
        return Utf8Prefix(std::string_view(p, strnlen(p, kNameBytes)), kNameBytes);
    };
    Record r{body[3], name(kSenderAt), name(kReceiverAt)};
    if (r.From.empty() || r.To.empty()) return std::nullopt;
    return r;
}

// --- Reading arguments leniently: a number may come as any number kind or as text.

int32_t AsInt(const tg_props_value* v) {
    if (!v) return 0;
    switch (v->kind) {
    case TG_PROPS_INT32:
    case TG_PROPS_BOOL: return v->int_value;
    case TG_PROPS_DOUBLE:
        if (!std::isfinite(v->double_value)) return 0;
        return static_cast<int32_t>(std::clamp(std::nearbyint(v->double_value), -2147483648.0, 2147483647.0));
    case TG_PROPS_TEXT: return v->text ? static_cast<int32_t>(std::strtol(v->text, nullptr, 10)) : 0;
    default: return 0;
    }
}

std::string AsText(const tg_props_value* v) {
    if (!v) return {};
    if (v->kind == TG_PROPS_TEXT && v->text) return std::string(v->text, v->text_size);
    if (v->kind == TG_PROPS_INT32) return std::to_string(v->int_value);
    return {};
}

std::vector<uint8_t> AsBytes(const tg_props_value* v) {
    if (!v || (v->kind != TG_PROPS_BYTES && v->kind != TG_PROPS_PICTURE) || !v->bytes) return {};
    return std::vector<uint8_t>(v->bytes, v->bytes + v->byte_count);
}

// --- Hidden switches for the table's tests: TABLEGAME_PROPS_DEMO_FAIL holds names separated by
// commas.
bool FailSwitch(const char* name) {
    const char* env = std::getenv("TABLEGAME_PROPS_DEMO_FAIL");
    if (!env) return false;
    const std::string_view all(env), want(name);
    std::size_t at = 0;
    while (at <= all.size()) {
        const std::size_t end = std::min(all.find(',', at), all.size());
        if (all.substr(at, end - at) == want) return true;
        at = end + 1;
    }
    return false;
}

// --- The component.

struct Request {
    Request() = default;
    Request(int32_t type, std::string text = {}) : Type(type), Text(std::move(text)) {}
    int32_t Type = -1;
    std::string Text;
    std::vector<uint8_t> Packet;
    std::vector<int32_t> Rect, Style;  // a label's: width, height, left, top; its five style numbers
};

struct Seat {
    bool Known = false;
    std::string Name;  // nickname, or the account name when there is none
    uint8_t Mask = 0;
};

constexpr std::size_t kQueueLimit = 64;

class Demo {
  public:
    explicit Demo(const tg_props_host* host) : host_(host) {}

    int32_t Call(std::string_view op, tg_props_value* args, int32_t argc, tg_props_value* result) {
        auto arg = [&](int i) -> tg_props_value* { return i < argc ? &args[i] : nullptr; };
        if (op == "Initdll") {
            if (FailSwitch("initdll-error")) return Fail("Initdll: refused by TABLEGAME_PROPS_DEMO_FAIL");
            scale_ = AsInt(arg(13)) == 2 ? 0.78125 : 1.0;
            propsParameter_ = AsInt(arg(14));
            running_ = !FailSwitch("initdll");
            return Bool(result, running_);
        }
        if (op == "GetBaoInfo") {
            if (argc < 9) return Fail("GetBaoInfo: nine layout values expected");
            return ChestLayout(args) ? Bool(result, !FailSwitch("nochest")) : Fail("GetBaoInfo: cannot write the layout");
        }
        if (op == "SetUserinfo") {
            const int pos = AsInt(arg(3));
            if (pos >= 0 && pos < 4) {
                Seat& s = seats_[pos];
                s.Known = true;
                s.Name = AsText(arg(0));
                if (s.Name.empty()) s.Name = AsText(arg(1));
                s.Mask = static_cast<uint8_t>(AsInt(arg(2)));
            }
            return Bool(result, !FailSwitch("userinfo"));
        }
        if (op == "ClearUser") {
            const int pos = AsInt(arg(0));
            if (pos >= 0 && pos < 4) seats_[pos] = Seat{};
            return TG_PROPS_OK;
        }
        if (op == "Rec_MSG") {
            Receive(AsBytes(arg(0)));
            return TG_PROPS_OK;
        }
        if (op == "SetKeyDown") {
            KeyDown(AsInt(arg(0)));
            return TG_PROPS_OK;
        }
        if (op == "setbankstate") {
            if (AsInt(arg(0)) == 0) ShopLabel();
            return TG_PROPS_OK;
        }
        if (op == "CheckSendBuff") return host_->set_int(host_, result, static_cast<int32_t>(queue_.size()));
        if (op == "GetSendBuff") {
            if (argc < 6) return Fail("GetSendBuff: six request values expected");
            return GiveRequest(args);
        }
        if (op == "GetScoreInfo") {
            if (argc < 3) return Fail("GetScoreInfo: three result arrays expected");
            if (FailSwitch("scoreinfo-error")) return Fail("GetScoreInfo: refused by TABLEGAME_PROPS_DEMO_FAIL");
            if (!notice_) return host_->set_int(host_, result, 0);
            if (!GiveResult(args)) return Fail("GetScoreInfo: cannot write the result");
            notice_.reset();
            return host_->set_int(host_, result, 1);
        }
        if (op == "InitShowNext") {
            if (AsInt(arg(0)) != 0 && !welcomed_) {
                welcomed_ = true;
                Queue({0, "道具商店开张了：单击道具仓库看看有什么，F2 送鲜花，F3 扔鸡蛋，F4 吹喇叭。"});
            }
            return TG_PROPS_OK;
        }
        if (op == "InitExit") {
            queue_.clear();
            running_ = false;
            return TG_PROPS_OK;
        }
        if (op == "Ainit" || op == "rec_state" || op == "FixBuffPos" || op == "InitShowEnd" ||
            op == "ShowGif" || op == "UpdataMyProp")
            return TG_PROPS_OK;
        return Fail("unknown operation " + std::string(op));
    }

  private:
    int32_t Fail(const std::string& why) {
        host_->set_error(host_, why.c_str());
        return TG_PROPS_FAILED;
    }
    int32_t Bool(tg_props_value* result, bool v) { return host_->set_bool(host_, result, v ? 1 : 0); }
    int32_t Scaled(int32_t v) const { return static_cast<int32_t>(std::lround(v * scale_)); }

    void Queue(Request r) {
        if (queue_.size() >= kQueueLimit) queue_.pop_front();
        queue_.push_back(std::move(r));
    }

    // A timed label: rect (width, height, left, top) in design pixels, scaled here because the
    // table places it as given; style (interval ms, intervals, font size, colour, alignment).
    void Label(std::string text, int32_t w, int32_t h, int32_t left, int32_t top,
               std::vector<int32_t> style) {
        Request r{1, std::move(text)};
        r.Rect = {Scaled(w), Scaled(h), Scaled(left), Scaled(top)};
        r.Style = std::move(style);
        Queue(std::move(r));
    }

    void ShopLabel() {
        std::string text = "道具仓库";
        for (std::size_t i = 0; i < kShop.size(); ++i)
            text += "\r\nF" + std::to_string(2 + i) + "  " + kShop[i].Name;
        text += "\r\nF5 找下家说话  F6 提示";
        // Above the store picture, yellow, centred; gone after 8 x 500 ms.
        Label(text, 220, 110, 600, 540, {500, 8, 12, 65535, 2});
    }

    // The next player in turn order (right, top, left) who is seated; -1 when nobody is.
    int NextPlayer() const {
        for (int pos : {3, 2, 1})
            if (seats_[pos].Known) return pos;
        return -1;
    }

    void KeyDown(int key) {
        if (key >= kKeyF2 && key < kKeyF2 + static_cast<int>(kShop.size())) {
            UseProp(key - kKeyF2 + 1);
        } else if (key == kKeyF5) {
            const int next = NextPlayer();
            if (next < 0) return;
            // Address the next player in the chat box, and show their card.
            Queue({3, std::to_string(next)});
            Queue({5, std::to_string(next)});
            Queue({0, "道具：向" + seats_[next].Name + "打个招呼吧"});
        } else if (key == kKeyF6) {
            Queue({4, std::to_string(kHarmlessKey)});
            Label("F2 鲜花  F3 鸡蛋  F4 喇叭", 300, 24, 362, 420, {250, 12, 10, 16777215, 0});
        }
        (void)kKeyF1;  // F1 hands the table to automatic play; nothing to do here
    }

    void UseProp(int prop) {
        const int next = NextPlayer();
        if (!seats_[0].Known || next < 0) {
            Queue({0, "道具：等有人入座以后才能使用道具"});
            return;
        }
        const Prop& p = kShop[prop - 1];
        Request r{2};
        const wire::PacketBytes packet = wire::msg::PropsRecord(
            seats_[0].Mask,
            RecordBody(prop, seats_[0].Mask, seats_[next].Mask, seats_[0].Name, seats_[next].Name));
        r.Packet.assign(packet.begin(), packet.end());
        Queue(std::move(r));
        // What the user sees at once; everybody sees the record when the server relays it.
        Label(std::string("您") + p.Verb + seats_[next].Name + p.Object, 300, 28, 362, 400,
              {1000, 2, 14, 255, 2});
    }

    void Receive(const std::vector<uint8_t>& bytes) {
        if (bytes.size() != wire::kPacketSize) return;
        wire::PacketBytes p{};
        std::copy(bytes.begin(), bytes.end(), p.begin());
        const wire::msg::ServerView head = wire::msg::ReadServer(p);
        if (head.Command == wire::cmd::ChatLine) {
            if (!wire::msg::ReadChatLine(p).PropsRecord) return;
            const std::optional<Record> r = ReadRecord(wire::msg::ReadPropsRecordBody(p));
            if (r) Queue({0, r->From + kShop[r->Prop - 1].Verb + r->To + kShop[r->Prop - 1].Object});
        } else if (head.Command == wire::cmd::PropsNotice) {
            notice_ = wire::msg::ReadPropsNotice(p);
        }
    }

    int32_t GiveRequest(tg_props_value* args) {
        Request r;
        if (!queue_.empty()) {
            r = std::move(queue_.front());
            queue_.pop_front();
        }
        const tg_props_host* h = host_;
        int32_t s = h->set_empty(h, &args[0]);  // the request's picture: none in this demo
        if (s == TG_PROPS_OK && r.Type >= 0) s = h->set_text(h, &args[1], r.Text.data(), r.Text.size());
        if (s == TG_PROPS_OK && r.Type == 2) s = h->set_bytes(h, &args[2], r.Packet.data(), r.Packet.size());
        if (s == TG_PROPS_OK) s = h->set_int(h, &args[3], r.Type);
        if (s == TG_PROPS_OK && r.Type == 1) {
            s = h->set_int_array(h, &args[4], 4, 0, r.Rect.data());
            if (s == TG_PROPS_OK) s = h->set_int_array(h, &args[5], 5, 0, r.Style.data());
        }
        return s == TG_PROPS_OK ? TG_PROPS_OK : Fail("GetSendBuff: cannot write the request");
    }

    bool ChestLayout(tg_props_value* args) {
        // Design pixels of the 1024 x 768 table. Three rows of five chests in the middle of the
        // table, above the action buttons: group 0 (the user's, or the first other player's
        // with a prize) lowest, groups 1 and 2 above it.
        constexpr int32_t kChestW = 56, kChestH = 44, kPrize = 32;
        std::vector<int32_t> chests;
        for (int32_t top : {380, 305, 230})
            for (int32_t k = 0; k < 5; ++k) chests.insert(chests.end(), {Scaled(352 + 64 * k), Scaled(top)});
        const std::vector<int32_t> openCentre{Scaled(512), Scaled(330)};
        // Beside each seat's picture: the user's at the bottom left, the others at the top.
        const std::vector<int32_t> targets{Scaled(100), Scaled(690), Scaled(84),  Scaled(80),
                                           Scaled(427), Scaled(80),  Scaled(770), Scaled(80)};
        const std::vector<int32_t> caption{Scaled(512), Scaled(170)};
        const std::vector<int32_t> anim{100, 10};
        const std::vector<int32_t> chestSize{Scaled(kChestW), Scaled(kChestH)};
        const std::vector<int32_t> prizeSize{Scaled(kPrize), Scaled(kPrize)};
        const std::vector<uint8_t> chest = ChestPng(chestSize[0], chestSize[1]);
        const std::vector<uint8_t> coin = CoinPng(prizeSize[0], prizeSize[1]);
        const tg_props_host* h = host_;
        return h->set_int_array(h, &args[0], 15, 2, chests.data()) == TG_PROPS_OK &&
               h->set_int_array(h, &args[1], 2, 0, openCentre.data()) == TG_PROPS_OK &&
               h->set_int_array(h, &args[2], 4, 2, targets.data()) == TG_PROPS_OK &&
               h->set_int_array(h, &args[3], 2, 0, caption.data()) == TG_PROPS_OK &&
               h->set_int_array(h, &args[4], 2, 0, anim.data()) == TG_PROPS_OK &&
               h->set_picture(h, &args[5], chest.data(), chest.size()) == TG_PROPS_OK &&
               h->set_int_array(h, &args[6], 2, 0, chestSize.data()) == TG_PROPS_OK &&
               h->set_picture(h, &args[7], coin.data(), coin.size()) == TG_PROPS_OK &&
               h->set_int_array(h, &args[8], 2, 0, prizeSize.data()) == TG_PROPS_OK;
    }

    bool GiveResult(tg_props_value* args) {
        std::array<std::string, 4> text;
        std::array<double, 4> bonus{};
        std::array<std::string, 8> prize;  // (k, p) at k * 4 + p
        for (int pos = 0; pos < 4; ++pos) {
            const Seat& s = seats_[pos];
            const int seat = wire::msg::IndexOfMask(s.Mask);
            if (!s.Known || seat < 0) continue;
            const int32_t amount = notice_->Bonus[seat];
            if (amount == 0) continue;
            bonus[pos] = amount;
            if (amount > 0) {
                text[pos] = "道具奖励+" + std::to_string(amount) + "金币00000255";
                // One or two of the shop's props, different from hand to hand.
                std::vector<std::string> items{
                    std::string("宝箱：") + kShop[(notice_->HandNumber + seat) % kShop.size()].Name + "×1"};
                if (amount >= 100) items.push_back(std::string("宝箱：") + kShop[(notice_->HandNumber + seat + 1) % kShop.size()].Name + "×1");
                for (const std::string& item : items) {
                    text[pos] += "|" + item + "16711680";
                    prize[4 + pos] += (prize[4 + pos].empty() ? "" : "|") + item;
                }
                prize[pos] = s.Name;
            } else {
                text[pos] = "道具扣除" + std::to_string(amount) + "金币00032768";
            }
        }
        std::array<const char*, 4> textCells{};
        std::array<const char*, 8> prizeCells{};
        for (int i = 0; i < 4; ++i) textCells[i] = text[i].c_str();
        for (int i = 0; i < 8; ++i) prizeCells[i] = prize[i].c_str();
        const tg_props_host* h = host_;
        return h->set_text_array(h, &args[0], 4, 0, textCells.data()) == TG_PROPS_OK &&
               h->set_double_array(h, &args[1], 4, 0, bonus.data()) == TG_PROPS_OK &&
               h->set_text_array(h, &args[2], 2, 4, prizeCells.data()) == TG_PROPS_OK;
    }

    const tg_props_host* host_;
    double scale_ = 1.0;
    int32_t propsParameter_ = 0;
    bool running_ = false;
    bool welcomed_ = false;
    std::array<Seat, 4> seats_{};
    std::deque<Request> queue_;
    std::optional<wire::msg::PropsNoticeFields> notice_;
};

// --- The C entry.

void* Create(const tg_props_host* host) {
    if (!host || host->abi_version != TG_PROPS_ABI_VERSION) return nullptr;
    if (FailSwitch("create")) {
        host->set_error(host, "refused by TABLEGAME_PROPS_DEMO_FAIL");
        return nullptr;
    }
    try {
        return new Demo(host);
    } catch (...) {
        return nullptr;
    }
}

void Destroy(void* instance) { delete static_cast<Demo*>(instance); }

int32_t CallOperation(void* instance, const char* operation, tg_props_value* args, int32_t argc,
                      tg_props_value* result) {
    if (!instance || !operation || argc < 0 || (argc > 0 && !args) || !result) return TG_PROPS_FAILED;
    try {
        return static_cast<Demo*>(instance)->Call(operation, args, argc, result);
    } catch (...) {
        return TG_PROPS_FAILED;
    }
}

constexpr tg_props_entry kEntry{TG_PROPS_ABI_VERSION, "PropClient.PropDll", &Create, &Destroy,
                                &CallOperation};
// What the "version" switch hands out instead: an entry from a future interface.
constexpr tg_props_entry kFutureEntry{TG_PROPS_ABI_VERSION + 1, "PropClient.PropDll", nullptr,
                                      nullptr, nullptr};

}  // namespace props_demo

extern "C" TG_PROPS_EXPORT const tg_props_entry* tg_props_get_entry(void) {
    return props_demo::FailSwitch("version") ? &props_demo::kFutureEntry : &props_demo::kEntry;
}
