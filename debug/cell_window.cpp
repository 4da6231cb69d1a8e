#include "debug/cell_window.h"

#include <optional>

#include "base/numfmt.h"

namespace kavri {

CellWindow::CellWindow(const Look& look, Screen& screen, Keyboard& keyboard, Menus& menus,
                       FormHost& host, MemoryAccessLink& link, const StatusLine* status)
    : look_(look),
      screen_(screen),
      keyboard_(keyboard),
      menus_(menus),
      host_(host),
      link_(link),
      status_(status) {}

void CellWindow::open() {
  screen_.drawStandingWindow(look_.window, look_.title, screen_.colours().*look_.frame, textAttr());
  open_ = true;
  refresh();
}

std::string CellWindow::valueText(int index) const {
  if (!arrived(index)) return "--";
  return hexText(cells()[static_cast<std::size_t>(index)], 2);
}

void CellWindow::drawRows() {
  for (int r = 0; r < kCellRows; ++r) {
    std::string row = hexText(rowStart(r), look_.startDigits) + ":";
    for (int c = 1; c <= kCellsPerRow; ++c) {
      if (c > 1) row += ' ';
      row += valueText(kCellsPerRow * r + c - 1);
    }
    screen_.writeText(1, r + 1, row, textAttr());
    for (int i = kCellsPerRow * r; i < kCellsPerRow * (r + 1); ++i) drawValueExtra(i);
  }
}

void CellWindow::refresh() {
  if (!open_) return;
  screen_.drawInside(look_.window, textAttr(), [this] {
    if (read()) drawRows();
  });
}

void CellWindow::drawCell(bool selected) {
  const Colours& c = screen_.colours();
  const std::uint8_t attr = selected ? c.*look_.selected : c.*look_.text;
  const int r = cursor_.row;
  const std::string text =
      cursor_.column == 0 ? hexText(rowStart(r), look_.startDigits) : valueText(cursorIndex());
  screen_.writeText(cellColumn(cursor_.column), r + 1, text, attr);
  if (cursor_.column > 0) drawValueExtra(cursorIndex());
}

// Enter on a row's start: the start typed for that row. Enter on a value: the value typed is
// written, or, when the text was left as it was, the value is read again.
void CellWindow::enterKey() {
  const int r = cursor_.row;
  const int column = cellColumn(cursor_.column);
  if (cursor_.column == 0) {
    const std::string typed = keyboard_.inputLine(
        column, r + 1, hexText(rowStart(r), look_.startDigits), look_.startDigits, true);
    if (const auto start = acceptTypedHex(menus_, typed)) {
      startAtRow(*start);
      refresh();
    }
  } else {
    const int index = cursorIndex();
    if (!editable(index)) return;
    std::uint8_t& value = cells()[static_cast<std::size_t>(index)];
    bool changed = false;
    const std::string typed =
        keyboard_.inputLine(column, r + 1, hexText(value, 2), 2, true, &changed);
    // Esc gives the old text back: nothing typed counts then. Text that is no hex number is
    // refused in a box and counts as nothing typed too, so the value is read again.
    changed = changed && keyboard_.lastKey() == key::kEnter;
    std::optional<std::uint16_t> typedValue;
    if (changed) typedValue = acceptTypedHex(menus_, typed);
    const auto v = static_cast<std::uint8_t>(typedValue.value_or(value));
    value = v;
    store(index, v, typedValue.has_value());
  }
}

// Alt-N: the row's start through the conversion dialog (the window follows), or the value,
// which changes in the buffer only.
void CellWindow::conversionKey() {
  if (cursor_.column == 0) {
    std::uint16_t v = rowStart(cursor_.row);
    host_.convert(v, look_.startDigits);
    startAtRow(v);
    refresh();
    menus_.drawStatusLine(status_);
  } else {
    std::uint8_t& value = cells()[static_cast<std::size_t>(cursorIndex())];
    std::uint16_t v = value;
    host_.convert(v, 2);
    value = static_cast<std::uint8_t>(v);
    setArrived(cursorIndex(), true);
  }
}

void CellWindow::edit() {
  const ScreenState state = screen_.saveState();
  const StatusLine* outerStatus = menus_.enterStatusLine(status_);
  const WindowRect& w = look_.window;
  const std::uint8_t frame = screen_.colours().memoryFrame;
  screen_.openPane(w.left, w.top, w.right, w.bottom, look_.title, frame, frame);
  screen_.showCursor(false);
  screen_.console().setTextAttr(textAttr());
  cursor_ = {};
  refresh();
  drawCell(true);
  keyboard_.clearKey();
  while (keyboard_.lastKey() != key::kEsc) {
    keyboard_.waitForKey();
    const KeyCode pressed = keyboard_.lastKey();
    std::optional<CursorMove> move;
    if (pressed == key::kUp) move = CursorMove::kUp;
    if (pressed == key::kDown) move = CursorMove::kDown;
    if (pressed == key::kLeft) move = CursorMove::kLeft;
    if (pressed == key::kRight) move = CursorMove::kRight;
    if (move) {
      drawCell(false);
      const CursorStep step = moveCursor(cursor_, *move);
      cursor_ = step.to;
      if (step.startDelta != 0) {
        setStart(static_cast<std::uint16_t>(start_ + step.startDelta));
        refresh();
      }
      drawCell(true);
    } else if (pressed == key::kEnter) {
      enterKey();
      drawCell(true);
      keyboard_.clearKey();
    } else if (pressed == key::kAltN) {
      conversionKey();
      drawCell(true);
    } else if (pressed == look_.readKey) {
      refresh();
      drawCell(true);
    }
    menus_.select(menus_.statusKeyCommand(*status_));
    if (host_.helpKeyCheck()) menus_.drawStatusLine(status_);
  }
  drawCell(false);
  screen_.closePane();
  menus_.leaveStatusLine(outerStatus);
  screen_.restoreState(state);
  menus_.clearSelection();
  keyboard_.clearKey();
  screen_.showCursor(false);
}

}  // namespace kavri
