#pragma once
// The demo component's two pictures, drawn in code and handed over as PNG files.

#include <cstdint>
#include <vector>

namespace props_demo {

// A small golden treasure chest, width x height pixels, transparent around it.
std::vector<uint8_t> ChestPng(int width, int height);
// A gold coin with a square hole, width x height pixels, transparent around it.
std::vector<uint8_t> CoinPng(int width, int height);

// A PNG file of RGBA pixels (row after row, 4 bytes each), stored without compression.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace props_demo
