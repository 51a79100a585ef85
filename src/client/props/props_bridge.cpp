/*
 * Connects the table with the loaded props component: it starts and closes the component, passes
 * table events to it, and on each tick fetches its requests and its result for the hand.
 * PropsState.State steers all of this: above 0 the component is running, and 2 also allows chest
 * rounds. Most failed calls go to Fail, which switches props off and settles a hand that was
 * waiting for the component. Settlement is reached through Settle, either directly from here or
 * from the chest round, which is given it as a callback.
 */
#include "props/props_bridge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chat/table_chat.h"
#include "net/transport.h"
#include "props/props_component.h"
#include "props/props_values.h"
#include "settlement/records.h"
#include "settlement/settlement_text.h"
#include "state/hand_state.h"
#include "state/loop_state.h"
#include "state/props_state.h"
#include "state/startup_settings.h"
#include "ui/forms.h"
#include "ui/runtime.h"
#include "wire/cp936.h"

namespace tg {

namespace {

// The most requests served in one tick, whatever count the component claims.
constexpr int kMaxRequestsPerTick = 256;

// The number at the start of a text, as the table reads a typed number: blanks skipped, an
// optional sign, digits with an optional fraction; 0 when there is none.
double LeadingNumber(const std::string& text) {
    // Reads " -12.5x" as -12.5: the blank is skipped, the sign remembered, 12 collected digit by
    // digit, 5 tenths added, and the x ends the number. The whole part stops after 15 digits,
    // which a double still holds exactly.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    double v = 0;
    int digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 15; ++i, ++digits)
        v = v * 10 + (text[i] - '0');
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10)
            v += (text[i] - '0') * scale;
    }
    return negative ? -v : v;
}

}  // namespace

// The kind decides what counts as a repeat, not the text, so a later line of the same kind is
// dropped even when its details differ. This keeps a fault that recurs on every tick from flooding
// stderr.
void PropsLog::Once(const std::string& kind, const std::string& line) {
    if (!kinds_.insert(kind).second) return;
    Lines.push_back(line);
    std::fprintf(stderr, "TableGame: props: %s\n", line.c_str());
}

PropsBridge::PropsBridge(StartupSettings& settings, LoopState& loop, TableState& table,
                         SeatingState& seating, HandState& hand, ButtonsState& buttonsState,
                         AutoPlayState& autoState, PropsState& propsState, Forms& forms,
                         Runtime& rt, Transport& net, TableChat& chat,
                         SettlementText& settlementText, Records& records)
    : chests(settings, loop, table, seating, hand, buttonsState, autoState, propsState, forms, rt,
             chat, records, log),
      settings_(settings),
      loop_(loop),
      hand_(hand),
      propsState_(propsState),
      forms_(forms),
      rt_(rt),
      net_(net),
      chat_(chat),
      settlementText_(settlementText) {
    // These callbacks hold this, so the bridge has to stay at the same address for as long as
    // chests may call them. The two that reach the component test State and Object at the time of
    // the call, since it may have been closed since the round began.
    chests.Settle = [this] { Settle(); };
    chests.ClosePlugin = [this](int code) { ClosePropsPlugin(code); };
    chests.InitShowNext = [this](bool flag) {
        PropsState& p = propsState_;
        if (p.State > 0 && p.Object && !p.Object->InitShowNext(flag)) Fail("InitShowNext");
    };
    chests.ShowGif = [this](bool flag) {
        PropsState& p = propsState_;
        if (p.State > 0 && p.Object && !p.Object->ShowGif(1, flag)) Fail("ShowGif");
    };
}

// ---- Start and close ----

bool PropsBridge::StartPropsPlugin() {
    // Returns true only with State 1 (running without chest rounds) or 2 (running with a usable
    // layout). Otherwise State ends as 0 when the component answers that it is not ready, and as
    // -1 for the other refusals and failures.
    PropsState& p = propsState_;
    MainFormView& m = forms_.Main;
    m.form.ZOrder(*m.Bank, 0);
    chests.SeedFromClock();
    p.PrizeNames = {};

    // ClosePropsPlugin keeps the object, so a later start skips the loading and goes straight to
    // Initdll.
    if (!p.Object) {
        PropsLoader* loader = rt_.ports().props;
        const std::string tree = rt_.ports().host.Folders().PluginTree;
        const std::string path = (tree.ends_with('/') ? tree : tree + "/") + kComponentPath;
        if (!loop_.LoggedIn || !loader || !loader->Exists(path)) {
            p.State = -1;
            log.Once("missing", "no props component (" + path + "); the table plays without props");
            return false;
        }
        PropsOpenFailure failure;
        // object_ owns the component while p.Object is the plain pointer that other code uses. The
        // two must change together, as they do here and in DropPropsObject.
        object_ = loader->Open(tree, kComponentPath, failure);
        p.Object = object_.get();
        if (!p.Object) {
            // Whatever kept it from starting, it is not tried again this run: every try would
            // load the library anew, and a library's own code runs as it is loaded.
            p.State = -1;
            if (failure.FileRefused)
                log.Once("refused", "the props component is refused (" + failure.Why +
                                        "); the table plays without props");
            else
                log.Once("create", "the props component could not be created: " + failure.Why +
                                       "; the table plays without props");
            return false;
        }
    }
    // The login test above is passed over when the object already exists, so it is made again for
    // a repeated start.
    if (!loop_.LoggedIn) {
        p.State = -1;
        return false;
    }

    // A failure inside the component from here on leaves it switched off.
    p.State = -1;
    // The component may write into what it is handed; the table's own settings stay as they are.
    std::string userName = settings_.UserName;
    std::string loginKey = settings_.LoginKey;
    int32_t scaleFlag = settings_.ScaleX == 1.0f ? 1 : 2;
    int32_t parameter = settings_.PropsParameter;
    bool ready = false;
    if (!p.Object->Initdll(userName, loginKey, 0, scaleFlag, parameter, ready)) {
        log.Once("Initdll", "the props component's \"Initdll\" failed; props are off for this run");
        return false;
    }
    // Not being ready is an answer rather than a failure: State becomes 0, not -1, and the object
    // is released, so another start has to open the library again.
    if (!ready) {
        p.ServiceOn = false;
        p.State = 0;
        DropPropsObject();
        return false;
    }
    std::vector<PropsValue> nine = props_values::LayoutArguments(p);
    bool offered = false;
    if (!p.Object->GetBaoInfo(nine, offered)) {
        log.Once("GetBaoInfo",
                 "the props component's \"GetBaoInfo\" failed; props are off for this run");
        return false;
    }
    // A missing or unusable layout only costs the chest rounds; the component still runs with
    // State 1, and hands settle without chests.
    const bool layoutRead = offered && ReadChestLayout(nine);
    p.State = layoutRead ? 2 : 1;
    for (Control* c : m.ImgProp) c->Visible = c->Enabled = false;
    p.ChestSlotsCreated = true;
    p.ServiceOn = true;
    return true;
}

// The values are read into a copy of the whole state, so a layout refused halfway leaves the live
// one untouched. After success only the layout fields are taken over from the copy.
bool PropsBridge::ReadChestLayout(const std::vector<PropsValue>& nine) {
    PropsState& p = propsState_;
    std::string why;
    PropsState read = p;
    if (!props_values::ReadLayout(nine, read, why)) {
        log.Once("layout", "the props chest layout is unusable (" + why + "); no chest rounds");
        return false;
    }
    p.ChestPositions = read.ChestPositions;
    p.OpenCentre = read.OpenCentre;
    p.PrizeTargets = read.PrizeTargets;
    p.CaptionCentre = read.CaptionCentre;
    p.PrizeAnim = read.PrizeAnim;
    p.ChestPicture = read.ChestPicture;
    p.ChestSize = read.ChestSize;
    p.PrizePicture = read.PrizePicture;
    p.PrizeSize = read.PrizeSize;
    return true;
}

void PropsBridge::ClosePropsPlugin(int code) {
    PropsState& p = propsState_;
    // Makes a second close harmless, and keeps a State of -1 from being turned back into 0.
    if (p.State <= 0) return;
    if (p.Object) {
        int32_t c = code;
        // A failing InitExit is only logged. Handing it to Fail would lead straight back here with
        // State still above 0, without end.
        if (!p.Object->InitExit(c)) log.Once("InitExit", "the props component's \"InitExit\" failed");
    }
    p.State = 0;
    p.ServiceOn = false;
    forms_.Main.TimerProp.SetEnabled(false);
    p.ChestRoundOn = p.PrizeAnimOn = false;
    HideChestsAndLabel();
}

void PropsBridge::HideChestsAndLabel() {
    MainFormView& m = forms_.Main;
    chests.RemoveChestPictures();
    m.LbProp->Caption.clear();
    m.LbProp->Visible = false;
    m.form.Touch();
}

// While PropsEndShowOpen is 1 the wish to close is only noted in PropsCloseRequested and the
// component keeps running. ClearUpFlags resets both.
void PropsBridge::RequestClose() {
    if (hand_.PropsEndShowOpen == 1)
        hand_.PropsCloseRequested = true;
    else if (propsState_.State > 0)
        ClosePropsPlugin(0);
}

// The shared pointer is cleared before the component is destroyed, so nothing that runs during its
// destruction can reach it through propsState_.
void PropsBridge::DropPropsObject() {
    propsState_.Object = nullptr;
    object_.reset();
}

// Switches props off for good after a failed call. The caller must expect State to be -1 on return
// and the hand possibly settled already.
void PropsBridge::Fail(const std::string& operation) {
    PropsState& p = propsState_;
    log.Once("fail " + operation, "the props component's \"" + operation +
                                      "\" failed; props are off for this run");
    // Has to be read before the close, which clears ChestRoundOn and PrizeAnimOn. Read afterwards,
    // a hand in the middle of a chest round would look finished and never be settled.
    const bool settlementWaiting = hand_.PropsEndShowDue || p.ChestRoundOn || p.PrizeAnimOn;
    ClosePropsPlugin(0);
    // Comes after the close because ClosePropsPlugin leaves State at 0.
    p.State = -1;
    if (settlementWaiting) {
        hand_.PropsEndShowDue = false;
        Settle();
    }
}

// ---- The table's news for the component ----

void PropsBridge::TellConnection(bool up) {
    // The first number given to RecState says what the news is about: 3 the connection here, 2 a
    // seat picture, 1 the sound switch. The arguments differ with it.
    PropsState& p = propsState_;
    if (!p.Loaded()) return;
    std::vector<PropsValue> args{up};
    if (!p.Object->RecState(3, args)) Fail("rec_state");
}

void PropsBridge::Forward(wire::PacketBytes& raw) {
    PropsState& p = propsState_;
    if (!p.Loaded()) return;
    // The component gets a copy of the bytes, so the table's own packet stays as it came whatever
    // is done to them.
    std::vector<uint8_t> bytes(raw.begin(), raw.end());
    if (!p.Object->RecMsg(bytes)) Fail("Rec_MSG");
}

void PropsBridge::SetUserinfo(int pos, const std::string& nickname, const std::string& account,
                              uint8_t mask, bool hasCredit, uint8_t sex, const std::string& badge,
                              const std::string& headCode) {
    PropsState& p = propsState_;
    if (!p.Object) return;
    // The values are told apart by position alone, and the order is not that of the parameters:
    // mask comes before pos. The int32_t casts pick the number type of PropsValue for the narrow
    // integers.
    const std::vector<PropsValue> fields{nickname,     account,   int32_t{mask}, int32_t{pos},
                                         hasCredit,    int32_t{sex}, badge,      headCode};
    bool accepted = false;
    if (!p.Object->SetUserinfo(fields, accepted)) return Fail("SetUserinfo");
    // Here the call itself worked but the answer was no. Props are switched off as after a
    // failure, with State set after the close for the same reason as in Fail.
    if (!accepted) {
        ClosePropsPlugin(0);
        p.State = -1;
    }
}

void PropsBridge::ClearUser(int pos) {
    PropsState& p = propsState_;
    if (p.Loaded() && !p.Object->ClearUser(pos)) Fail("ClearUser");
}

void PropsBridge::SeatPictureState(bool on, int pos) {
    PropsState& p = propsState_;
    if (!p.Loaded()) return;
    std::vector<PropsValue> args{on, int32_t{pos}};
    if (!p.Object->RecState(2, args)) Fail("rec_state");
}

// soundOn goes both ways: the component may overwrite the argument, and its answer becomes the
// table's switch. An answer that is not a bool leaves the switch as it was.
void PropsBridge::TellSoundSwitch(bool& soundOn) {
    PropsState& p = propsState_;
    if (!p.Loaded()) return;
    std::vector<PropsValue> args{soundOn};
    if (!p.Object->RecState(1, args)) return Fail("rec_state");
    if (const bool* answer = std::get_if<bool>(&args[0])) soundOn = *answer;
}

void PropsBridge::Ainit() {
    PropsState& p = propsState_;
    if (p.Loaded() && !p.Object->Ainit()) Fail("Ainit");
}

void PropsBridge::StartEndShow() {
    PropsState& p = propsState_;
    // Text, bonus and prizes of the hand before are emptied even when no component is loaded, so
    // the coming settlement cannot pick them up.
    hand_.PropsResultText = {};
    hand_.PropsBonus = {};
    p.PrizeInfo = {};
    if (p.Loaded() && !p.Object->InitShowEnd()) Fail("InitShowEnd");
}

void PropsBridge::UpdataMyProp() {
    PropsState& p = propsState_;
    if (p.Loaded() && !p.Object->UpdataMyProp(false)) Fail("UpdataMyProp");
}

void PropsBridge::SetKeyDown(int key) {
    // The key handlers carry on whatever the component answers.
    PropsState& p = propsState_;
    if (p.Loaded() && !p.Object->SetKeyDown(key))
        log.Once("SetKeyDown", "the props component's \"SetKeyDown\" failed (ignored)");
}

// As with key presses, a failure here is logged once and the component stays on.
void PropsBridge::SetBankState(int state) {
    PropsState& p = propsState_;
    if (p.Loaded() && !p.Object->SetBankState(state))
        log.Once("setbankstate", "the props component's \"setbankstate\" failed (ignored)");
}

void PropsBridge::FixBuffPos() {
    PropsState& p = propsState_;
    if (p.Loaded() && !p.Object->FixBuffPos()) Fail("FixBuffPos");
}

void PropsBridge::BankClick() {
    if (propsState_.State > 0) SetBankState(0);
}

// ---- The hand ----

void PropsBridge::PropsHandStart() {
    PropsState& p = propsState_;
    MainFormView& m = forms_.Main;
    // The reset runs once per hand, however often the start is reported. ClearUpFlags opens it
    // again for the next hand.
    if (p.HandPropsReset) return;
    p.HandPropsReset = true;
    for (Control* c : m.ImgProp)
        if (c->Visible || c->Enabled) c->Visible = c->Enabled = false;
    if (m.LbProp->Visible) {
        m.LbProp->Caption.clear();
        m.LbProp->Visible = false;
    }
    m.form.Touch();
    if (p.State > 0 && p.Object && !p.Object->InitShowNext(true)) Fail("InitShowNext");
    hand_.PropsResultText = {};
    hand_.PropsBonus = {};
}

void PropsBridge::ClearUpFlags() {
    hand_.PropsEndShowOpen = 0;
    hand_.PropsCloseRequested = false;
    hand_.NoStakeHand = false;
    propsState_.HandPropsReset = false;
}

// Both ways to a settlement end here: directly from the tick or from Fail, and through
// chests.Settle after a chest round. The text is composed before the panel is shown, and an unset
// ShowSettlementPanel is passed over.
void PropsBridge::Settle() {
    if (hand_.NoStakeHand) {
        chests.ShowNoStakePanel();
        return;
    }
    settlementText_.ComposeSettlementText();
    if (ShowSettlementPanel) ShowSettlementPanel();
}

// ---- The tick ----

void PropsBridge::ServicePropsTick() {
    // The order within a tick is requests, then the waiting settlement, then the chest countdown.
    // The requests come first because serving one may close the component or bring news the
    // settlement step depends on. A step that sets endTick leaves the rest for a later tick.
    PropsState& p = propsState_;
    if (!p.ServiceOn) return;
    bool endTick = false;
    if (p.State > 0) ServeRequests(endTick);
    if (endTick) return;
    EndShowStep(endTick);
    if (endTick) return;
    if (p.ChestRoundOn) chests.CountdownStep();
}

void PropsBridge::ServeRequests(bool& endTick) {
    PropsState& p = propsState_;
    int32_t waiting = 0;
    if (!p.Object || !p.Object->CheckSendBuff(waiting)) {
        Fail("CheckSendBuff");
        endTick = true;
        return;
    }
    // A claim of 300 is cut to 256, so a wrong count cannot hold up the user interface for long.
    // Zero or a negative count simply skips the loop below.
    if (waiting > kMaxRequestsPerTick) {
        log.Once("many requests", "the props component claims " + std::to_string(waiting) +
                                      " waiting requests; " + std::to_string(kMaxRequestsPerTick) +
                                      " are served per tick");
        waiting = kMaxRequestsPerTick;
    }
    for (int k = 1; k <= waiting; ++k) {
        // State is looked at before every request, because the one just served may have ended in
        // Fail, which closes the component.
        if (p.State < 1) {
            endTick = true;
            return;
        }
        ServeOneRequest();
    }
}

void PropsBridge::ServeOneRequest() {
    PropsState& p = propsState_;
    // Starting from -1 means that a request whose type is not filled in reaches the case below
    // that does nothing.
    p.RequestType = -1;
    std::vector<PropsValue> six = props_values::RequestArguments(p);
    if (!p.Object->GetSendBuff(six)) return Fail("GetSendBuff");
    std::string why;
    // A faulty request is not thrown away here; each case below checks the fields it needs before
    // using them.
    if (!props_values::ReadRequest(six, p, why))
        log.Once("request " + why, "a props request with " + why + " was read as far as it goes");

    // Rounds to the nearest whole number, halves to even by default: "2.5" gives 2 and "3.5" gives
    // 4. Anything outside 16 bits becomes -1, which none of the ranges below accept. A text
    // without a number gives 0, which cases 4 and 5 take but case 3 does not.
    const auto number = [&] {
        const double v = std::nearbyint(LeadingNumber(p.RequestText));
        return v < -32768 || v > 32767 ? -1 : static_cast<int>(v);
    };
    switch (p.RequestType) {
        case 0:
            if (p.RequestText.empty()) break;
            ShowPropsText(p.RequestText);
            // Emptied once shown, so the used text is not in the state the next request starts
            // from.
            p.RequestText.clear();
            break;
        case 1:
            if (p.RequestText.empty() || p.RequestRect.size() != 4) {
                log.Once("label shape", "a props label request without text or four rectangle "
                                        "numbers was dropped");
                break;
            }
            ShowPropsLabel(p.RequestText, p.RequestRect, p.RequestStyle);
            p.RequestText.clear();
            p.RequestRect.clear();
            p.RequestStyle.clear();
            break;
        case 2:
            // The exact size has to be established before the copy, as std::copy does not check
            // the room in packet.
            if (p.RequestPacket.size() != wire::kPacketSize) {
                log.Once("packet size", "a props packet that is not " +
                                            std::to_string(wire::kPacketSize) +
                                            " bytes long was dropped");
                break;
            }
            {
                wire::PacketBytes packet;
                std::copy(p.RequestPacket.begin(), p.RequestPacket.end(), packet.begin());
                net_.SendRawPacket(packet);
            }
            break;
        case 3: {
            const int v = number();
            if (v >= 1 && v <= 3 && ClickSeatPicture) ClickSeatPicture(v);
            break;
        }
        case 4: {
            const int v = number();
            if (v >= 0 && v <= 255 && PressTableKey) PressTableKey(v);
            break;
        }
        case 5: {
            const int v = number();
            // Hovering accepts 0 as well as 1 to 3, unlike the click above.
            if (v >= 0 && v <= 3 && HoverSeatPicture) HoverSeatPicture(v);
            break;
        }
        case -1:
            break;
        default:
            log.Once("type", "props requests of unknown type (" + std::to_string(p.RequestType) +
                                 ") are dropped");
            break;
    }
}

void PropsBridge::EndShowStep(bool& endTick) {
    PropsState& p = propsState_;
    HandState& h = hand_;
    // A hand waits here with PropsEndShowDue set until one of the branches below settles it or
    // starts its chest round.
    if (!h.PropsEndShowDue) return;
    if (p.State < 1) {
        h.PropsEndShowDue = false;
        Settle();
        endTick = true;
        return;
    }
    if (!p.NoticeSeen) {
        // The flag is cleared before anything else is called. Were it still set when InitShowNext
        // fails below, Fail would take the hand for a waiting one and settle it a second time.
        h.PropsEndShowDue = false;
        Settle();
        if (p.State > 0 && p.Object && !p.Object->InitShowNext(false)) Fail("InitShowNext");
        return;
    }
    std::vector<PropsValue> three = props_values::ScoreArguments(h, p);
    int32_t filled = 0;
    // Here the flag is still set on purpose: if the call fails, Fail sees a waiting hand and
    // settles it.
    if (!p.Object->GetScoreInfo(three, filled)) return Fail("GetScoreInfo");
    // The result is not there yet. The flag stays set, so the next tick asks again.
    if (filled != 1) return;
    // The return value is not needed: after an unusable result the fields are empty and the hand
    // goes on without a bonus.
    ReadScoreInfo(three);
    p.NoticeSeen = false;
    h.PropsEndShowDue = false;
    p.ChestPicked = false;
    // With a layout the chest round takes over and settles through its callback when it is done;
    // otherwise the hand is settled at once.
    if (p.State == 2) {
        chests.StartChestRound();
    } else {
        Settle();
        if (p.State > 0 && p.Object && !p.Object->InitShowNext(false)) Fail("InitShowNext");
    }
}

bool PropsBridge::ReadScoreInfo(const std::vector<PropsValue>& three) {
    std::string why;
    // The reader works on the live state, so a failure partway may leave some of it filled in. All
    // three results are therefore emptied below.
    if (props_values::ReadScore(three, hand_, propsState_, why)) return true;
    log.Once("score", "the props result is unusable (" + why + "); the hand settles without it");
    hand_.PropsResultText = {};
    hand_.PropsBonus = {};
    propsState_.PrizeInfo = {};
    return false;
}

// ---- TimerProp, texts and the label ----

void PropsBridge::TimerPropTick() {
    PropsState& p = propsState_;
    MainFormView& m = forms_.Main;
    // One timer serves both the hiding of the label and the prize count. It is stopped first, and
    // a branch that needs another tick starts it again, so ticks do not arrive while one is being
    // handled.
    m.TimerProp.SetEnabled(false);
    if (p.LabelHideOn && !p.PrizeAnimOn) {
        ++p.LabelTicks;
        // With a limit of 3, ticks one and two start the timer again and the third hides the
        // label. Testing for equality is enough because ShowPropsLabel starts the count at 0 with
        // a limit of at least 1.
        if (p.LabelTicks == p.LabelTickLimit) {
            m.LbProp->Caption.clear();
            m.LbProp->Visible = false;
            p.LabelTicks = 0;
            p.LabelHideOn = false;
            m.form.Touch();
        } else {
            m.TimerProp.SetEnabled(true);
        }
        return;
    }
    if (!p.PrizeAnimOn) {
        m.TimerProp.SetEnabled(true);
        return;
    }
    chests.PrizeCountStep();
}

void PropsBridge::ShowPropsText(const std::string& text) {
    chat_.AddToHistory(text);
    chat_.ShowInStrip(text);
}

// The style numbers are, in order, the timer interval, the ticks until the label is hidden, the
// font size, the colour and the alignment. rect must hold four numbers, which ServeOneRequest
// checks before the call.
void PropsBridge::ShowPropsLabel(const std::string& text, const std::vector<int32_t>& rect,
                                 const std::vector<int32_t>& style) {
    PropsState& p = propsState_;
    MainFormView& m = forms_.Main;
    // The order is width, height, left, top. The 64-bit type keeps left + width from overflowing
    // when the component sends numbers near the 32-bit limit, which would let a bad rectangle pass
    // the test.
    const int64_t width = rect[0], height = rect[1], left = rect[2], top = rect[3];
    if (width <= 0 || height <= 0 || left < 0 || top < 0 || left + width > m.form.Width ||
        top + height > m.form.Height) {
        log.Once("label rect", "a props label outside the table window was dropped");
        return;
    }
    Control& label = *m.LbProp;
    label.Visible = false;
    label.Move(static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
               static_cast<float>(height));
    // A style with fewer than five numbers leaves the rest of the label as it is.
    if (style.size() > 2 && style[2] > 0 && style[2] <= 200) label.FontSize = static_cast<float>(style[2]);
    if (style.size() > 3) label.ForeColor = ColorFromBgr(static_cast<uint32_t>(style[3]));
    // An alignment other than 0, 1 or 2 falls back to 0.
    if (style.size() > 4) label.Alignment = style[4] >= 0 && style[4] <= 2 ? style[4] : 0;
    label.Caption = text;
    label.Visible = true;
    m.form.ZOrder(label, 0);
    m.form.Touch();
    // Only a positive interval and a positive tick count start the hiding; otherwise no countdown
    // is begun here. A style beginning 500, 6 hides the label on the sixth tick.
    if (style.size() > 1 && style[0] > 0 && style[1] > 0) {
        m.TimerProp.SetInterval(style[0]);
        // The cap comes before the narrowing: 40000 would turn into -25536 as an int16_t, a limit
        // the rising tick count would not meet as intended.
        p.LabelTickLimit = static_cast<int16_t>(std::min<int32_t>(style[1], 32767));
        p.LabelTicks = 0;
        p.LabelHideOn = true;
        m.TimerProp.SetEnabled(true);
    }
}

// Counts columns rather than bytes or characters: three characters, two of them reported as width
// 2, give 5. Any other reported width counts as 1, so a character is never left out of the sum.
int PropsBridge::TextDisplayWidth(const std::string& text) {
    int width = 0;
    for (const std::string& ch : wire::SplitUtf8(text)) width += wire::Cp936Width(ch) == 2 ? 2 : 1;
    return width;
}

}  // namespace tg
