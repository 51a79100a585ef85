#pragma once
// What the lobby's command line says, set once at start-up, plus the login packet built from it
// and the scale of the table on this screen.

#include <cstdint>
#include <string>

#include "wire/packet.h"

namespace tg {

struct StartupSettings {
    std::string UserName;
    std::string LoginKey;
    std::string ServerHost;
    uint16_t ServerPort = 0;
    std::string LocationText;
    int16_t ProxyMode = 0;  // 0 direct, 5 SOCKS5
    std::string ProxyHost;
    uint16_t ProxyPort = 0;
    std::string ProxyUser;
    std::string ProxyPassword;
    uint8_t ProxyUserLength = 0;
    uint8_t ProxyPasswordLength = 0;
    bool CustomCaptionOn = false;
    std::string LobbyTitle;
    std::string WindowCaption;
    int16_t PropsSwitch = 0;
    int16_t PropsParameter = 0;
    bool SpectatorMode = false;

    // Set while a login (or rejoin) is on its way and not yet answered.
    bool LoginInFlight = false;

    float ScaleX = 1.0f;
    float ScaleY = 1.0f;
    // The window is not full-screen in some direction, so its frame is painted.
    bool FramePainted = false;

    wire::PacketBytes LoginPacket{};
};

inline constexpr const char* kDefaultLobbyTitle = "可喜棋苑";
inline constexpr const char* kDefaultWindowCaption = "jjbxj";

}  // namespace tg
