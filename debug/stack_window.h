#pragma once
#include <array>
#include <bitset>
#include <cstdint>

#include "link/mem_link.h"
#include "link/register_block.h"
#include "ui/screen.h"

namespace kavri {

// The stack window: eight bytes of target memory from a first address, one per row as
// "AAAA:BB", the row of the register block's SP in the stack pointer line colour.
class StackWindow {
 public:
  static constexpr WindowRect kWindow{71, 15, 80, 24};
  static constexpr int kRows = 8;
  static constexpr const char* kTitle = " Stack ";

  StackWindow(Screen& screen, MemoryAccessLink& link, const RegisterBlock& block);
  StackWindow(const StackWindow&) = delete;
  StackWindow& operator=(const StackWindow&) = delete;

  // The frame drawn and the rows from SP - 4; the window stays until the end of the program.
  void open();
  // The eight bytes from `first` read with one block read and written; nothing before open().
  // A byte that did not arrive (the link has said why) shows as "--", never as a stale value. A
  // byte that differs from what the window showed at its address the time before shows in the
  // changed colour.
  void show(std::uint16_t first);
  // show(SP - 4): where the window stands after every stop and every key of Ed Registers.
  void showAroundSp();
  // The rows shown again from `delta` bytes after the first address shown (wrapping round the
  // 64K); Vis Stack's Up and Down.
  void scroll(int delta);

 private:
  Screen& screen_;
  MemoryAccessLink& link_;
  const RegisterBlock& block_;
  std::uint16_t first_ = 0;
  bool open_ = false;
  // The bytes the window showed last, from first_; those that arrived.
  std::array<std::uint8_t, kRows> shown_{};
  std::bitset<kRows> shownArrived_;
};

}  // namespace kavri
