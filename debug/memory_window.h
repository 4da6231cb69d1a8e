#pragma once
#include "debug/cell_window.h"

namespace kavri {

// The memory window: 40 bytes of target memory from the start address, in hex and as
// characters, read with one block read at every refresh; Ed Memory writes a changed byte at once.
class MemoryWindow final : public CellWindow {
 public:
  static constexpr WindowRect kWindow{1, 18, 41, 24};
  // First column of the characters: byte c of a row shows at kCharColumn + c - 1.
  static constexpr int kCharColumn = 31;

  MemoryWindow(Screen& screen, Keyboard& keyboard, Menus& menus, FormHost& host,
               MemoryAccessLink& link, const StatusLine* status);

  // The character a byte shows as: its own glyph, but 07h and 0Ah (which a terminal would
  // act on) as blanks.
  static std::uint8_t glyph(std::uint8_t b) { return b == 0x07 || b == 0x0A ? ' ' : b; }

 private:
  bool read() override;
  void drawValueExtra(int index) override;
  void store(int index, std::uint8_t typed, bool changed) override;
};

}  // namespace kavri
