#pragma once
// The user profiles shown at each screen position, and the seating state of the table.

#include <array>
#include <cstdint>
#include <string>

namespace tg {

struct PlayerInfo {
    std::string Nickname;
    int16_t Sex = 0;
    int16_t HeadPicture = 0;
    std::string LocationText;
    int32_t Points = 0;
    int32_t Coins = 0;
    std::string LevelTitle;
    int32_t UserNumber = 0;
    int32_t Wins = 0, Losses = 0, Draws = 0, Escapes = 0;
    int16_t VoiceNumber = 0;
};

struct SeatingState {
    std::array<PlayerInfo, 4> Players{};
    bool TableGone = false;
    int16_t HandBegun = 0;
    bool PropsReinitDue = false;
    bool RoundComplete = false;
    // Seat shuffle between hands.
    bool ShufflePending = false;
    bool ShuffleRequested = false;
    bool ShuffleRunning = false;
    int16_t ShuffleTextCounter = 0;
    std::array<std::string, 4> ShuffleTexts{};
    std::string AdUrl;
    std::string ShuffleAdUrl;
};

}  // namespace tg
