/*
 * Supplies the memory side of a CellWindow: a block read fills the cells, and single bytes are
 * read or written when one is edited. Each transfer also updates the cells' arrived marks, and
 * drawing goes by those marks, so a byte left in the buffer by a failed transfer is not shown as
 * target memory.
 */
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
                                 &Colours::memorySelected,
                                 &Colours::memoryChanged};
}  // namespace

MemoryWindow::MemoryWindow(Screen& screen, Keyboard& keyboard, Menus& menus, FormHost& host,
                           MemoryAccessLink& link, const StatusLine* status)
    : CellWindow(kLook, screen, keyboard, menus, host, link, status) {}

// One block read of the 40 bytes. A read that fails or stops short has shown the link's error
// box; the bytes that did not arrive show "--".
bool MemoryWindow::read() {
  const std::size_t got = link().readMemoryBlock(start(), cells());
  for (int i = 0; i < kCellCount; ++i) setArrived(i, static_cast<std::size_t>(i) < got);
  return true;
}

// `index` counts from 0 across the rows, so the remainder gives the column and the quotient the
// row. A byte that did not arrive is drawn as a blank.
void MemoryWindow::drawValueExtra(int index) {
  const std::uint8_t b = arrived(index) ? cells()[static_cast<std::size_t>(index)] : ' ';
  screen().fillRun(kCharColumn + index % kCellsPerRow, index / kCellsPerRow + 1, 1, glyph(b),
                   textAttr());
}

// An unchanged byte is read again, so the cell takes what the target holds now. failed() is asked
// last because it must tell of the transfer just made.
void MemoryWindow::store(int index, std::uint8_t typed, bool changed) {
  if (changed)
    link().writeMemoryByte(at(index), typed);
  else
    cells()[static_cast<std::size_t>(index)] = link().readMemoryByte(at(index));
  setArrived(index, !link().failed());
}

}  // namespace kavri
