#include "debug/memory_window.h"

namespace kavri {

namespace {
constexpr CellWindow::Look kLook{MemoryWindow::kWindow,
                                 " Memory ",
                                 4,
                                 0xFFFF,
                                 key::kAltF4,
                                 &Colours::memoryFrame,
                                 &Colours::memoryText,
                                 &Colours::memorySelected};
}  // namespace

MemoryWindow::MemoryWindow(Screen& screen, Keyboard& keyboard, Menus& menus, FormHost& host,
                           MemoryAccessLink& link, const StatusLine* status)
    : CellWindow(kLook, screen, keyboard, menus, host, link, status) {}

// One block read of the 40 bytes. A read that fails or stops short has shown the link's error
// box; the rows then show what the buffer holds.
bool MemoryWindow::read() {
  link().readMemoryBlock(start(), cells());
  return true;
}

void MemoryWindow::drawValueExtra(int index) {
  const std::uint8_t b = cells()[static_cast<std::size_t>(index)];
  screen().fillRun(kCharColumn + index % kCellsPerRow, index / kCellsPerRow + 1, 1, glyph(b),
                   textAttr());
}

void MemoryWindow::store(int index, std::uint8_t typed, bool changed) {
  if (changed)
    link().writeMemoryByte(at(index), typed);
  else
    cells()[static_cast<std::size_t>(index)] = link().readMemoryByte(at(index));
}

}  // namespace kavri
