/*
 * Shows eight bytes of target memory around SP and marks those that changed since the window last
 * showed them. Opening, following SP and scrolling all end in show, which reads the bytes,
 * compares them by address with the previous picture and then keeps the new one. Addresses are
 * 16-bit throughout and wrap round the 64K.
 */
#include "debug/stack_window.h"

#include <string>

#include "base/numfmt.h"

namespace kavri {

namespace {
constexpr std::uint16_t kAboveSp = 4;  // rows shown above the SP row
}  // namespace

StackWindow::StackWindow(Screen& screen, MemoryAccessLink& link, const RegisterBlock& block)
    : screen_(screen), link_(link), block_(block) {}

void StackWindow::open() {
  const Colours& c = screen_.colours();
  screen_.drawStandingWindow(kWindow, kTitle, c.stackFrame, c.stackText);
  open_ = true;
  showAroundSp();
}

void StackWindow::showAroundSp() {
  // With SP = 0002h the first row is FFFEh, and SP stands in the fifth row.
  show(static_cast<std::uint16_t>(block_.sp() - kAboveSp));
}

void StackWindow::scroll(int delta) {
  show(static_cast<std::uint16_t>(first_ + delta));
}

void StackWindow::show(std::uint16_t first) {
  const std::uint16_t before = first_;
  first_ = first;
  if (!open_) return;
  const Colours& c = screen_.colours();
  screen_.drawInside(kWindow, c.stackText, [&] {
    const auto bytes = link_.dataBuffer().first(kRows);
    const std::size_t arrived = link_.readMemoryBlock(first, bytes);
    // The new picture is built apart because later rows still compare with the old one: after
    // scroll(-1), row 1 needs shown_[0], which row 0 would already have overwritten.
    std::array<std::uint8_t, kRows> now{};
    std::bitset<kRows> nowArrived;
    for (int i = 0; i < kRows; ++i) {
      const auto address = static_cast<std::uint16_t>(first + i);
      const auto at = static_cast<std::size_t>(i);
      const bool here = at < arrived;
      if (here) now[at] = bytes[at];
      nowArrived[at] = here;
      // The same address in the rows shown before, when its byte arrived then.
      const auto was = static_cast<std::uint16_t>(address - before);
      const bool changed = here && was < kRows && shownArrived_[was] && shown_[was] != bytes[at];
      const bool atSp = address == block_.sp();
      const std::uint8_t rowAttr = atSp ? c.stackPointerLine : c.stackText;
      const std::uint8_t valueAttr = !changed ? rowAttr
                                     : atSp   ? c.stackPointerChanged
                                              : c.stackChanged;
      screen_.writeText(1, i + 1, hexText(address, 4) + ":", rowAttr);
      screen_.writeText(6, i + 1, here ? hexText(bytes[at], 2) : std::string("--"), valueAttr);
    }
    shown_ = now;
    shownArrived_ = nowArrived;
  });
}

}  // namespace kavri
