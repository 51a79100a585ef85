#pragma once
// The tiles each seat holds and the table-wide state of the running hand. Indexed by screen
// position: 0 the user at the bottom, 1 left, 2 opposite, 3 right.

#include <array>
#include <cstdint>
#include <string>

namespace tg {

struct TileSlot {
    int16_t Kind = 0;  // 0 empty, 1 concealed, 2 chow, 3 pung, 4 discard kong, 5 concealed kong, 6 added kong
    int16_t Code = 0;
    int16_t Image = -1;  // MJ_Image index, -1 none
};

struct SeatHand {
    std::string Name;
    int32_t RoundValue = 0;
    uint8_t SeatMask = 0;
    int16_t IsBanker = 0;
    int16_t DiscardX = 0, DiscardY = 0;
    int16_t DiscardRowX = 0, DiscardRowY = 0;
    int16_t HandX = 0, HandY = 0;
    std::array<TileSlot, 18> Slots{};
    int16_t MeldEnd = 3;
    int16_t HandStart = 4;
    int16_t HandCount = 0;
    int16_t WildCount = 0;
    int16_t RedAsideCount = 0;
    int16_t AsideCount = 0;
    int16_t DiscardsLaid = 0;  // tiles lying in the seat's discard area
};

struct TableState {
    std::array<SeatHand, 4> Seats{};
    std::array<int16_t, 4> Wildcards{};
    int16_t IndicatorTile = 0;
    int16_t IndicatorWallPos = 0;
    int16_t WallFront = 0;
    int16_t WallBack = 0;
    int16_t DrawFromFront = -1;
    int16_t DealState = -1;
    int16_t SingleDrawCount = 0;
    int16_t LastDiscard = 0;
    int16_t LastDiscardImage = -1;
    int16_t LastDiscardPos = 0;
    int16_t WinnerPos = -1;
    int16_t MustDiscard = 0;
    std::array<int16_t, 5> OptionState{};
    int16_t OfferBits = 0;
    int16_t ClaimSent = 0;
    int16_t ActionLock = 1;
    std::array<int16_t, 6> ChowChoices{};
    std::array<int16_t, 10> KongChoices{};
    int16_t TurnCountdown = 0;
    int16_t TurnSeconds = 8;
    std::array<float, 4> TileWidth{};
    std::array<float, 4> TileHeight{};
    std::array<std::array<int16_t, 4>, 8> AsideImages{};  // (entry, position)

    // Discards filed at the right-hand seat, three columns of eight.
    std::array<int16_t, 24> RightDiscardImages{};
    int16_t RightDiscardCount = 0;
    // The newest discard belongs to a kong; the replacement receipt must not file it.
    int16_t DiscardClaimed = 0;
    int16_t NewestDiscardX = 0, NewestDiscardY = 0;
    // The other seats' concealed tiles as revealed at the end: row, column = position.
    std::array<std::array<int16_t, 4>, 18> RevealedTiles{};
    bool IndicatorPassed = false;
    int16_t KongCount = 0;
    int16_t WallCloseUpPos = 0;
};

}  // namespace tg
