#pragma once
// The peer of the board benchmarks: libz80ex on 64 KiB of RAM with no monitor, no ports and no
// pacing, the least any simulated board can cost.
#include <z80ex/z80ex.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace kavri::bench {

class BareCpu {
 public:
  BareCpu()
      : cpu_(z80ex_create(rd, this, wr, this, portRead, this, portWrite, this, intRead, this)) {}
  ~BareCpu() { z80ex_destroy(cpu_); }
  BareCpu(const BareCpu&) = delete;
  BareCpu& operator=(const BareCpu&) = delete;

  void load(std::uint16_t at, std::span<const std::uint8_t> code) {
    std::copy(code.begin(), code.end(), mem_.begin() + at);
  }
  Z80EX_CONTEXT* cpu() { return cpu_; }

 private:
  static Z80EX_BYTE rd(Z80EX_CONTEXT*, Z80EX_WORD a, int, void* u) {
    return static_cast<BareCpu*>(u)->mem_[a];
  }
  static void wr(Z80EX_CONTEXT*, Z80EX_WORD a, Z80EX_BYTE v, void* u) {
    static_cast<BareCpu*>(u)->mem_[a] = v;
  }
  static Z80EX_BYTE portRead(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
  static void portWrite(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
  static Z80EX_BYTE intRead(Z80EX_CONTEXT*, void*) { return 0xFF; }

  std::array<std::uint8_t, 0x10000> mem_{};
  Z80EX_CONTEXT* cpu_;
};

}  // namespace kavri::bench
