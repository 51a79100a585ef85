#pragma once
// The props plug-in's side of the table: whether it runs, its result store, the chest layout
// it delivered, the chest round and prize count, the timed label and the request buffer.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tg {

class PropsComponent;

struct PropsState {
    // -1 switched off for the rest of the run; 0 not started or closed; 1 running without chest
    // round; 2 running with chest round.
    int16_t State = 0;
    // The requests are served on every tick while this is set.
    bool ServiceOn = false;
    bool NoticeSeen = false;
    // The start-of-hand reset has run for this hand; cleared by the table clear-up.
    bool HandPropsReset = false;
    // The component; owned by PropsBridge, kept after a close.
    PropsComponent* Object = nullptr;

    bool Loaded() const { return State > 0 && Object != nullptr; }

    // PropsPrizeInfo(k, p): k = 0 the name the prize count shows, k = 1 the prize items
    // separated by "|". (The result texts and bonuses are in HandState.)
    std::array<std::array<std::string, 4>, 2> PrizeInfo{};

    // The chest layout, in pixels of the table window.
    static constexpr int kChestSlots = 15;
    std::array<std::array<int32_t, 2>, kChestSlots> ChestPositions{};
    std::array<int32_t, 2> OpenCentre{};
    std::array<std::array<int32_t, 2>, 4> PrizeTargets{};
    std::array<int32_t, 2> CaptionCentre{};
    std::array<int16_t, 2> PrizeAnim{};  // interval in ms, number of steps
    std::array<int32_t, 2> ChestSize{};
    std::array<int32_t, 2> PrizeSize{};
    // Picture numbers of the runtime picture registry; 0 none.
    int ChestPicture = 0;
    int PrizePicture = 0;
    // ImgProp(1..n) exist (n = kChestSlots - 1).
    bool ChestSlotsCreated = false;

    // The chest round.
    bool ChestRoundOn = false;
    int16_t ChestTicks = 0;
    int16_t ChestCountdown = 0;
    bool ChestPicked = false;
    std::array<int16_t, 4> ChestPick{-1, -1, -1, -1};

    // The prize count.
    bool PrizeAnimOn = false;
    int16_t PrizeStep = 0;
    int16_t PrizeSteps = 0;
    std::array<std::string, 4> PrizeNames{};
    std::array<float, 4> StepAmount{};
    std::array<double, 4> ShownAmount{};
    int16_t NameWidth = 0;
    int16_t AmountWidth = 0;

    // The timed label on LbProp.
    bool LabelHideOn = false;
    int16_t LabelTicks = 0;
    int16_t LabelTickLimit = 0;

    // The request buffer, filled by "GetSendBuff".
    std::string RequestText;
    std::vector<uint8_t> RequestPacket;
    int16_t RequestType = -1;
    std::vector<int32_t> RequestRect;   // width, height, left, top
    std::vector<int32_t> RequestStyle;  // interval ms, intervals, font size, colour, alignment
};

}  // namespace tg
