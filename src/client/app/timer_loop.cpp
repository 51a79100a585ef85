#include "app/timer_loop.h"

#include "app/session.h"
#include "audio/audio.h"
#include "autoplay/auto_play.h"
#include "net/reconnect.h"
#include "net/transport.h"
#include "props/props_bridge.h"
#include "protocol/dispatcher.h"
#include "state/buttons_state.h"
#include "state/loop_state.h"
#include "state/props_state.h"
#include "state/reconnect_state.h"
#include "state/seating_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/clear_up.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/pictures.h"
#include "ui/runtime.h"
#include "ui/web_panels.h"
#include "wire/lobby_bus.h"
#include "wire/messages.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

namespace tg {

namespace {
constexpr int32_t kPacket = static_cast<int32_t>(wire::kPacketSize);
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00C000;
constexpr int kCountdownTickSound = 6;
constexpr int kSilenceLimit = 4999;

// Every how many ticks each step runs: the tick, the sleep planner and the skipping read them.
constexpr int kSendEvery = 1, kReceiveEvery = 2, kLoginEvery = 4, kBlinkEvery = 8, kTurnEvery = 20,
              kContinueEvery = 20, kWatchEvery = 2, kAnnounceEvery = 40;

// The tick counters with their periods, in the order the tick advances them.
constexpr std::pair<int16_t LoopState::*, int> kCounters[] = {
    {&LoopState::SendStepCount, kSendEvery},         {&LoopState::ReceiveStepCount, kReceiveEvery},
    {&LoopState::LoginStepCount, kLoginEvery},       {&LoopState::BlinkStepCount, kBlinkEvery},
    {&LoopState::WatchStepCount, kWatchEvery},       {&LoopState::TurnStepCount, kTurnEvery},
    {&LoopState::ContinueStepCount, kContinueEvery}, {&LoopState::AnnounceStepCount, kAnnounceEvery}};

// Resets a step's counter once it has reached its threshold, whether or not the step ran.
void Settle(int16_t& counter, int threshold) {
    if (counter >= threshold) counter = 0;
}

// The tick, counting from the next one (1), on which a counter now at c reaches its threshold.
int FirstRun(int c, int threshold) {
    return c >= threshold - 1 ? 1 : threshold - c;
}

// The counter after n ticks of counting and settling.
int16_t Advanced(int c, int threshold, int n) {
    const int first = FirstRun(c, threshold);
    if (n < first) return static_cast<int16_t>(c + n);
    return static_cast<int16_t>((n - first) % threshold);
}

// How many times the counter reaches its threshold in n ticks.
int Runs(int c, int threshold, int n) {
    const int first = FirstRun(c, threshold);
    return n < first ? 0 : 1 + (n - first) / threshold;
}
}  // namespace

void TimerLoop::CatchUp() {
    if (skipped_ == 0) return;
    FormTimer& bong = main_.TimerBong;
    if (!bong.Enabled() || bong.Switches() != plannedSwitches_) {
        // Someone stopped or restarted the loop meanwhile: the sleep is over, its counting
        // was done when they did so.
        skipped_ = 0;
        return;
    }
    // The ticks due by now: one due right now has come before this event.
    const int64_t due = (rt_.ports().pump.NowMs() - base_) / kTickMs;
    const int n = static_cast<int>(std::clamp<int64_t>(due, 0, skipped_));
    if (n == 0) return;
    SkipTicks(n);
    base_ += int64_t{n} * kTickMs;
    skipped_ -= n;
}

void TimerLoop::Plan() {
    FormTimer& bong = main_.TimerBong;
    if (!bong.Enabled()) {
        skipped_ = 0;
        return;
    }
    if (bong.Switches() != plannedSwitches_) {
        // Started afresh (by its own tick among others): the next tick is one interval on.
        base_ = bong.StartedAtMs();
        skipped_ = 0;
    }
    const int quiet = QuietTicks();
    if (quiet == skipped_) return;
    const int64_t fireAt = base_ + int64_t{quiet + 1} * kTickMs;
    bong.StartAfter(static_cast<int>(std::max<int64_t>(0, fireAt - rt_.ports().pump.NowMs())));
    skipped_ = quiet;
    plannedSwitches_ = bong.Switches();
}

bool TimerLoop::BlinkWouldChangeNothing() const {
    const LoopState& l = loop_;
    const int16_t last = table_.LastDiscardImage;
    return l.BlinkCount <= 0 && (last < 0 || main_.MJ_Image[last]->Visible) && l.ChatBlinkCount < 1 &&
           main_.AnNiu[1]->Picture == pictures_.ButtonPictureIds[2];
}

// The pull countdown steps on every tick, but shows something new only when its whole seconds
// change, and works when it runs out: the ticks before the first step that does either.
int TimerLoop::QuietPullTicks() const {
    const int ticks = loop_.PullTicks;
    // The step after the last one (or the next, once none is left) answers for the user.
    if (ticks < 1) return 0;
    const std::string& caption = main_.Number->Caption;
    int shown = -1;
    const auto [end, error] = std::from_chars(caption.data(), caption.data() + caption.size(), shown);
    if (error != std::errc{} || end != caption.data() + caption.size()) return 0;
    // Step k shows (ticks - k) / 20 seconds: the same as now until ticks - k falls below
    // 20 * shown, or all the way to the end when zero is shown.
    if ((ticks - 1) / 20 != shown) return 0;
    return ticks - 20 * shown;
}

int TimerLoop::QuietTicks() const {
    const LoopState& l = loop_;
    if (net_.SendPending || propsState_.ServiceOn) return 0;
    int quiet = kLongestSleep;
    if (l.PullPhase != 0 && l.LoggedIn) quiet = std::min(quiet, QuietPullTicks());
    // A step that would work on its next run ends the sleep the tick before.
    const auto workAt = [&quiet](int counter, int threshold) {
        quiet = std::min(quiet, FirstRun(counter, threshold) - 1);
    };
    if (net_.DataArrived) {
        if (net_.ReceiveWaiting() >= kPacket) {
            workAt(l.ReceiveStepCount, kReceiveEvery);
        } else if (l.HandInProgress) {
            // Each run counts the silence; the one that passes the limit works.
            const int runs = std::max(0, kSilenceLimit - l.SilenceCount);
            quiet = std::min(quiet, FirstRun(l.ReceiveStepCount, kReceiveEvery) - 1 + runs * kReceiveEvery);
        }
    }
    if (l.LoginPending) workAt(l.LoginStepCount, kLoginEvery);
    if (l.BlinkEnabled && !BlinkWouldChangeNothing()) workAt(l.BlinkStepCount, kBlinkEvery);
    if (l.TurnCountdownOn && l.LoggedIn) workAt(l.TurnStepCount, kTurnEvery);
    if (l.ContinueCountdownOn && l.LoggedIn) workAt(l.ContinueStepCount, kContinueEvery);
    if (l.LoggedIn) {
        for (int i = 1; i <= 3; ++i)
            if (l.BubbleOn[i]) quiet = std::min(quiet, std::max(0, int{l.BubbleTicks[i]}));
    }
    // The watch only works once the connection is down, and the socket tells of that.
    if (l.ConnectionWatch && rt_.ports().socket.GetState() != Socket::Connected) workAt(l.WatchStepCount, kWatchEvery);
    if (l.AnnounceShown) workAt(l.AnnounceStepCount, kAnnounceEvery);
    return std::max(0, quiet);
}

void TimerLoop::SkipTicks(int n) {
    LoopState& l = loop_;
    if (net_.DataArrived && l.HandInProgress)
        l.SilenceCount = static_cast<int16_t>(l.SilenceCount + Runs(l.ReceiveStepCount, kReceiveEvery, n));
    if (l.LoggedIn) {
        for (int i = 1; i <= 3; ++i)
            if (l.BubbleOn[i]) l.BubbleTicks[i] = static_cast<int16_t>(l.BubbleTicks[i] - n);
        // Steps that only counted down, their caption the one shown already.
        if (l.PullPhase != 0) l.PullTicks = static_cast<int16_t>(l.PullTicks - n);
    }
    for (const auto& [counter, every] : kCounters) l.*counter = Advanced(l.*counter, every, n);
}

void TimerLoop::TimerBong() {
    LoopState& l = loop_;
    MainFormView& m = main_;

    // The planned end of a sleep: whatever of it CatchUp has not counted yet (a timer that
    // fires a little early) is counted now, so that this is the tick with work.
    if (skipped_ > 0 && m.TimerBong.Switches() == plannedSwitches_) SkipTicks(skipped_);
    skipped_ = 0;
    m.TimerBong.SetEnabled(false);
    const uint64_t switchesAtStart = m.TimerBong.Switches();
    for (const auto& counter : kCounters) ++(l.*counter.first);

    if (l.SendStepCount >= kSendEvery && net_.SendPending) SendStep();
    Settle(l.SendStepCount, kSendEvery);
    if (l.ReceiveStepCount >= kReceiveEvery && net_.DataArrived) {
        ReceiveStep();
    } else {
        Settle(l.ReceiveStepCount, kReceiveEvery);
    }
    if (l.LoginStepCount >= kLoginEvery && l.LoginPending) LoginStep();
    Settle(l.LoginStepCount, kLoginEvery);
    if (l.BlinkStepCount >= kBlinkEvery && l.BlinkEnabled) BlinkStep();
    Settle(l.BlinkStepCount, kBlinkEvery);
    if (l.TurnStepCount >= kTurnEvery && l.TurnCountdownOn && l.LoggedIn) TurnCountdownStep();
    Settle(l.TurnStepCount, kTurnEvery);
    if (l.ContinueStepCount >= kContinueEvery && l.ContinueCountdownOn && l.LoggedIn) ContinueCountdownStep();
    Settle(l.ContinueStepCount, kContinueEvery);
    if (l.LoggedIn) BubbleStep();
    if (l.PullPhase != 0 && l.LoggedIn) PullCountdownStep();
    if (l.WatchStepCount >= kWatchEvery && l.ConnectionWatch) ConnectionWatchStep();
    Settle(l.WatchStepCount, kWatchEvery);
    if (l.AnnounceStepCount >= kAnnounceEvery && l.AnnounceShown) AnnounceStep();
    Settle(l.AnnounceStepCount, kAnnounceEvery);

    // A step that left the table stopped the loop on purpose; it stays stopped then.
    if (m.TimerBong.Switches() == switchesAtStart) m.TimerBong.SetEnabled(true);
    PropsStep();
}

void TimerLoop::SendStep() {
    LoopState& l = loop_;
    Socket& socket = rt_.ports().socket;
    wire::PacketBytes p;
    if (!net_.TakeSendPacket(p)) {
        net_.SendPending = false;
    } else {
        const wire::msg::ClientView sent = wire::msg::ReadClient(p);
        const bool propsB = (sent.Command & 0xFF) == wire::cmd::PropsMessageB;
        const int eighth = sent.Values[0] / 8;
        if (propsB && l.HoldArmedA && eighth == 129) {
            l.HoldArmedA = false;
            l.HeldPacketA = p;
        } else if (propsB && !l.HandInProgress && l.HoldArmedB && eighth == 386) {
            l.HoldArmedB = false;
            l.HeldPacketB = p;
        } else if (socket.GetState() == Socket::Connected) {
            socket.Send(p.data(), p.size());
        } else {
            net_.SendPending = false;  // dropped; the connection watch notices the dead socket
        }
    }
    l.SendStepCount = 0;
}

void TimerLoop::ReceiveStep() {
    LoopState& l = loop_;

    if (l.HandInProgress) {
        if (++l.SilenceCount > kSilenceLimit) {
            l.SilenceCount = 0;
            if (!rt_.LobbyExists()) rt_.EndProgram(0);
            MainFormView& m = main_;
            m.Sysmsg[0]->Clear();
            m.Sysmsg[0]->AddItem("已经与服务器断开连接，请重新入座！");
            if (propsState_.Loaded()) props_.ClosePropsPlugin(0);
            m.form.State = WindowState::Minimised;
            rt_.RestoreLobby();
            l.TableCleared = false;
            session_.LeaveTable();
            general_.ResetTableState(true);
            clearUp_.ClearTable();
        }
    }

    if (net_.ReceiveWaiting() >= kPacket) {
        const int32_t start = net_.ReceiveReadPos;
        if (net_.DecodeNextMessage()) {
            ServerMessage& msg = net_.Message;
            const bool deferred = l.DeferIncoming && (msg.Command == wire::cmd::UserLeft ||
                                                      msg.Command == wire::cmd::TableStatus);
            if (!deferred) {
                if (l.HandInProgress) l.SilenceCount = 0;
                dispatcher_.DispatchServerMessage(msg);
            } else {
                // Decoded again on a later step, once the hand's settlement has been shown.
                net_.ReceiveReadPos = start;
                if (msg.Seat != table_.Seats[0].SeatMask && !main_.TimerKeepAlive.Enabled())
                    main_.TimerKeepAlive.SetEnabled(true);
            }
        }
    }
    l.ReceiveStepCount = net_.ReceiveWaiting() >= kPacket ? 1 : 0;
}

void TimerLoop::LoginStep() {
    LoopState& l = loop_;
    Socket& socket = rt_.ports().socket;
    const int64_t now = rt_.ports().pump.NowMs();

    if (l.LoginWaitSince < 0) {
        l.LoginWaitSince = now;
        rt_.NotifyLobby(wire::wm::EndSession);
        if ((wire::msg::ReadClient(settings_.LoginPacket).Command & 0xFF) == wire::cmd::Rejoin)
            rt_.SleepMs(10);
    }
    const int state = socket.GetState();
    if (state != Socket::Connected) {
        // Still connecting: the next login step looks again. Nothing waits inside the tick,
        // so the reconnect run's timers and the user's input go on meanwhile.
        if (state == Socket::Connecting && now - l.LoginWaitSince < kConnectWaitMs) {
            l.LoginStepCount = 0;
            return;
        }
        // No connection: leave the attempt to the connection watch, which reconnects when
        // the server allows it and otherwise keeps the user at an empty table.
        l.ConnectionWatch = true;
        l.WatchStepCount = 0;
        l.LoginPending = false;
        l.LoginStepCount = 0;
        l.LoginWaitSince = -1;
        return;
    }
    settings_.LoginInFlight = true;
    socket.Send(settings_.LoginPacket.data(), settings_.LoginPacket.size());
    l.ConnectionWatch = true;
    l.WatchStepCount = 0;
    l.LoginPending = false;
    l.LoginStepCount = 0;
    l.LoginWaitSince = -1;
    props_.TellConnection(true);
}

void TimerLoop::BlinkStep() {
    LoopState& l = loop_;
    MainFormView& m = main_;
    const int16_t last = table_.LastDiscardImage;
    if (l.BlinkCount > 0) {
        --l.BlinkCount;
        if (last >= 0) m.MJ_Image[last]->Visible = !m.MJ_Image[last]->Visible;
        if (l.PreviousBlinkImage >= 0 && l.PreviousBlinkImage != last)
            m.MJ_Image[l.PreviousBlinkImage]->Visible = true;
        l.PreviousBlinkImage = last;
    } else if (last >= 0) {
        m.MJ_Image[last]->Visible = true;
    }

    const auto& ids = pictures_.ButtonPictureIds;
    if (l.ChatBlinkCount < 1) {
        m.AnNiu[1]->Picture = ids[2];
    } else {
        m.AnNiu[1]->Picture = (l.ChatBlinkCount % 2 == 1) ? ids[3] : ids[2];
        --l.ChatBlinkCount;
    }
    l.BlinkStepCount = 0;
    m.form.Touch();
}

void TimerLoop::ShowCountdown(int seconds, bool withSound) {
    Control& n = *main_.Number;
    n.Caption = std::to_string(seconds);
    n.ForeColor = seconds < 6 ? kRed : kGreen;
    if (withSound && seconds < 6) audio_.PlaySound(kCountdownTickSound);
    main_.form.Touch();
}

void TimerLoop::TurnCountdownStep() {
    if (table_.TurnCountdown > 0) {
        --table_.TurnCountdown;
        ShowCountdown(table_.TurnCountdown, true);
    } else if (table_.ActionLock < 2) {
        autoPlay_.HandleTimeout();
    }
    loop_.TurnStepCount = 0;
}

void TimerLoop::ContinueCountdownStep() {
    LoopState& l = loop_;
    MainFormView& m = main_;
    if (table_.TurnCountdown > 0) {
        --table_.TurnCountdown;
        ShowCountdown(table_.TurnCountdown, false);
    } else {
        m.Number->Visible = false;
        m.Time_Img->Visible = false;
        if (!l.TableCleared) {
            m.AnNiu[2]->Picture = pictures_.ButtonPictureIds[6];
            buttonsState_.ButtonLocked[2] = -1;
            clearUp_.ResetHandDisplay();
            clearUp_.ClearTable();
            general_.ResetTableState(false);
            l.TableCleared = true;
        }
        ClientMessage request;
        request.Command = wire::cmd::TableStatus;
        request.Seat = table_.Seats[0].SeatMask;
        request.Values = {0, 0, 0, 1};
        net_.SendClientMessage(request);
        if (seating_.ShufflePending && seating_.ShuffleRequested) StartShuffleDisplay();
        l.ContinueCountdownOn = false;
        m.form.Touch();
    }
    l.ContinueStepCount = 0;
}

void TimerLoop::StartShuffleDisplay() {
    MainFormView& m = main_;
    for (SeatHand& s : table_.Seats) s.SeatMask = 0;
    m.ImgShuffle->Visible = true;
    m.form.ZOrder(*m.ImgShuffle, 0);
    m.LblShuffle->Visible = true;
    m.form.ZOrder(*m.LblShuffle, 0);
    m.TimerShuffle.SetInterval(300);
    m.TimerShuffle.SetEnabled(true);
    m.LblShuffle->Caption = seating_.ShuffleTexts[0];
    web_.Navigate(2, seating_.ShuffleAdUrl);
    m.WebBrowser2->Visible = true;
    m.form.ZOrder(*m.WebBrowser2, 0);
    seating_.ShuffleTextCounter = 0;
    seating_.ShufflePending = false;
    seating_.ShuffleRunning = true;
}

void TimerLoop::BubbleStep() {
    LoopState& l = loop_;
    for (int i = 1; i <= 3; ++i) {
        if (!l.BubbleOn[i]) continue;
        if (l.BubbleTicks[i] < 1) {
            l.BubbleOn[i] = false;
            main_.Speak[i + 2]->Visible = false;
            main_.form.Touch();
        } else {
            --l.BubbleTicks[i];
        }
    }
}

void TimerLoop::PullCountdownStep() {
    LoopState& l = loop_;
    MainFormView& m = main_;
    if (l.PullTicks < 1) {
        m.Number->Visible = false;
        m.Time_Img->Visible = false;
        for (Control* c : m.operZ) c->Visible = false, c->Enabled = false;
        ClientMessage answer;
        answer.Command = wire::cmd::BankerPull;
        answer.Seat = table_.Seats[0].SeatMask;
        answer.Values[0] = l.PullPhase == 1 ? 2 : 6;  // the default choice of either phase
        net_.SendClientMessage(answer);
        l.PullPhase = 0;
    } else {
        --l.PullTicks;
        m.Number->Caption = std::to_string(l.PullTicks * 50 / 1000);
    }
    m.form.Touch();
}

void TimerLoop::ConnectionWatchStep() {
    LoopState& l = loop_;
    if (rt_.ports().socket.GetState() != Socket::Connected) {
        props_.TellConnection(false);
        if (!rt_.LobbyExists()) rt_.EndProgram(0);
        if (rejoin_.ReconnectAllowed) {
            l.LoggedIn = false;
            l.ConnectionWatch = false;
            reconnect_.StartRun();
        }
    }
    l.WatchStepCount = 0;
}

void TimerLoop::AnnounceStep() {
    LoopState& l = loop_;
    MainFormView& m = main_;
    if (l.AnnounceImage >= 0 && l.AnnounceImage < static_cast<int>(m.Speak.size()))
        m.Speak[l.AnnounceImage]->Visible = false;
    m.Words->Visible = false;
    l.AnnounceStepCount = 0;
    m.form.Touch();
}

void TimerLoop::PropsStep() {
    if (propsState_.ServiceOn) props_.ServicePropsTick();
}

void TimerLoop::TimerKeepAlive() {
    ClientMessage keepAlive;
    keepAlive.Command = wire::cmd::KeepAlive;
    keepAlive.Seat = table_.Seats[0].SeatMask;
    net_.SendClientMessage(keepAlive);
}

}  // namespace tg
