#pragma once
// The user profiles shown at each screen position, and the seating state of the table.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "wire/messages.h"

namespace tg {

struct PlayerInfo {
    std::string Nickname;
    std::string HeadCode;
    uint8_t Sex = 0;
    std::string Location;
    double Points = 0;
    double Credit = 0;
    double Coins = 0;
    double Gold = 0;
    std::string LevelTitle;
    double StatA = 0, StatB = 0, StatC = 0;
    uint32_t Logins = 0;
    uint32_t Disconnects = 0;
    uint32_t Wins = 0;
    uint32_t Losses = 0;
    std::string AccountId;
    std::string Badge;
    std::string VoiceSet;
    std::string VoiceNumber;
    uint8_t VoiceSex = 0;
    int16_t WatchOpen = 0;
    double UserKey = 0;
};

// Who is on the board for each position: name and head picture (as text).
struct BoardPlayer {
    std::string Nickname;
    std::string HeadIndex;
};

// A spectator's arriving profile, kept until all four are there.
struct SpectatorEntry {
    uint8_t Seat = 0;
    wire::msg::UserProfile Profile;
};

struct SeatingState {
    std::array<PlayerInfo, 4> Players{};
    std::array<BoardPlayer, 4> BoardPlayers{};
    int16_t PlayerCount = 0;
    bool NamesComplete = false;
    int16_t ArrivalCount = 0;
    bool RoundComplete = false;
    int16_t HandBegun = 0;
    bool TableGone = false;
    bool PropsReinitDue = false;
    std::array<bool, 4> MaleVoiceUsed{};
    std::array<bool, 4> FemaleVoiceUsed{};
    std::array<int32_t, 4> WealthBySeat{};
    int32_t WealthMultiplier = 0;
    std::array<std::optional<SpectatorEntry>, 4> SpectatorStore{};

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
