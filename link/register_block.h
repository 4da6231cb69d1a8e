/*
 * Keeps the registers as the raw bytes that cross the link, so a transfer copies the array whole
 * with no packing step. The 16-bit accessors share two helpers that join or split a byte pair at a
 * fixed offset. SP is stored as given; the run-control link applies the difference of two between
 * the user's SP and the target's.
 */
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

namespace kavri {

// The 26-byte image of the Z80 registers exchanged with the monitor. 16-bit registers are
// little-endian; for AF the low byte is F.
struct RegisterBlock {
  static constexpr std::size_t kSize = 26;
  static constexpr std::size_t kPc = 0, kSp = 2, kAfAlt = 4, kBcAlt = 6, kDeAlt = 8, kHlAlt = 10,
                               kDe = 12, kHl = 14, kIx = 16, kIy = 18, kI = 20, kR = 21, kAf = 22,
                               kBc = 24;

  std::array<std::uint8_t, kSize> bytes{};

  // Qualified because this member hides the free function. Nothing checks off, which must not
  // exceed 24.
  std::uint16_t word(std::size_t off) const { return kavri::word(bytes[off], bytes[off + 1]); }
  // For example, setWord(kPc, 0x1234) stores 34h at 0 and 12h at 1.
  void setWord(std::size_t off, std::uint16_t v) {
    bytes[off] = lo(v);
    bytes[off + 1] = hi(v);
  }

  std::uint16_t pc() const { return word(kPc); }
  std::uint16_t sp() const { return word(kSp); }
  std::uint16_t afAlt() const { return word(kAfAlt); }
  std::uint16_t bcAlt() const { return word(kBcAlt); }
  std::uint16_t deAlt() const { return word(kDeAlt); }
  std::uint16_t hlAlt() const { return word(kHlAlt); }
  std::uint16_t de() const { return word(kDe); }
  std::uint16_t hl() const { return word(kHl); }
  std::uint16_t ix() const { return word(kIx); }
  std::uint16_t iy() const { return word(kIy); }
  std::uint8_t i() const { return bytes[kI]; }
  std::uint8_t r() const { return bytes[kR]; }
  std::uint16_t af() const { return word(kAf); }
  std::uint16_t bc() const { return word(kBc); }
  // High half of AF, at offset 23.
  std::uint8_t a() const { return bytes[kAf + 1]; }
  std::uint8_t f() const { return bytes[kAf]; }

  void setPc(std::uint16_t v) { setWord(kPc, v); }
  void setSp(std::uint16_t v) { setWord(kSp, v); }
  void setAfAlt(std::uint16_t v) { setWord(kAfAlt, v); }
  void setBcAlt(std::uint16_t v) { setWord(kBcAlt, v); }
  void setDeAlt(std::uint16_t v) { setWord(kDeAlt, v); }
  void setHlAlt(std::uint16_t v) { setWord(kHlAlt, v); }
  void setDe(std::uint16_t v) { setWord(kDe, v); }
  void setHl(std::uint16_t v) { setWord(kHl, v); }
  void setIx(std::uint16_t v) { setWord(kIx, v); }
  void setIy(std::uint16_t v) { setWord(kIy, v); }
  void setI(std::uint8_t v) { bytes[kI] = v; }
  void setR(std::uint8_t v) { bytes[kR] = v; }
  void setAf(std::uint16_t v) { setWord(kAf, v); }
  void setBc(std::uint16_t v) { setWord(kBc, v); }

  // Compares all 26 bytes, so a differing R alone makes blocks unequal.
  bool operator==(const RegisterBlock&) const = default;
};

}  // namespace kavri
