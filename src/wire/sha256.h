#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tg::wire {

std::array<uint8_t, 32> Sha256(std::string_view data);
std::string Sha256Hex(std::string_view data);  // 64 lowercase hex digits

}  // namespace tg::wire
