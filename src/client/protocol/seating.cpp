/*
 * Turns arriving user profiles into seated players. UserInfo picks a screen position from the seat
 * mask, stores the profile, registers it with the props component and shows it. At a running table
 * it counts profiles once SeatNames has set NamesComplete, and the fourth completes the table and
 * hands out the voices. For a spectator the profiles wait in SpectatorStore until four are there,
 * and SeatSpectator then places them around the watched user.
 */
#include "protocol/seating.h"

#include <cmath>

#include "props/props_bridge.h"
#include "protocol/ready_marks.h"
#include "rules/random.h"
#include "state/buttons_state.h"
#include "state/hand_state.h"
#include "state/loop_state.h"
#include "state/props_state.h"
#include "state/seating_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/pictures.h"
#include "ui/runtime.h"
#include "wire/cp936.h"

namespace tg {

namespace {

std::string Text(std::string cp936) { return wire::Cp936ToUtf8(cp936); }

double Money(uint64_t v) {
    // A double holds whole numbers exactly up to 2^53; larger amounts lose their last digits.
    return static_cast<double>(v);
}

}  // namespace

// Overwrites the whole record, including the voice fields that AssignVoices may have set, so
// voices have to be assigned after the profiles are stored.
void StoreProfile(PlayerInfo& info, const wire::msg::UserProfile& u) {
    info.Nickname = Text(u.Nickname);
    info.HeadCode = Text(u.HeadCode);
    if (info.HeadCode.empty()) info.HeadCode = "m1";
    info.Sex = u.Sex;
    info.Location = Text(u.Location);
    info.Points = Money(u.Points);
    info.Credit = Money(u.Credit);
    info.Coins = Money(u.Coins);
    info.Gold = Money(u.Gold);
    info.LevelTitle = Text(u.LevelTitle);
    info.StatA = Money(u.StatA);
    info.StatB = Money(u.StatB);
    info.StatC = Money(u.StatC);
    info.Logins = u.Logins;
    info.Disconnects = u.Disconnects;
    info.Wins = u.Wins;
    info.Losses = u.Losses;
    info.AccountId = Text(u.AccountId);
    info.Badge = Text(u.Badge);
    info.VoiceSet = Text(u.VoiceSet);
    info.VoiceNumber = Text(u.VoiceNumber);
    info.UserKey = Money(u.UserKey);
}

// Gives 0 to 9 for most codes and 10 to 19 for those that begin with w: "m7" is 6, "w10" is 19.
// "m0" would be -1 and becomes 0, as does the number in a code that is not two or three characters
// long.
int HeadIndex(const std::string& headCode) {
    const std::string code = headCode.empty() ? "m1" : headCode;
    const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
    int index = 0;
    if (code.size() == 2) index = digit(code[1]) - 1;
    if (code.size() == 3) index = digit(code[1]) * 10 + digit(code[2]) - 1;
    // Out of the ten pictures of a kind (a "0" included) falls back to the first.
    if (index < 0 || index > 9) index = 0;
    if (code[0] == 'w') index += 10;
    return index;
}

// Zero stands for a seat without a figure and is passed over, so 0, 200, 50, 0 gives 50. The
// result is 0 only if no seat has a positive one.
int32_t Seating::SmallestWealth() const {
    int32_t smallest = 0;
    for (int32_t w : seating_.WealthBySeat)
        if (w > 0 && (smallest == 0 || w < smallest)) smallest = w;
    return smallest;
}

void Seating::RefreshWealthLabel() {
    MainFormView& m = forms_.Main;
    // This is the figure of the profile that came last, not the smallest; a zero there hides the
    // label whatever the seats hold.
    if (seating_.WealthMultiplier == 0) {
        m.Imgwealth->Visible = m.lbwealth->Visible = false;
        return;
    }
    const int32_t shown = SmallestWealth();
    const float sx = settings_.ScaleX, sy = settings_.ScaleY;
    const bool large = sx >= 1.0f;
    const bool small = shown < 100;
    m.lbwealth->Caption = std::to_string(shown);
    m.lbwealth->FontSize = small ? 18 : 13;
    // The offsets are for the unscaled form and depend on the number's width and on the scale: 50
    // at scale 1 stands at 62, 282, and 150 at 58, 284.
    m.lbwealth->Left = (large ? (small ? 62 : 58) : (small ? 74 : 72)) * sx;
    m.lbwealth->Top = (large ? (small ? 282 : 284) : (small ? 332 : 336)) * sy;
    m.Imgwealth->Visible = m.lbwealth->Visible = true;
    m.form.Touch();
}

// ShuffleRequested is left as it is; SeatNames and NewHand reset that one.
void Seating::StopShuffle() {
    MainFormView& m = forms_.Main;
    m.TimerShuffle.SetEnabled(false);
    m.LblShuffle->Visible = m.ImgShuffle->Visible = false;
    seating_.ShufflePending = seating_.ShuffleRunning = false;
    m.WebBrowser2->Visible = false;
}

void Seating::RegisterWithProps(int pos) {
    const PlayerInfo& info = seating_.Players[static_cast<std::size_t>(pos)];
    // A profile without coins, or one that comes before the component exists, is not registered.
    // UserInfo tries again for the user when the own profile arrives once more.
    if (!(info.Coins > 0) || !propsState_.Object) return;
    const uint8_t mask = table_.Seats[static_cast<std::size_t>(pos)].SeatMask;
    // A seat whose mask is not known yet is registered under its position's bit, so position 2
    // goes in as 4.
    props_.SetUserinfo(pos, info.Nickname, table_.Seats[static_cast<std::size_t>(pos)].Name,
                       mask ? mask : PowerOfTwo(static_cast<uint8_t>(pos)), info.Credit != 0,
                       info.Sex, info.Badge, info.HeadCode);
    // The seat keeps the table's own picture: the component is given no window of the table's
    // to draw one on (its window handle is 0), so one it took over would be no picture at all,
    // with no card on hover and no click to address a chat line.
    props_.SeatPictureState(true, pos);
}

// Reads the stored record, so StoreProfile must have run for this position first.
void Seating::ShowProfile(int pos) {
    MainFormView& f = forms_.Main;
    const PlayerInfo& info = seating_.Players[static_cast<std::size_t>(pos)];
    const std::size_t p = static_cast<std::size_t>(pos);
    const int head = HeadIndex(info.HeadCode);
    const int picture = pictures_.HeadPictures[static_cast<std::size_t>(head)];
    forms_.Score.Tou[p]->Caption = std::to_string(head);  // the board keeps the index as its tag
    f.Tou[p]->Picture = picture;
    forms_.Hero.Tou[p]->Picture = picture;
    // The brackets keep this caption from being empty, and an empty caption is how UserInfo finds
    // a free place and how ReadyMark knows that nobody is there.
    f.Nid[p]->Caption = "[" + info.Badge + "] " + info.Nickname;
    f.Cash[p]->Caption = NumberText(info.Coins) + "金币";
    f.Level[p]->Caption = info.LevelTitle;
    forms_.Hero.ID[p]->Caption = info.Nickname;
    seating_.BoardPlayers[p] = {info.Nickname, std::to_string(head)};
}

// The seat value decides the place: 15 is the user, a single bit is a seat relative to the user's
// own, and 0 is a newcomer at a table still filling up. Any other value leaves the position at 0.
void Seating::UserInfo(const wire::ev::UserInfo& arrival) {
    const wire::msg::UserProfile& profile = arrival.Profile;
    const uint8_t seat = arrival.Seat;
    SeatingState& s = seating_;
    MainFormView& f = forms_.Main;

    // Only state 0 starts the component, so after a -1 a later profile that allows props does not
    // start it.
    if (profile.PropsForbidden || settings_.PropsSwitch != 1)
        propsState_.State = -1;
    else if (propsState_.State == 0)
        props_.StartPropsPlugin();
    s.TableGone = false;

    if (settings_.SpectatorMode) {
        int slot = -1;
        for (int k = 0; k < 4; ++k) {
            if (!s.SpectatorStore[static_cast<std::size_t>(k)]) {
                slot = k;
                break;
            }
        }
        if (slot < 0) return;
        // Profiles are stored in order of arrival, not by seat. The first three stop here, and one
        // that finds the store full is dropped.
        s.SpectatorStore[static_cast<std::size_t>(slot)] = SpectatorEntry{seat, profile};
        if (slot != 3) return;
        // The fourth profile also runs on through the ordinary path, which must read the own mask
        // after this call because the call may set it.
        SeatSpectator();
    }

    StopShuffle();
    const std::string account = Text(profile.AccountId);
    if (s.NamesComplete) ++s.ArrivalCount;

    const uint8_t own = table_.Seats[0].SeatMask;
    const bool singleSeat = seat == 1 || seat == 2 || seat == 4 || seat == 8;
    int pos = 0;
    if (seat == 15) {
        pos = 0;
        buttonsState_.ButtonLocked[2] = 0;
    } else if (singleSeat && seat != own) {
        pos = PositionOfMask(own, seat);
    } else if (singleSeat) {
        // Our own profile again: only the props registration of the user.
        PlayerInfo& info = s.Players[0];
        if (info.Coins > 0 && propsState_.Object) {
            RegisterWithProps(0);
            s.WealthMultiplier = static_cast<int32_t>(profile.Wealth);
            if (s.WealthMultiplier != 0) s.WealthBySeat[0] = s.WealthMultiplier;
            RefreshWealthLabel();
        }
        // Skips the storing and showing below, but the profile has already been counted towards
        // the four.
        pos = -1;
    } else if (seat == 0) {
        pos = 0;
        if (s.PlayerCount < 1) {
            pos = 1;
        } else {
            for (int k = 1; k <= 3; ++k) {
                if (f.Nid[static_cast<std::size_t>(k)]->Caption.empty()) {
                    pos = k;
                    break;
                }
            }
        }
        // The old value is compared: the third newcomer finds 2 here, which with the user makes
        // four.
        if (s.PlayerCount++ == 2) {
            // The table is full: the user, likely in the lobby meanwhile, is brought to it.
            f.form.State = WindowState::Normal;
            rt_.MinimiseLobby();
            f.form.Activate();
        }
    }

    if (pos >= 0) {
        const std::size_t p = static_cast<std::size_t>(pos);
        table_.Seats[p].Name = account;
        if (profile.Ready) {
            f.OK[p]->Visible = true;
            f.form.ZOrder(*f.OK[p], 0);
        }
        StoreProfile(s.Players[p], profile);
        RegisterWithProps(pos);
        if (s.HandBegun && f.OK[1]->Visible && f.OK[2]->Visible && f.OK[3]->Visible)
            readyMarks_.ClearForNextHand();
        ShowProfile(pos);
        // ClearForNextHand sets TableCleared, so later profiles at the full table do not clear it
        // or write the line again.
        if (s.PlayerCount == 3 && !loop_.TableCleared) {
            readyMarks_.ClearForNextHand();
            f.Sysmsg[0]->Clear();
            f.Sysmsg[0]->AddItem("游戏将在15秒内开始");
        }
        s.WealthMultiplier = static_cast<int32_t>(profile.Wealth);
        f.lbfont[0]->Visible = profile.DiceDoubling;
        if (s.WealthMultiplier != 0) {
            f.lbfont[1]->Visible = f.lbfont[2]->Visible = true;
            s.WealthBySeat[p] = s.WealthMultiplier;
            RefreshWealthLabel();
        } else {
            f.Imgwealth->Visible = f.lbwealth->Visible = false;
        }
    }

    if (s.NamesComplete && s.ArrivalCount == 4) {
        // Closes the count, so further profiles do not complete the table a second time; SeatNames
        // sets the flag again with the next names.
        s.NamesComplete = false;
        s.ArrivalCount = 5;
        if (OnTableComplete) OnTableComplete();
        buttonsState_.ButtonLocked[5] = buttonsState_.ButtonLocked[6] = 0;
        AssignVoices();
    }
    f.form.Touch();
}

// Gives players of the same sex different voice numbers. A sex other than 0 or 1 keeps the voice
// from the profile.
void Seating::AssignVoices() {
    SeatingState& s = seating_;
    s.MaleVoiceUsed.fill(false);
    s.FemaleVoiceUsed.fill(false);
    static const char* const kNumbers[] = {"10", "20", "30", "40"};
    for (PlayerInfo& info : s.Players) {
        if (info.Sex == 1 || info.Sex == 0) {
            auto& used = info.Sex == 1 ? s.MaleVoiceUsed : s.FemaleVoiceUsed;
            int v = static_cast<int>(rules::SystemRandomBelow(4));
            if (used[static_cast<std::size_t>(v)]) {
                // A number already taken is replaced by the lowest free one: if 2 is drawn twice,
                // the second player gets 0 if that is free. Four numbers for four players means
                // one is always left.
                for (v = 0; v < 4 && used[static_cast<std::size_t>(v)]; ++v) {
                }
            }
            if (v < 4) {
                used[static_cast<std::size_t>(v)] = true;
                info.VoiceSet = "27";
                info.VoiceNumber = kNumbers[v];
            }
        }
        info.VoiceSex = info.Sex != 0 ? 3 : 2;
    }
}

void Seating::SeatSpectator() {
    SeatingState& s = seating_;
    std::array<PlayerInfo, 4> records;
    std::array<uint8_t, 4> seats{};
    for (std::size_t k = 0; k < 4; ++k) {
        if (!s.SpectatorStore[k]) return;
        StoreProfile(records[k], s.SpectatorStore[k]->Profile);
        seats[k] = s.SpectatorStore[k]->Seat;
    }
    int watched = -1;
    for (int k = 0; k < 4; ++k) {
        // Players[0] must already hold the watched user's key. Without a match the method returns
        // with the table unchanged.
        if (records[static_cast<std::size_t>(k)].UserKey == s.Players[0].UserKey) {
            watched = k;
            break;
        }
    }
    if (watched < 0) return;
    const uint8_t w = seats[static_cast<std::size_t>(watched)];
    table_.Seats[0].Name = records[static_cast<std::size_t>(watched)].AccountId;
    table_.Seats[0].SeatMask = w;
    // Runs when only the bottom seat has its name and mask; the other three are filled in below.
    if (OnTableComplete) OnTableComplete();
    s.Players[0] = records[static_cast<std::size_t>(watched)];
    for (std::size_t k = 0; k < 4; ++k) {
        if (static_cast<int>(k) == watched) continue;
        const uint8_t seat = seats[k];
        int pos = -1;
        // Seats are bits in a ring, where doubling 8 leads back to 1. With the watched user on 2,
        // seat 4 goes to position 3, seat 8 to 2 and seat 1 to 1.
        if (seat == 2 * w || (seat == 1 && w == 8)) pos = 3;
        else if (seat == 4 * w || w == 4 * seat) pos = 2;
        else if ((seat == 8 && w == 1) || w == 2 * seat) pos = 1;
        if (pos < 0) continue;
        table_.Seats[static_cast<std::size_t>(pos)].Name = records[k].AccountId;
        table_.Seats[static_cast<std::size_t>(pos)].SeatMask = seat;
        s.Players[static_cast<std::size_t>(pos)] = records[k];
    }
    for (int pos = 0; pos < 4; ++pos) {
        SeatHand& seat = table_.Seats[static_cast<std::size_t>(pos)];
        // Without the test for 0, an unfilled seat would match a RestoreBanker that was never set.
        if (seat.SeatMask == 0 || seat.SeatMask != hand_.RestoreBanker) continue;
        seat.IsBanker = -1;
        const int d0 = hand_.RestoreDice[0], d1 = hand_.RestoreDice[1];
        // A side has 17 stacks of two: banker at position 1 with dice 5 and 7 gives side 1, stack
        // 17 + 12 = 29, image 58.
        table_.WallFront = static_cast<int16_t>(
            ((((pos + 13 - d0) % 4 + 4) % 4 * 17 + d0 + d1) * 2 % 136 + 136) % 136);
        table_.WallBack = static_cast<int16_t>((table_.WallFront + 134) % 136);
        break;
    }
    // A spectator's record board shows the four heads and names as soon as the watch begins,
    // before any hand of it is on file to bring them.
    for (int pos = 0; pos < 4; ++pos) {
        // Must come before the copy below, which takes the picture this call puts on the Hero
        // form.
        ShowProfile(pos);
        const std::size_t p = static_cast<std::size_t>(pos);
        forms_.Score.Tou[p]->Picture = forms_.Hero.Tou[p]->Picture;
        forms_.Score.ID[p]->Caption = s.Players[p].Nickname;
    }
}

void Seating::ShowInformationCard(int index) {
    if (index < 0 || index > 3) return;
    Form& card = forms_.Information.form;
    const PlayerInfo& info = seating_.Players[static_cast<std::size_t>(index)];
    // An open card stays as it is until it is closed, and a position without a nickname gets none.
    if (card.Visible || info.Nickname.empty()) return;
    const MainFormView& m = forms_.Main;
    const float baseLeft = m.Pic1->Left + m.form.Left;
    const float baseTop = m.Pic1->Top + m.form.Top;
    if (index == 0) {
        card.Left = baseLeft;
        card.Top = baseTop + (settings_.ScaleX < 1.0f ? 0.3f : 0.42f) * m.Pic1->Height;
    } else {
        card.Top = baseTop + 0.11f * m.Pic1->Height;
        // Positions 1 to 3 start at successive thirds of the picture: at width 900 they are 0, 300
        // and 600 from its left edge.
        card.Left = baseLeft + std::nearbyint((index - 1) * m.Pic1->Width) / 3;
    }
    // The order must match the Inf labels, which are filled by index.
    const std::string values[9] = {info.Nickname,
                                   info.Sex != 0 ? "男" : "女",
                                   info.Location,
                                   NumberText(info.Points),
                                   NumberText(info.Credit),
                                   std::to_string(info.Logins),
                                   std::to_string(info.Disconnects),
                                   std::to_string(info.Wins),
                                   std::to_string(info.Losses)};
    for (std::size_t i = 0; i < 9; ++i) forms_.Information.Inf[i]->Caption = values[i];
    card.Loaded = card.Visible = true;
    card.Touch();
}

}  // namespace tg
