#pragma once
#include <cstdint>

namespace kavri {

// The two bytes of a 16-bit value, as the target's little-endian frames and memory hold it.
constexpr std::uint8_t lo(std::uint16_t v) {
  return static_cast<std::uint8_t>(v & 0xFF);
}
constexpr std::uint8_t hi(std::uint16_t v) {
  return static_cast<std::uint8_t>(v >> 8);
}
// The 16-bit value of a low and a high byte.
constexpr std::uint16_t word(std::uint8_t low, std::uint8_t high) {
  return static_cast<std::uint16_t>(low | (high << 8));
}

}  // namespace kavri
