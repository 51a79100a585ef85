/*
 * Carries a table through its hands: login answer, wall and dice, deal, draws, discards, claims,
 * banker pull, and the rebuilding of a table after a dropped line. The event handlers do not call
 * one another; they meet in shared state, above all the seats, the wall ends WallFront and
 * WallBack, and the loop timers. Order therefore matters: HandStart sets the wall ends that
 * WildcardThrow counts from, and TableRestore must precede the four SeatRestore calls that lay
 * tiles from its wall start. Wall positions are MJ_Image indexes taken modulo 136. In spectator
 * mode deals, draws, discards and claims go to the spectator view instead.
 */
#include "protocol/hand_flow.h"

#include <algorithm>

#include <random>

#include "audio/audio.h"
#include "net/transport.h"
#include "protocol/seating.h"
#include "state/auto_play_state.h"
#include "state/buttons_state.h"
#include "state/hand_state.h"
#include "state/hover_state.h"
#include "state/loop_state.h"
#include "state/reconnect_state.h"
#include "state/seating_state.h"
#include "state/settlement_tables.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/claims_display.h"
#include "table/clear_up.h"
#include "table/draws_discards.h"
#include "table/spectator/spectator_view.h"
#include "table/general.h"
#include "table/wall.h"
#include "ui/forms.h"
#include "ui/layout.h"
#include "ui/pictures.h"
#include "ui/runtime.h"
#include "ui/web_panels.h"
#include "wire/cp936.h"
#include "wire/lobby_bus.h"
#include "wire/messages.h"

namespace tg {

namespace {
constexpr const char* kOperatorAddress = "http://www.kexi.example/";
}

// Flags, held packets and session counts are reset before the result is looked at, so both
// outcomes start from the same state. Only an accepted login sets LoggedIn, the time limits and
// ReconnectAllowed.
void HandFlow::LoginReply(const wire::ev::LoginReply& e) {
    MainFormView& f = forms_.Main;

    f.TimerKeepAlive.SetEnabled(true);
    loop_.HoldArmedA = false;
    loop_.HoldArmedB = false;
    seating_.PropsReinitDue = false;
    loop_.HeldPacketA.reset();
    loop_.HeldPacketB.reset();
    loop_.DeferIncoming = false;
    seating_.HandBegun = 0;
    hand_.SessionTotals.fill(0);
    hand_.HandsPlayed = 0;
    hand_.ContinueDue = true;
    settings_.LoginInFlight = false;

    if (e.Result == wire::msg::kLoginAccepted) {
        loop_.LoggedIn = true;
        rt_.NotifyLobby(wire::wm::Clear);
        autoState_.TimeoutLimit = e.TimeoutLimit;
        f.Sysmsg[0]->Clear();
        f.Sysmsg[1]->Clear();
        f.Sysmsg[0]->AddItem("连接服务器成功！");
        f.Sysmsg[1]->AddItem(std::string("欢迎进入可喜游戏中心 ") + kOperatorAddress);
        table_.TurnSeconds = e.TurnSeconds;
        rejoin_.ReconnectAllowed = true;
        seating_.AdUrl = wire::Cp936ToUtf8(e.AdUrl);
        // An empty address leaves the browser and ShuffleAdUrl as they were.
        if (!seating_.AdUrl.empty()) {
            f.WebBrowser1->Visible = true;
            web_.Navigate(1, seating_.AdUrl);
            seating_.ShuffleAdUrl = seating_.AdUrl + ".gamead";
        }
        f.form.Touch();
        return;
    }

    rt_.NotifyLobby(wire::wm::EndSession);
    f.Sysmsg[0]->Clear();
    // Only a failed start has its own text; every other refusal code falls to the verification
    // message.
    const char* text = e.Result == wire::msg::kLoginStartFailed ? "启动游戏失败，请重新在大厅就座后进入游戏！"
                                        : "验证错误，请重新登陆游戏！";
    f.Sysmsg[1]->Clear();
    f.Sysmsg[0]->AddItem(text);
    f.form.Touch();
    rt_.RestoreLobby();
    rt_.EndProgram(0);
}

// Borrows the first four wall controls for a short show, so it must not run while those tiles are
// in use. The row is centred: its left edge lies two tile widths left of the middle.
void HandFlow::DrawSeatWind(int ownSeatIndex) {
    MainFormView& f = forms_.Main;
    audio_.PlaySound(Audio::Deal);
    const float w = table_.TileWidth[0], h = table_.TileHeight[0];
    for (int i = 0; i < 4; ++i) {
        Control& tile = *f.MJ_Image[static_cast<std::size_t>(i)];
        tile.Move(f.Pic1->Width / 2 - 2 * w + i * w, f.Pic1->Height / 2 - h, w, h);
        general_.ShowTilePicture(i, 7);
    }
    rt_.SleepMs(500);
    // The clock picks which of the four tiles turns over, but the picture depends on the seat
    // alone: index 0 shows 147 and index 3 shows 144.
    const int turned = static_cast<int>(rt_.ports().pump.NowMs() % 4);
    general_.ShowTilePicture(turned, 147 - (ownSeatIndex & 3));
    rt_.SleepMs(500);
    for (int i = 0; i < 4; ++i) f.MJ_Image[static_cast<std::size_t>(i)]->Visible = false;
    f.form.Touch();
}

void HandFlow::ShowCompass() {
    MainFormView& f = forms_.Main;
    // A seat not yet assigned has mask 0, which names no direction; it is given seat 1 for good,
    // not just for this picture.
    if (table_.Seats[0].SeatMask == 0) table_.Seats[0].SeatMask = 1;
    f.ZhiNan->Picture = pictures_.CompassPictureIds[Log2OfByte(table_.Seats[0].SeatMask) & 3];
    f.ZhiNan->Visible = true;
    f.form.Touch();
}

// Marks the banker and brings the window back for play. In auto play a minimised window stays
// down, so an unattended table does not come to the front.
void HandFlow::GameStarted(const wire::ev::GameStarted& e) {
    MainFormView& f = forms_.Main;
    static const char* const kBankerWinds[] = {"南", "西", "北", "东"};
    f.Zhuang->Caption = kBankerWinds[Log2OfByte(e.Banker) & 3];
    for (SeatHand& seat : table_.Seats) {
        if (seat.SeatMask == e.Banker) {
            seat.IsBanker = -1;
            break;
        }
    }
    if (f.form.State != WindowState::Normal && !autoState_.AutoPlayMode) {
        f.form.State = WindowState::Normal;
        rt_.MinimiseLobby();
    }
    net_.ReconnectKey = e.ReconnectKey;
    f.ImgShuffle->Visible = false;
    f.LblShuffle->Visible = false;
    f.WebBrowser2->Visible = false;
    hand_.ContinueDue = true;
    f.form.Touch();
}

namespace {
std::size_t At(int i) { return static_cast<std::size_t>(i); }
}  // namespace

// Finds the even index of the wall stack where dealing starts. A side has 17 stacks of two tiles,
// and the added 136 keeps the remainder from going negative. With bankerPos 0, firstPair 7 and
// secondPair 5, side is 6 % 4 = 2, and (34 + 12) * 2 gives index 92.
int HandFlow::WallStart(int bankerPos, int firstPair, int secondPair) {
    const int side = ((bankerPos + 13 - firstPair) % 4 + 4) % 4;
    return ((side * 17 + firstPair + secondPair) * 2 % 136 + 136) % 136;
}

// The clamp keeps an unexpected code inside the picture table; it then shows an end entry instead
// of reading past it.
void HandFlow::ShowStanding(Control& c, int16_t code) {
    c.Picture = pictures_.TilePictureIds[At(std::clamp(OwnTilePicture(code), 0, 179))];
}

// Adds to the count of copies visible to the user, by rank and suit. Ranks outside 1 to 9 are
// ignored, so such tiles never reach the array.
void HandFlow::CountSeen(int16_t code, int add) {
    const int rank = TileRank(code);
    if (rank < 1 || rank > 9) return;
    hand_.SeenCount[At(rank)][At(SuitIndex(code) & 3)] += static_cast<int16_t>(add);
}

// Blocks while it plays the throw, one pair of DiceValues after another, so the caller must store
// the values first. A hand start rolls two pairs; the wildcard throw rolls one and reads only the
// first two values.
void HandFlow::RollDice(int pairs) {
    MainFormView& f = forms_.Main;
    audio_.PlaySound(Audio::Dice);
    auto& dice = hand_.DiceValues;
    for (int16_t& d : dice)
        if (d == 0) d = 1;
    const float sx = settings_.ScaleX, sy = settings_.ScaleY;
    f.Sai_Image[0]->Move(400 * sx, 344 * sy);
    f.Sai_Image[1]->Move(560 * sx, 344 * sy);
    for (Control* die : f.Sai_Image) die->Visible = true, f.form.ZOrder(*die, 0);
    static thread_local std::mt19937 rng{std::random_device{}()};
    const auto& pictures = pictures_.DicePictureIds;
    for (int pair = 0; pair < pairs; ++pair) {
        // A tumbling face every 2 ms, looked at a frame at a time.
        const int frames = 20 + static_cast<int>(rng() % 5);
        const int64_t start = rt_.ports().pump.NowMs();
        for (int i = 0; i <= frames; ++i) {
            // Pictures 6 to 15 are the tumbling ones and 0 to 5 the resting faces, hence the
            // offset of 6 here and face - 1 below.
            for (Control* die : f.Sai_Image) die->Picture = pictures[At(6 + static_cast<int>(rng() % 10))];
            f.form.Touch();
            rt_.WaitFrameBefore(start, i + 1, 2);
        }
        for (int k = 0; k < 2; ++k) {
            // Pair 0 reads values 0 and 1, pair 1 reads 2 and 3. The clamp guards the picture
            // index.
            const int face = std::clamp<int>(dice[At(2 * pair + k)], 1, 6);
            f.Sai_Image[At(k)]->Picture = pictures[At(face - 1)];
        }
        f.form.Touch();
        rt_.SleepMs(600);
    }
    for (Control* die : f.Sai_Image) die->Visible = false;
    f.form.Touch();
}

// Raises all four sides together, one stack per side and step. Each side starts 34 indexes after
// the last, so step 3 of side 1 shows tiles 40 and 41. The 16 pauses make it visible as a build,
// and the per-hand counters are reset at the end.
void HandFlow::BuildWall() {
    MainFormView& f = forms_.Main;
    audio_.PlaySound(Audio::Wall);
    static constexpr int kBases[4] = {0, 34, 68, 102};
    static constexpr int kBacks[4] = {8, 44, 80, 116};
    for (int i = 0; i < 17; ++i) {
        for (int side = 0; side < 4; ++side) {
            general_.ShowTilePicture(kBases[side] + 2 * i, kBacks[side]);
            general_.ShowTilePicture(kBases[side] + 2 * i + 1, kBacks[side]);
        }
        if (i > 0) rt_.WaitMs(10);
    }
    settle_.ClearKongs();
    rt_.NotifyLobby(wire::wm::HandEnded);
    // A settlement run cut short in the last hand must not shift this hand's records.
    hand_.SettleCount = 0;
    table_.SingleDrawCount = 0;
    table_.KongCount = 0;
    table_.IndicatorPassed = false;
    f.form.Touch();
}

// Starts a hand in a fixed order: release held packets, reset flags, clear the table, build the
// wall, mark the banker, roll, and only then set the wall ends and the displays that depend on the
// dice.
void HandFlow::HandStart(const wire::ev::HandStart& e) {
    MainFormView& f = forms_.Main;
    LoopState& l = loop_;
    const uint8_t own = table_.Seats[0].SeatMask;
    // A held packet goes out only once its hold is no longer armed. The seat is written in now
    // because the packet may have been held since before the current seating; an armed packet
    // stays held.
    for (auto [held, armed] : {std::pair{&l.HeldPacketA, l.HoldArmedA}, std::pair{&l.HeldPacketB, l.HoldArmedB}}) {
        if (*held && !armed) {
            wire::msg::PutSeat(**held, own);
            wire::PacketBytes copy = **held;
            net_.SendRawPacket(copy);
            held->reset();
        }
    }
    // Cleared only after the loop has read it; done earlier, a packet still on hold would have
    // been sent.
    l.HoldArmedA = false;
    l.DeferIncoming = false;
    seating_.HandBegun = 1;
    seating_.ShuffleRequested = false;
    seating_.PropsReinitDue = true;
    forms_.Exit.form.Visible = forms_.Exit.form.Loaded = false;
    seating_.TableGone = false;
    rejoin_.ReconnectAttempts = rejoin_.ReconnectSeconds = 0;
    // A spectator's table gets the fuller reset as well, before the clearing that every table goes
    // through below.
    if (settings_.SpectatorMode) {
        clearUp_.ResetHandDisplay();
        clearUp_.ClearTable();
        general_.ResetTableState(true);
        l.TableCleared = true;
    }
    l.BlinkEnabled = true;
    l.BlinkStepCount = 0;
    l.HandInProgress = true;
    // No decision of a hand that is over is still open: a table whose line dropped during one
    // and that comes back at this hand's start would otherwise answer it now.
    l.TurnCountdownOn = false;
    // The continue button stays locked while a hand is played (the first hand of a table
    // comes without a continue prompt before it).
    buttonsState_.ButtonLocked[2] = -1;
    for (Control* ok : f.OK) ok->Visible = false;
    hand_.HandUnsettled = true;
    ++hand_.HandsPlayed;
    clearUp_.ClearTable();
    BuildWall();

    int banker = -1;
    for (int p = 0; p < 4; ++p) {
        if (table_.Seats[At(p)].SeatMask == e.Banker) {
            banker = p;
            break;
        }
    }
    if (banker < 0) {
        rt_.ShowMessage("有玩家退出，游戏结束！");
        rt_.RestoreLobby();
        rt_.EndProgram(0);
    }
    // Has to be set before the pull states are reset further down, since that loop asks whether
    // the seat that sat is banker again.
    table_.Seats[At(banker)].IsBanker = -1;
    hand_.DiceValues = e.Dice;
    RollDice(2);
    const int d1 = e.Dice[0], d2 = e.Dice[1], d3 = e.Dice[2], d4 = e.Dice[3];
    // WallBack is the stack just before WallFront, going round: a front of 92 gives (92 + 134) %
    // 136 = 90, and a front of 0 gives 134. Both stay even, which the restore arithmetic relies
    // on.
    table_.WallFront = static_cast<int16_t>(WallStart(banker, d1 + d2, d3 + d4));
    table_.WallBack = static_cast<int16_t>((table_.WallFront + 134) % 136);

    hand_.DiceDoubling = e.DiceDoubling;
    // With doubling on, the first pair's sum and faces are shown, so dice 3 and 4 give the caption
    // 7; otherwise those controls are hidden.
    if (hand_.DiceDoubling != 0) {
        for (Control* c : f.lbfont) c->Visible = false;
        f.lblDifen->Caption = std::to_string(d1 + d2);
        f.lblDifen->Visible = f.imgBeishu->Visible = true;
        for (int k = 0; k < 2; ++k) {
            const int face = std::clamp(k == 0 ? d1 : d2, 1, 6);
            f.imgsezi[At(k)]->Picture = pictures_.DiceFacePictureIds[At(face - 1)];
            f.imgsezi[At(k)]->Visible = true;
        }
    } else {
        for (Control* c : {f.lblDifen, f.imgBeishu, f.imgsezi[0], f.imgsezi[1]}) c->Visible = false;
        for (Control* c : f.lbfont) c->Visible = false, f.form.ZOrder(*c, 1);
    }
    if (seating_.WealthMultiplier != 0) {
        hand_.WealthShown = f.lbwealth->Caption;
        f.Imgwealth->Visible = f.lbwealth->Visible = true;
    } else {
        f.Imgwealth->Visible = f.lbwealth->Visible = false;
    }
    hand_.PullOffers = 0;
    // A seat that sat and is banker again keeps its pull state and BankerSat into this hand;
    // everyone else starts from zero.
    for (int p = 0; p < 4; ++p) {
        if (p == hand_.SatPosition && table_.Seats[At(p)].IsBanker) continue;
        hand_.PullState[At(p)] = 0;
        hand_.BankerSat[At(p)] = 0;
    }
    f.ZhiNan->Visible = f.Host->Visible = f.Zhuang->Visible = true;
    f.form.ZOrder(*f.Zhuang, 0);
    for (auto& row : hand_.SeenCount) row.fill(0);
    // Each claim button owns three consecutive pictures. The first, 3 * k, is its resting look,
    // and ClaimOffer switches to the next one.
    for (int k = 0; k < 5; ++k) {
        Control& b = *f.Operation[At(k)];
        b.Visible = b.Enabled = false;
        ShowGifPicture(pictures_.ActionPictureIds[At(3 * k)], b);
    }
    f.form.Touch();
}

// Throws for the indicator tile, counts its stack back from the wall's end, shows the wildcards
// and closes up the wall behind it. It needs the WallBack that HandStart left.
void HandFlow::WildcardThrow(const wire::ev::WildcardThrow& e) {
    TableState& t = table_;
    MainFormView& f = forms_.Main;
    const int a = e.DieA, b = e.DieB;
    hand_.DiceValues[0] = static_cast<int16_t>(a);
    hand_.DiceValues[1] = static_cast<int16_t>(b);
    // The stack at WallBack counts as number one. With WallBack 90 and dice 2 and 3, 90 - 10 + 138
    // = 218, which wraps to 82, the fifth stack of 90, 88, 86, 84, 82.
    t.IndicatorWallPos = static_cast<int16_t>(((t.WallBack - 2 * (a + b) + 138) % 136 + 136) % 136);
    RollDice(1);
    t.Wildcards = {e.NextKind, e.Indicator, 0, 0};
    t.IndicatorTile = e.Indicator;
    // Sorts the used entries upwards and leaves the zeros at the end, so {9, 8, 0, 0} becomes {8,
    // 9, 0, 0}. The two pictures below depend on entries 0 and 1 being the used ones.
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (t.Wildcards[At(j)] != 0 && t.Wildcards[At(j)] < t.Wildcards[At(i)])
                std::swap(t.Wildcards[At(i)], t.Wildcards[At(j)]);
    wall_.ShowIndicator(t.IndicatorWallPos);
    ShowStanding(*f.KXP_Image, t.Wildcards[0]);
    ShowStanding(*f.KX_Image[0], t.Wildcards[1]);
    f.KXP_Image->Visible = f.KX_Image[0]->Visible = true;
    t.WallCloseUpPos = static_cast<int16_t>((t.IndicatorWallPos + 135) % 136);
    const int back = t.WallBack, ind = t.IndicatorWallPos;
    const int s = back / 34, side = ind / 34;
    // The stretch from the indicator to the wall's end may cross a corner. Two dice cover at most
    // 24 tiles, fewer than a side's 34, so two sides are the most it can touch.
    if (s == side) {
        wall_.CloseUpWall(s, 2 * (a + b), back + 1);
    } else {
        // k counts the tiles on the end's own side, and the rest belong to the side before. With
        // back 70 and dice 2 and 3, k is 71 % 34 + 1 = 4 (68 to 71), and the other 6 end at index
        // 67.
        const int k = (back + 1) % 34 + 1;
        wall_.CloseUpWall(s, k, back + 1);
        wall_.CloseUpWall(side, 2 * (a + b) - k, 34 * (side + 1) - 1);
    }
    f.form.Touch();
}

// Deals in rounds of four tiles to each seat. The hook runs before the first tile, and only while
// the user's hand is empty, so a later deal message in the same hand does not fire it again.
void HandFlow::DealTiles(const wire::ev::DealTiles& e) {
    MainFormView& f = forms_.Main;
    if (table_.Seats[0].HandCount == 0 && OnDealBegins) OnDealBegins();
    for (Control* c : f.operZ) c->Visible = c->Enabled = false;
    table_.DiscardClaimed = 0;
    // Only whole groups of four are dealt here: a count of 13 gives three rounds. The upper limit
    // of 3 bounds the reads from Tiles at index 11.
    const int groups = std::clamp<int>(e.TileCount / 4, 0, 3);
    const int own = Log2OfByte(table_.Seats[0].SeatMask);
    for (int g = 0; g < groups; ++g) {
        for (int k = 0; k < 4; ++k) {
            // The round begins at the user's own seat. With own at 2, the masks are 4, 8, 1 and 2.
            // All four seats receive the same four codes of the group.
            const uint8_t seat = PowerOfTwo(static_cast<uint8_t>((k + own) % 4));
            std::array<int16_t, 4> four{};
            for (int i = 0; i < 4; ++i) four[At(i)] = e.Tiles[At(4 * g + i)];
            audio_.PlaySound(Audio::Deal);
            if (settings_.SpectatorMode)
                spectator_.WatchReceiveTiles(seat, 4, four);
            else
                draws_.ReceiveTiles(seat, 4, four);
        }
    }
    // The deal ends the pull round, so its count goes, together with the win and chan marks of the
    // hand before.
    hand_.PullCount = 0;
    hand_.WinDetail[0] = hand_.WinDetail[1] = 0;
    hand_.ChanFlag = hand_.ChanVoiceDue = false;
}

void HandFlow::DrawTile(const wire::ev::DrawTile& e) {
    // A single tile is the fourth code.
    const std::array<int16_t, 4> codes{0, 0, 0, e.Tile};
    if (settings_.SpectatorMode) return spectator_.WatchReceiveTiles(e.Drawer, 1, codes);
    draws_.ReceiveTiles(e.Drawer, 1, codes);
}

void HandFlow::Discard(const wire::ev::Discard& e) {
    if (settings_.SpectatorMode) {
        // The spectator files the discard at once; no 铲, no count of tiles seen.
        audio_.PlaySound(Audio::Discard);
        spectator_.WatchDiscard(e.Discarder, e.Tile, table_.LastDiscardImage);
        return;
    }
    // Sets the two marks but never clears them on an ordinary discard; DealTiles resets them for
    // the next hand.
    if (e.Chan) {
        hand_.ChanFlag = true;
        hand_.ChanVoiceDue = true;
    }
    hand_.DiscardVariant = e.NotDrawnTile;
    audio_.PlaySound(Audio::Discard);
    draws_.ShowDiscard(e.Discarder, e.Tile, table_.LastDiscardImage);
    // A discard is counted as one seen copy here, which is why MeldNotice counts only the further
    // tiles of a claim.
    CountSeen(e.Tile, 1);
}

void HandFlow::ShowCountdown() {
    forms_.Main.ShowCountdown(table_.TurnCountdown);
}

// Opens the user's decision: enables the offered buttons, notes whether a discard is due and
// starts the countdown. An offer addressed to another seat changes nothing.
void HandFlow::ClaimOffer(const wire::ev::ClaimOffer& e) {
    TableState& t = table_;
    MainFormView& f = forms_.Main;
    if (e.Offered != (t.Seats[0].SeatMask & 15)) return;
    const int bits = e.Options;
    t.ClaimSent = 0;
    t.ActionLock = 0;
    t.OptionState.fill(0);
    struct Offer {
        int Bit, Button, Picture;
    };
    // Maps an option bit to its button and that button's active picture, which is 3 * Button + 1.
    // Options 0x09 enables button 4 with picture 13 and button 1 with picture 4. A bit without an
    // entry is ignored.
    static constexpr Offer kOffers[] = {{0x01, 4, 13}, {0x04, 0, 1}, {0x08, 1, 4}, {0x10, 2, 7},
                                        {0x20, 2, 7},  {0x40, 2, 7}, {0x80, 3, 10}};
    for (const Offer& o : kOffers) {
        if (!(bits & o.Bit)) continue;
        Control& b = *f.Operation[At(o.Button)];
        ShowGifPicture(pictures_.ActionPictureIds[At(o.Picture)], b);
        b.Enabled = true;
        t.OptionState[At(o.Button)] = 2;
        // Three different bits share button 2, so the button alone cannot tell which was offered;
        // the whole option byte is kept for that.
        if (o.Button == 2) t.OfferBits = e.Options;
    }
    for (Control* b : f.Operation) b->Visible = true, f.form.ZOrder(*b, 0);
    // A hand of 14, 11, 8, 5 or 2 tiles holds one more than a waiting hand, so a discard has to
    // follow. With 13 tiles, 11 % 3 is 2 and the flag is left alone.
    if ((t.Seats[0].HandCount - 2) % 3 == 0) t.MustDiscard = -1;
    // Auto play needs almost no time, so it counts from 1. For a person, a limit of 2 seconds or
    // less is raised to 8, while 15 stays 15.
    if (autoState_.AutoPlayMode) {
        t.TurnCountdown = 1;
    } else {
        t.TurnCountdown = static_cast<int16_t>(e.Seconds);
        if (t.TurnCountdown <= 2) t.TurnCountdown = 8;
    }
    ShowCountdown();
    loop_.TurnCountdownOn = true;
    // Starts the first second afresh, so steps left from an earlier countdown do not shorten it.
    loop_.TurnStepCount = 0;
    f.form.Touch();
}

// Updates the seen counts and win details first, then shows the claim and speaks it. The win voice
// reads WinDetail, so that must be stored before the voice is played.
void HandFlow::MeldNotice(const wire::ev::MeldNotice& e) {
    const int kind = e.Kind;
    const auto& [t0, t1, t2] = e.Tiles;
    if (settings_.SpectatorMode) return spectator_.WatchClaim(kind, e.Claimer, t0, t1, t2);
    {
        // The claimed discard was already counted when it was thrown. Kinds 4 and 8 therefore add
        // two tiles, and kind 16 adds three to make four; kind 64 adds the single further tile.
        // Kind 32 adds nothing.
        if (kind == 4 || kind == 8) CountSeen(t0, 1), CountSeen(t1, 1);
        if (kind == 16) CountSeen(t2, 3);
        if (kind == 64) CountSeen(t2, 1);
        if (kind == 128) hand_.WinDetail = e.WinFlags;
    }
    claims_.ShowClaim(kind, e.Claimer, t0, t1, t2);
    // The claimer says it; the user's own claims spoke when the button was pressed.
    const int p = PositionOfMask(table_.Seats[0].SeatMask, e.Claimer);
    if (kind == 128) {
        audio_.PlayWinVoice(p, hand_.WinDetail);
    } else if (p != 0) {
        // A kind 32 claim of a wildcard tile has its own clip; in any other case it shares 03.wav
        // with kinds 16 and 64.
        const bool golden = kind == 32 && std::find(table_.Wildcards.begin(), table_.Wildcards.end(),
                                                    t2) != table_.Wildcards.end();
        const char* clip = kind == 4 ? "01.wav" : kind == 8 ? "02.wav" : golden ? "38.wav" : "03.wav";
        if (kind == 4 || kind == 8 || kind == 16 || kind == 32 || kind == 64) audio_.PlayVoice(p, clip);
    }
}

// Follows the banker pull by phase. Phases 1 and 5 ask the user and matter only for position 0;
// phases 7 and 0 report an answer from any seat. Any other combination only repaints.
void HandFlow::BankerPull(const wire::ev::BankerPull& e) {
    MainFormView& f = forms_.Main;
    const int p = PositionOfMask(table_.Seats[0].SeatMask, e.Seat);
    const int phase = e.Phase;
    const auto& pics = pictures_.PullPictureIds;
    // The user's own position has no bubble. Positions 1 to 3 use Speak entries 3 to 5.
    const auto bubble = [&](int picture) {
        if (p == 0) return;
        Control& b = *f.Speak[At(p + 2)];
        b.Picture = pictures_.PullStatePictureIds[At(std::clamp(picture, 0, 11))];
        b.Visible = true;
        f.form.ZOrder(b, 0);
    };
    if (phase == 1 && p == 0) {
        loop_.PullPhase = 1;
        hoverState_.PullHover = 0;
        loop_.PullTicks = 160;
        ++hand_.PullOffers;
        ShowCountdown();
        f.operZ[1]->Visible = f.operZ[1]->Enabled = false;
        f.operZ[2]->Picture = pics[3];
        // The first and second offers show different pictures, 0 and 1. From the third offer on,
        // the timer still runs but these two buttons are not brought up; HandStart sets the count
        // back to zero.
        if (hand_.PullOffers == 1 || hand_.PullOffers == 2) {
            f.operZ[0]->Picture = pics[At(hand_.PullOffers - 1)];
            for (Control* c : {f.operZ[0], f.operZ[2]}) {
                c->Enabled = c->Visible = true;
                f.form.ZOrder(*c, 0);
            }
        }
    } else if (phase == 5 && p == 0) {
        hoverState_.PullHover = 0;
        loop_.PullPhase = 2;
        loop_.PullTicks = 160;
        ShowCountdown();
        f.operZ[0]->Visible = f.operZ[0]->Enabled = false;
        f.operZ[2]->Picture = pics[3];
        f.operZ[1]->Picture = pics[2];
        for (Control* c : {f.operZ[1], f.operZ[2]}) {
            c->Enabled = c->Visible = true;
            f.form.ZOrder(*c, 0);
        }
    } else if (phase == 7) {
        // The bubble timer starts for a refusal too, but the picture and voice come only with a
        // yes.
        loop_.BubbleOn[At(p)] = true;
        loop_.BubbleTicks[At(p)] = 40;
        if (e.Yes) {
            hand_.PullState[At(p)] = 3;
            hand_.SatPosition = static_cast<int16_t>(p);
            if (p != 0) audio_.PlayVoice(p, "36.wav");
            bubble(p + 2);
        }
    } else if (phase == 0) {
        loop_.BubbleOn[At(p)] = true;
        loop_.BubbleTicks[At(p)] = 40;
        if (e.Yes) {
            // The first yes takes the seat to state 1 and a second to state 2. For position 1 that
            // means bubble picture 0 and then 6, with clips 34 and 35.
            const int next = hand_.PullState[At(p)] == 1 ? 2 : 1;
            if (p != 0) audio_.PlayVoice(p, next == 2 ? "35.wav" : "34.wav");
            bubble(next == 2 ? p + 5 : p - 1);
            hand_.PullState[At(p)] = static_cast<int16_t>(next);
            ++hand_.PullCount;
        }
    }
    f.form.Touch();
}

// Empties the table and sets the base from which the seats are restored. It must run before the
// first SeatRestore, which reads DealState, WallFront and RestoreIndex.
void HandFlow::TableRestore(const wire::ev::TableRestore& e) {
    MainFormView& f = forms_.Main;
    for (int k = 0; k < 3; ++k) buttonsState_.ButtonLocked[At(k)] = -1;
    clearUp_.ResetHandDisplay();
    clearUp_.ClearTable();
    general_.ResetTableState(true);
    loop_.TableCleared = true;
    // A decision the table was counting down when its line dropped belongs to the table as it
    // was: the server offers again whatever is still open after the restore. Left running, it
    // would answer for the user between hands and eat into the continue countdown.
    loop_.TurnCountdownOn = false;
    // Picture 2 * k + 1 goes with a disabled button, so the three show 1, 3 and 5.
    for (int k = 0; k < 3; ++k) {
        f.AnNiu[At(k)]->Enabled = false;
        f.AnNiu[At(k)]->Picture = pictures_.ButtonPictureIds[At(2 * k + 1)];
    }
    static const char* const kBankerWinds[] = {"南", "西", "北", "东"};
    f.Zhuang->Caption = kBankerWinds[Log2OfByte(e.Banker) & 3];
    f.Host->Visible = f.Zhuang->Visible = true;
    f.form.ZOrder(*f.Zhuang, 0);
    hand_.RestoreBanker = e.Banker;
    table_.DealState = e.AsideTile;  // from here on the laid-aside tile's code
    table_.IndicatorTile = e.Indicator;
    hand_.RestoreDice = {e.FirstDiceSum, e.SecondDiceSum};
    // The restore lays every tile out afresh from the hand's wall start, whatever the table
    // showed before the line dropped: the wall's two ends and the restore's count start over.
    const int banker = PositionOfMask(table_.Seats[0].SeatMask, e.Banker);
    table_.WallFront = static_cast<int16_t>(WallStart(banker, e.FirstDiceSum, e.SecondDiceSum));
    table_.WallBack = static_cast<int16_t>((table_.WallFront + 134) % 136);
    hand_.RestoreIndex = 0;
    f.form.Touch();
}

// Lays out one seat: tiles set aside, then melds, then the concealed hand. The call for the fourth
// seat also rebuilds the rest of the wall and lays the discards, because only then are both wall
// ends known.
void HandFlow::SeatRestore(const wire::ev::SeatRestore& e) {
    TableState& t = table_;
    MainFormView& f = forms_.Main;
    const float sx = settings_.ScaleX, sy = settings_.ScaleY;
    const int p = PositionOfMask(t.Seats[0].SeatMask, e.Seat);
    SeatHand& seat = t.Seats[At(p)];
    if (p == 0) seating_.Players[0].WatchOpen = 0;
    hand_.DiscardCounts[At(p)] = e.DiscardCount;
    const int arrival = seating_.ArrivalCount++;
    // Each seat reports how far the wall was used. The first report seeds the values, and later
    // ones keep the largest front and the smallest back, so the order in which seats arrive does
    // not matter.
    if (arrival == 0) {
        hand_.RestoreFront = e.FrontTaken;
        hand_.RestoreBack = e.BackValue;
    } else {
        hand_.RestoreFront = std::max(hand_.RestoreFront, e.FrontTaken);
        hand_.RestoreBack = std::min(hand_.RestoreBack, e.BackValue);
    }

    std::vector<int16_t> shown, concealed;
    for (const wire::msg::RestoreTile& pair : e.Tiles) {
        const uint8_t marker = pair.Marker, tile = pair.Tile;
        // The marker's upper four bits sort the tile: 0x21 goes to the shown list and 0x13 to the
        // concealed one. Tiles with another upper part are left out.
        if ((marker >> 4) == 2) shown.push_back(tile);
        if ((marker >> 4) == 1) concealed.push_back(tile);
    }
    static constexpr float kShown[4][2] = {{45, 56}, {45, 35}, {34, 40}, {45, 35}};
    static constexpr float kConcealed[4][2] = {{48, 78}, {35, 66}, {36, 50}, {35, 66}};
    const auto sizeFor = [&](const float (&sizes)[4][2]) {
        t.TileWidth[At(p)] = static_cast<float>(RoundHalfEven(sizes[p][0] * sx));
        t.TileHeight[At(p)] = static_cast<float>(RoundHalfEven(sizes[p][1] * sy));
    };
    // The size is per position and is set twice, here for lying tiles and again before the
    // concealed ones, since both layouts read TileWidth and TileHeight.
    sizeFor(kShown);
    const float X = seat.HandX, Y = seat.HandY;
    // Hands out wall controls in order from the front, across all four seats. With WallFront 92
    // and RestoreIndex 50 it gives 142 % 136 = 6. It does not advance by itself: each placed tile
    // must raise RestoreIndex, or the next would reuse its control.
    const auto nextControl = [&]() -> Control& {
        const int index = ((t.WallFront + hand_.RestoreIndex) % 136 + 136) % 136;
        return *f.MJ_Image[At(index)];
    };
    const auto indexOf = [&](const Control& c) { return static_cast<int16_t>(c.Index); };

    // Laid-aside tiles: 红中 and the hand's own aside tile.
    for (std::size_t k = 0; k < shown.size();) {
        const bool red = shown[k] == 0x15;
        const bool aside = !red && shown[k] == t.DealState;
        if (!red && !aside) {
            ++k;
            continue;
        }
        Control& c = nextControl();
        const float W = t.TileWidth[At(p)], H = t.TileHeight[At(p)];
        int16_t& count = red ? seat.RedAsideCount : seat.AsideCount;
        const int mIndex = count;
        // Rows 0 to 3 hold the red tiles and 4 to 7 the others, with one column per position. A
        // fifth tile of either sort is still drawn and counted but gets no entry.
        if (mIndex < 4) t.AsideImages[At(mIndex + (red ? 0 : 4))][At(p)] = indexOf(c);
        ++count;
        c.Width = W, c.Height = H;
        general_.ShowTilePicture(c.Index, LyingTilePicture(p, shown[k]));
        // Tiles of one sort are piled up, each 18 pixels above the last, so the third lies 36
        // higher.
        const float up = 18.0f * mIndex;
        int order = 0;  // 0 front, 1 back
        if (red) {
            c.Move(p == 3 ? X - 10 : X, Y - up);
            if (p == 1 && mIndex == 0) order = 1;
        } else if (p == 0) {
            c.Move(X + W - 2, Y - up);
        } else if (p == 1) {
            c.Move(X - 5, Y + H - 17 - up);
            order = 1;
        } else if (p == 2) {
            c.Move(X - W, Y - up);
        } else {
            c.Move(X - 15, Y - H + 17 - up);
        }
        f.form.ZOrder(c, order);
        ++hand_.RestoreIndex;
        shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(k));
    }

    // Melds, in hand order.
    for (std::size_t i = 0; i + 1 < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            if (TileSuit(shown[i]) < TileSuit(shown[j]) ||
                (TileSuit(shown[i]) == TileSuit(shown[j]) && TileRank(shown[i]) > TileRank(shown[j])))
                std::swap(shown[i], shown[j]);
    const int n = static_cast<int>(shown.size());
    for (int k = 0; k + 2 < n; ++k) {
        if (shown[At(k)] == shown[At(k + 1)] && shown[At(k)] == shown[At(k + 2)]) {
            for (int d = 0; d < 3; ++d)
                if (seat.MeldEnd + k + d < 18) seat.Slots[At(seat.MeldEnd + k + d)].Kind = 3;
        }
    }
    // Expects equal tiles side by side, which the sort by suit and rank provides; the test for a
    // fourth tile looks back three places.
    for (int k = 0; k < n; ++k) {
        Control& c = nextControl();
        const int e = seat.MeldEnd;
        const float W = t.TileWidth[At(p)], H = t.TileHeight[At(p)];
        if (e >= 0 && e < 18) seat.Slots[At(e)].Image = indexOf(c), seat.Slots[At(e)].Code = shown[At(k)];
        c.Width = W, c.Height = H;
        general_.ShowTilePicture(c.Index, LyingTilePicture(p, shown[At(k)]));
        switch (p) {
            case 0: c.Move(X + (e - 2) * (W - 2), Y), f.form.ZOrder(c, 0); break;
            case 1: c.Move(X - 5 * e + 10, Y + (e - 2) * (H - 17)), f.form.ZOrder(c, 0); break;
            case 2: c.Move(X - (e - 2) * W, Y); break;
            default: c.Move(X - 5 * e, Y - (e - 2) * (H - 17)), f.form.ZOrder(c, 1); break;
        }
        if (k >= 3 && shown[At(k)] == shown[At(k - 3)]) {
            // The fourth tile of a kong lies on the middle tile of the three.
            const int middle = ((c.Index - 2) % 136 + 136) % 136;
            const Control& under = *f.MJ_Image[At(middle)];
            c.Move(under.Left, under.Top - 17);
            f.form.ZOrder(c, 0);
        } else {
            // A fourth tile takes no slot of its own, so MeldEnd stays put for it; RestoreIndex
            // still moves on because its control is used up.
            ++seat.MeldEnd;
        }
        ++hand_.RestoreIndex;
    }
    // Moves the concealed hand past the shown tiles and stops at 16 to stay within the seat's
    // slots.
    seat.HandStart = static_cast<int16_t>(std::min(16, seat.HandStart + n));
    ClampSeat(seat);

    sizeFor(kConcealed);
    const float W = t.TileWidth[At(p)];
    for (int16_t code : concealed) {
        // Slots end at index 17; concealed tiles beyond that are not laid.
        if (seat.HandStart + seat.HandCount >= 18) break;
        ++seat.HandCount;
        const int s = seat.HandStart + seat.HandCount - 1;
        Control& c = nextControl();
        seat.Slots[At(s)] = TileSlot{1, code, indexOf(c)};
        c.Width = W, c.Height = t.TileHeight[At(p)];
        // Everyone's hand is laid face down at first, with one back per position: 7, 43, 79 and
        // 115.
        general_.ShowTilePicture(c.Index, 36 * p + 7);
        switch (p) {
            case 0: c.Move(X + s * W, Y); break;
            case 1: c.Move(X - 5 * s, Y + s * W / 2), f.form.ZOrder(c, 0); break;
            case 2: c.Move(X - s * W, Y); break;
            default: c.Move(X - 5 * (s + 1), Y - (s + 1) * W / 2), f.form.ZOrder(c, 1); break;
        }
        ++hand_.RestoreIndex;
    }

    const auto control = [&](int image) -> Control* {
        return ValidImage(image) ? f.MJ_Image[At(image)] : nullptr;
    };
    // The side hands overlap in a column, so drawing order matters. Position 1 brings each tile to
    // the front in turn, which puts later tiles on top; position 3 sends each to the back, which
    // leaves earlier ones on top.
    if (p == 1) {
        for (int s = seat.HandStart; s < seat.HandStart + seat.HandCount; ++s)
            if (Control* c = control(seat.Slots[At(s)].Image)) f.form.ZOrder(*c, 0);
        if (Control* c = control(seat.Slots[1].Image); c && seat.Slots[1].Kind) f.form.ZOrder(*c, 1);
        for (int k = 1; k < seat.AsideCount && k < 4; ++k)
            if (Control* c = control(t.AsideImages[At(4 + k)][1])) f.form.ZOrder(*c, 0);
        if (seat.Slots[0].Kind) {
            for (int k = 0; k < seat.RedAsideCount && k < 4; ++k)
                if (Control* c = control(t.AsideImages[At(k)][1])) f.form.ZOrder(*c, 1);
            for (int k = seat.AsideCount; k < seat.RedAsideCount && k < 4; ++k)
                if (Control* c = control(t.AsideImages[At(k)][1])) f.form.ZOrder(*c, 0);
        }
    } else if (p == 3) {
        for (int s = seat.HandStart; s < seat.HandStart + seat.HandCount; ++s)
            if (Control* c = control(seat.Slots[At(s)].Image)) f.form.ZOrder(*c, 1);
        for (int k = 0; k < seat.AsideCount && k < 4; ++k)
            if (Control* c = control(t.AsideImages[At(4 + k)][3])) f.form.ZOrder(*c, 0);
        for (int k = 0; k < seat.RedAsideCount && k < 4; ++k)
            if (Control* c = control(t.AsideImages[At(k)][3])) f.form.ZOrder(*c, 0);
    }

    // The fourth seat completes the table. The count returns to zero so that another restore seeds
    // its wall values afresh.
    if (seating_.ArrivalCount == 4) {
        seating_.ArrivalCount = 0;
        ShowStanding(*f.KXP_Image, t.Wildcards[0]);
        ShowStanding(*f.KX_Image[0], t.Wildcards[1]);
        f.KXP_Image->Visible = f.KX_Image[0]->Visible = true;
        const int rb = hand_.RestoreBack;
        // WallBack is even before this step, so an even rb makes it odd and an odd rb keeps it
        // even. From 90, an rb of -4 gives 89 and one of -3 gives 88. The parity decides below how
        // the last stack is shown.
        t.WallBack = static_cast<int16_t>(((rb + t.WallBack + 3 - 2 * (rb & 1)) % 136 + 136) % 136);
        static constexpr int kBacks[4] = {8, 44, 80, 116};
        const auto standUp = [&](int i) { general_.ShowTilePicture(i, kBacks[i / 34]); };
        // The untaken wall runs from here to WallBack and may pass index 135. With a at 120 and
        // WallBack at 10, 120 to 135 are stood up first, then 0 to 10.
        const int a = ((hand_.RestoreFront + t.WallFront) % 136 + 136) % 136;
        if (a < t.WallBack) {
            for (int i = a; i <= t.WallBack; ++i) standUp(i);
        } else {
            for (int i = a; i <= 135; ++i) standUp(i);
            for (int i = 0; i <= t.WallBack; ++i) standUp(i);
        }
        // With an odd rb the stack's second tile, one above WallBack, is still there and is stood
        // up. With an even rb WallBack is that second tile, and its neighbour below is hidden: 88
        // when WallBack is 89.
        if (rb & 1)
            standUp((t.WallBack + 1) % 136);
        else
            f.MJ_Image[At((t.WallBack + 135) % 136)]->Visible = false;
        ++hand_.RestoreIndex;
        draws_.LayOutRestoredDiscards();
        hand_.RestoreDone = true;
        // Moved only now, because until the discards are laid WallFront is still the base that
        // RestoreIndex counts from.
        t.WallFront = static_cast<int16_t>((t.WallFront + hand_.RestoreFront) % 136);
        if (!settings_.SpectatorMode) {
            // The user's own tiles were laid face down like everybody's; the user plays on
            // with them face up, in hand order.
            SeatHand& own = t.Seats[0];
            general_.SortOwnHand(0, own.HandCount);
            for (int k = own.HandStart; k < own.HandStart + own.HandCount; ++k)
                general_.ShowTilePicture(own.Slots[At(k)].Image, OwnTilePicture(own.Slots[At(k)].Code));
        }
        // Called last, when the hands, discards and wall ends are all in place for whatever the
        // hook does.
        if (OnRestoreDone) OnRestoreDone();
    }
    f.form.Touch();
}

}  // namespace tg
