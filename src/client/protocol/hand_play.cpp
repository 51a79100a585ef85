/*
 * Applies the server's messages during a hand to the table, the buttons and the tile counts. In
 * spectator mode deals, draws, discards and melds go to the spectator view and return before
 * anything is counted. Otherwise Discard and MeldNotice feed two tallies, SeenCount by rank and
 * suit and FaceUpTiles by kind, and a meld adds only tiles not counted earlier. ClaimOffer and
 * BankerPull put up the user's buttons and set the countdowns in the loop state. The tallies start
 * from the zeros written by HandOpening::HandStart.
 */
#include "protocol/hand_play.h"

#include <algorithm>

#include "audio/audio.h"
#include "hints/tile_hints.h"
#include "rules/tiles.h"
#include "state/auto_play_state.h"
#include "state/hand_state.h"
#include "state/hover_state.h"
#include "state/loop_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "table/claims_display.h"
#include "table/draws_discards.h"
#include "table/general.h"
#include "table/spectator/spectator_view.h"
#include "ui/forms.h"
#include "ui/layout.h"
#include "ui/pictures.h"

namespace tg {

namespace {
std::size_t At(int i) { return static_cast<std::size_t>(i); }
}  // namespace

// Codes whose rank is outside 1 to 9 are left out of this tally; CountFaceUp may still count them,
// since it goes by kind.
void HandPlay::CountSeen(int16_t code, int add) {
    const int rank = TileRank(code);
    if (rank < 1 || rank > 9) return;
    hand_.SeenCount[At(rank)][At(SuitIndex(code) & 3)] += static_cast<int16_t>(add);
}

void HandPlay::CountFaceUp(int16_t code, int add) {
    const int kind = rules::KindOf(static_cast<rules::TileCode>(code & 0xFF));
    // The range is checked on the whole code because the lookup above saw only its low byte. A
    // code of 0x112 would otherwise be counted as 0x12.
    if (code < 0 || code > 0xFF || kind < 0) return;
    hand_.FaceUpTiles[At(kind)] = static_cast<int16_t>(hand_.FaceUpTiles[At(kind)] + add);
}

void HandPlay::DealTiles(const wire::ev::DealTiles& e) {
    MainFormView& f = main_;
    // Tested before any tile is handed out, because the deal below fills the hand and the start of
    // the deal could no longer be told.
    if (table_.Seats[0].HandCount == 0 && OnDealBegins) OnDealBegins();
    for (Control* c : f.operZ) c->Visible = c->Enabled = false;
    table_.DiscardClaimed = 0;
    // Only whole groups of four are dealt, three at most: a count of 7 deals one group, and a
    // count below 4 deals none.
    const int groups = std::clamp<int>(e.TileCount / 4, 0, 3);
    const int own = Log2OfByte(table_.Seats[0].SeatMask);
    for (int g = 0; g < groups; ++g) {
        for (int k = 0; k < 4; ++k) {
            // Each round starts at the user's own seat. With own 2 the order is 2, 3, 0, 1. The
            // message holds one set of codes, so all four seats are passed the same four.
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
    // These are per-hand marks. Discard only ever sets the two Chan flags, so this is where they
    // are taken back.
    hand_.PullCount = 0;
    hand_.WinDetail[0] = hand_.WinDetail[1] = 0;
    hand_.ChanFlag = hand_.ChanVoiceDue = false;
}

void HandPlay::DrawTile(const wire::ev::DrawTile& e) {
    // A single tile is the fourth code.
    const std::array<int16_t, 4> codes{0, 0, 0, e.Tile};
    if (settings_.SpectatorMode) return spectator_.WatchReceiveTiles(e.Drawer, 1, codes);
    draws_.ReceiveTiles(e.Drawer, 1, codes);
}

void HandPlay::Discard(const wire::ev::Discard& e) {
    if (settings_.SpectatorMode) {
        // The spectator files the discard at once; no 铲, no count of tiles seen.
        audio_.PlaySound(Audio::Discard);
        spectator_.WatchDiscard(e.Discarder, e.Tile, table_.LastDiscardImage);
        return;
    }
    if (e.Chan) {
        hand_.ChanFlag = true;
        hand_.ChanVoiceDue = true;
    }
    hand_.DiscardVariant = e.NotDrawnTile;
    audio_.PlaySound(Audio::Discard);
    // Counted before the discard is shown: it lies face up from the start of its flight.
    CountFaceUp(e.Tile, 1);
    draws_.ShowDiscard(e.Discarder, e.Tile, table_.LastDiscardImage);
    CountSeen(e.Tile, 1);
    // Only the user's own discard counts here. The mark stays up until the next HandStart clears
    // it.
    if (e.Discarder == table_.Seats[0].SeatMask &&
        hints::WildcardsOf(table_).IsWild(static_cast<rules::TileCode>(e.Tile & 0xFF)))
        hand_.UserThrewWildcard = true;
}

void HandPlay::ShowCountdown() {
    main_.ShowCountdown(table_.TurnCountdown);
}

void HandPlay::ClaimOffer(const wire::ev::ClaimOffer& e) {
    TableState& t = table_;
    MainFormView& f = main_;
    // An offer addressed to another seat is dropped before any state is touched.
    if (e.Offered != (t.Seats[0].SeatMask & 15)) return;
    const int bits = e.Options;
    t.ClaimSent = 0;
    t.ActionLock = 0;
    t.OptionState.fill(0);
    struct Offer {
        int Bit, Button, Picture;
    };
    // Each row ties an option bit to a button and its lit picture. Three bits share button 2, so
    // options 0x21 light buttons 4 and 2.
    static constexpr Offer kOffers[] = {{0x01, 4, 13}, {0x04, 0, 1}, {0x08, 1, 4}, {0x10, 2, 7},
                                        {0x20, 2, 7},  {0x40, 2, 7}, {0x80, 3, 10}};
    for (const Offer& o : kOffers) {
        if (!(bits & o.Bit)) continue;
        Control& b = *f.Operation[At(o.Button)];
        ShowGifPicture(pictures_.ActionPictureIds[At(o.Picture)], b);
        b.Enabled = true;
        t.OptionState[At(o.Button)] = 2;
        // State 2 on the shared button does not tell which of its three bits was offered, so the
        // full option bits are kept beside it.
        if (o.Button == 2) t.OfferBits = e.Options;
    }
    for (Control* b : f.Operation) b->Visible = true, f.form.ZOrder(*b, 0);
    // A hand of 14, 11, 8, 5 or 2 tiles holds one more than it may keep, so the user has to
    // discard. With 13 tiles, 11 % 3 is 2 and nothing is forced.
    if ((t.Seats[0].HandCount - 2) % 3 == 0) t.MustDiscard = -1;
    if (autoState_.AutoPlayMode) {
        t.TurnCountdown = 1;
    } else {
        t.TurnCountdown = static_cast<int16_t>(e.Seconds);
        // A limit of 2 seconds or less, zero included, becomes 8, while 3 stays 3. Auto-play skips
        // this and keeps its 1.
        if (t.TurnCountdown <= 2) t.TurnCountdown = 8;
    }
    ShowCountdown();
    loop_.TurnCountdownOn = true;
    loop_.TurnStepCount = 0;
    f.form.Touch();
}

void HandPlay::MeldNotice(const wire::ev::MeldNotice& e) {
    const int kind = e.Kind;
    const auto& [t0, t1, t2] = e.Tiles;
    if (settings_.SpectatorMode) return spectator_.WatchClaim(kind, e.Claimer, t0, t1, t2);
    {
        // Kinds 4 and 8 lay down two tiles from the hand beside the discard, and kind 16 lays down
        // three. Kind 64 adds a single tile.
        if (kind == 4 || kind == 8) CountSeen(t0, 1), CountSeen(t1, 1);
        if (kind == 16) CountSeen(t2, 3);
        if (kind == 64) CountSeen(t2, 1);
        // The discard a pung or kong takes was counted face up when it was thrown.
        if (kind == 4 || kind == 8) CountFaceUp(t0, 1), CountFaceUp(t1, 1);
        if (kind == 16) CountFaceUp(t2, 3);
        // No discard is part of this kind, so all four tiles are new to the face-up count.
        // SeenCount is left alone for it.
        if (kind == 32) CountFaceUp(t2, 4);
        if (kind == 64) CountFaceUp(t2, 1);
        // Stored before the claim is shown, and read again below to choose the win voice.
        if (kind == 128) hand_.WinDetail = e.WinFlags;
    }
    claims_.ShowClaim(kind, e.Claimer, t0, t1, t2);
    // The claimer says it; the user's own claims spoke when the button was pressed.
    const int p = PositionOfMask(table_.Seats[0].SeatMask, e.Claimer);
    // A win is voiced for every position, the user's included; other claims are voiced only for
    // the other three.
    if (kind == 128) {
        audio_.PlayWinVoice(p, hand_.WinDetail);
    } else if (p != 0) {
        const bool golden = kind == 32 && std::find(table_.Wildcards.begin(), table_.Wildcards.end(),
                                                    t2) != table_.Wildcards.end();
        const char* clip = kind == 4 ? "01.wav" : kind == 8 ? "02.wav" : golden ? "38.wav" : "03.wav";
        // The choice above falls back to 03.wav for any other kind, so this test keeps unlisted
        // kinds silent.
        if (kind == 4 || kind == 8 || kind == 16 || kind == 32 || kind == 64) audio_.PlayVoice(p, clip);
    }
}

// Phases 1 and 5 ask the user and do nothing for other seats. Phases 7 and 0 report an answer from
// any seat, and only a yes changes the pull state.
void HandPlay::BankerPull(const wire::ev::BankerPull& e) {
    MainFormView& f = main_;
    const int p = PositionOfMask(table_.Seats[0].SeatMask, e.Seat);
    const int phase = e.Phase;
    const auto& pics = pictures_.PullPictureIds;
    const auto bubble = [&](int picture) {
        if (p == 0) return;
        // The other positions, 1 to 3, use bubbles 3 to 5; the user has none.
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
        // The first two offers of a hand each have their own picture. A later one still starts the
        // ticks but brings up no buttons.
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
        loop_.BubbleOn[At(p)] = true;
        loop_.BubbleTicks[At(p)] = 40;
        if (e.Yes) {
            hand_.PullState[At(p)] = 3;
            // HandOpening::HandStart reads this to let the seat keep its pull state if it is the
            // banker.
            hand_.SatPosition = static_cast<int16_t>(p);
            if (p != 0) audio_.PlayVoice(p, "36.wav");
            bubble(p + 2);
        }
    } else if (phase == 0) {
        loop_.BubbleOn[At(p)] = true;
        loop_.BubbleTicks[At(p)] = 40;
        if (e.Yes) {
            // The first yes gives 1 and a second gives 2; from 2 or 3 it goes back to 1.
            const int next = hand_.PullState[At(p)] == 1 ? 2 : 1;
            if (p != 0) audio_.PlayVoice(p, next == 2 ? "35.wav" : "34.wav");
            // Pictures come in threes, one per position: 0 to 2 for the first pull, 3 to 5 for
            // sitting in phase 7, and 6 to 8 for the second pull. Position 2 pulling again shows
            // 7.
            bubble(next == 2 ? p + 5 : p - 1);
            hand_.PullState[At(p)] = static_cast<int16_t>(next);
            ++hand_.PullCount;
        }
    }
    f.form.Touch();
}

}  // namespace tg
