/*
 * Draws a grid of target bytes, marks those that differ from the last draw and runs the keyboard
 * loop that edits them. refresh is the main path: the derived class's read fills the buffer,
 * markChanges compares it with the values kept from the last draw, and drawRows puts it on the
 * screen. The kept values count from shownStart_, not start_, so the comparison still holds after
 * a scroll. open comes before the rest, since refresh and clearChanges do nothing until then.
 */
#include "debug/cell_window.h"

#include <optional>

#include "base/numfmt.h"

namespace kavri {

// The look is copied; the other objects are kept by reference or pointer and must outlive the
// window.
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
  // Set before refresh, which returns at once while the window is not open.
  open_ = true;
  refresh();
}

std::string CellWindow::valueText(int index) const {
  if (!arrived(index)) return "--";
  return hexText(cells()[static_cast<std::size_t>(index)], 2);
}

void CellWindow::drawRows() {
  const std::uint8_t changedAttr = screen_.colours().*look_.changed;
  for (int r = 0; r < kCellRows; ++r) {
    std::string row = hexText(rowStart(r), look_.startDigits) + ":";
    for (int c = 1; c <= kCellsPerRow; ++c) {
      if (c > 1) row += ' ';
      row += valueText(kCellsPerRow * r + c - 1);
    }
    screen_.writeText(1, r + 1, row, textAttr());
    // The row was written plain in one piece; changed values are now written over it in their own
    // colour. With a 4-digit start, the first value stands at column 6 and the next at 9, matching
    // the text built above.
    for (int i = kCellsPerRow * r; i < kCellsPerRow * (r + 1); ++i) {
      if (changed_.test(static_cast<std::size_t>(i)))
        screen_.writeText(cellColumn(i % kCellsPerRow + 1), r + 1, valueText(i), changedAttr);
      drawValueExtra(i);
    }
  }
}

std::optional<std::uint8_t> CellWindow::shownValue(int index) const {
  const std::uint8_t v = cells()[static_cast<std::size_t>(index)];
  // A derived class may show something other than the byte's digits; such a cell counts as showing
  // no value and is never compared.
  if (!arrived(index) || valueText(index) != hexText(v, 2)) return std::nullopt;
  return v;
}

// Two passes are needed, because after a scroll a cell is compared with another cell's old value.
// When the start goes from 1000h to 1008h, index 0 is compared with old index 8. When it goes
// back, index 8 needs old index 0, which a single pass would already have overwritten.
void CellWindow::markChanges(std::uint16_t before) {
  changed_.reset();
  for (int i = 0; i < kCellCount; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const std::optional<std::uint8_t> now = shownValue(i);
    // The same address or port among the values shown before.
    const auto was = static_cast<std::size_t>((at(i) - before) & look_.startMask);
    // An address below the old start wraps to a large number under the mask, so the one test
    // against kCellCount covers both ends. Cells new to the window are not marked.
    changed_[k] = now && was < kCellCount && shownValid_[was] && shown_[was] != *now;
  }
  for (int i = 0; i < kCellCount; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const std::optional<std::uint8_t> now = shownValue(i);
    shownValid_[k] = now.has_value();
    shown_[k] = now.value_or(0);
  }
  shownStart_ = start_;
}

void CellWindow::refresh() {
  if (!open_) return;
  screen_.drawInside(look_.window, textAttr(), [this] {
    // When nothing was read, the marks, the kept values and shownStart_ stay as they are and go on
    // describing what is on the screen.
    if (!read()) return;
    markChanges(shownStart_);
    drawRows();
  });
}

void CellWindow::clearChanges() {
  if (!open_ || changed_.none()) return;
  screen_.drawInside(look_.window, textAttr(), [this] {
    for (int i = 0; i < kCellCount; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (!changed_.test(k)) continue;
      // The digits come from shown_ and not from the buffer, so only the colour changes even if
      // the buffer has been filled again since the draw.
      screen_.writeText(cellColumn(i % kCellsPerRow + 1), i / kCellsPerRow + 1,
                        hexText(shown_[k], 2), textAttr());
    }
  });
  changed_.reset();
}

// A value drawn here after the user changed it is no change of the program's, and what it shows
// now is what the next refresh compares with.
void CellWindow::drawCell(bool selected) {
  const Colours& c = screen_.colours();
  const int r = cursor_.row;
  bool changed = false;
  if (cursor_.column > 0) {
    const auto k = static_cast<std::size_t>(cursorIndex());
    const std::optional<std::uint8_t> now = shownValue(cursorIndex());
    // The mark survives only while the cell shows the same value as at the last draw, so moving
    // the cursor over a changed value does not lose its colour.
    if (!shownValid_[k] || !now || shown_[k] != *now) changed_.reset(k);
    shownValid_[k] = now.has_value();
    shown_[k] = now.value_or(0);
    changed = changed_.test(k);
  }
  const std::uint8_t attr = selected  ? c.*look_.selected
                            : changed ? c.*look_.changed
                                      : c.*look_.text;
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
    // With symbols set, the field is wide enough for a name instead of just the digits of a start.
    const int width = symbols_ != nullptr ? kTypedNameMax : look_.startDigits;
    const std::string typed =
        keyboard_.inputLine(column, r + 1, hexText(rowStart(r), look_.startDigits), width,
                            symbols_ == nullptr);  // names keep their case
    if (const auto start = typedStart(typed)) {
      // The typed start belongs to the cursor's row: 1000h typed on row 2 makes the window start
      // at 0FF0h.
      startAtRow(*start);
      refresh();
    } else {
      drawRows();  // over what a typed name left on the row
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
    // Without an accepted number the buffer's own byte is passed on, and the false flag tells
    // store to read instead of write.
    const auto v = static_cast<std::uint8_t>(typedValue.value_or(value));
    value = v;
    store(index, v, typedValue.has_value());
  }
}

std::optional<std::uint16_t> CellWindow::typedStart(std::string_view typed) {
  const std::size_t from = typed.find_first_not_of(' ');
  // Hex wins over names: FACE is taken as a number even if a symbol is spelled that way. Blank
  // text and text led by a digit cannot be names, so they go the hex way too, with its own
  // refusal.
  if (symbols_ == nullptr || typedHex(typed) || from == std::string_view::npos ||
      (typed[from] >= '0' && typed[from] <= '9'))
    return acceptTypedHex(menus_, typed);
  const std::string_view name = typed.substr(from, typed.find_last_not_of(' ') - from + 1);
  if (const std::optional<std::uint16_t> address = symbols_->addressOf(name)) return address;
  menus_.errorBox(false,
                  "\"" + std::string(name) +
                      "\" is neither a hex number nor a known name: the value is unchanged",
                  kNotHexTopic);
  return std::nullopt;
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
    // The dialog works on 16 bits; only the low byte goes back to the buffer.
    value = static_cast<std::uint8_t>(v);
    // A value that showed "--" must now show its digits, though it did not come from the target.
    setArrived(cursorIndex(), true);
  }
}

// What is saved on entry is put back in reverse order at the end: pane, status line, then screen
// state. The window must be open and have a status line, since status_ is dereferenced in the
// loop.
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
  // A key left from before, Esc above all, would otherwise end the loop before it began.
  keyboard_.clearKey();
  while (keyboard_.lastKey() != key::kEsc) {
    keyboard_.waitForKey();
    // Copied because the handlers below read keys themselves and change lastKey.
    const KeyCode pressed = keyboard_.lastKey();
    std::optional<CursorMove> move;
    if (pressed == key::kUp) move = CursorMove::kUp;
    if (pressed == key::kDown) move = CursorMove::kDown;
    if (pressed == key::kLeft) move = CursorMove::kLeft;
    if (pressed == key::kRight) move = CursorMove::kRight;
    if (move) {
      // The old cell loses its highlight while cursor_ still points at it.
      drawCell(false);
      const CursorStep step = moveCursor(cursor_, *move);
      cursor_ = step.to;
      if (step.startDelta != 0) {
        // setStart masks the sum, so scrolling up from 0 gives FFF8h for addresses and F8h for
        // ports.
        setStart(static_cast<std::uint16_t>(start_ + step.startDelta));
        refresh();
      }
      drawCell(true);
    } else if (pressed == key::kEnter) {
      enterKey();
      drawCell(true);
      // Esc in the input line gives up that entry only; left in place, it would end the whole
      // edit.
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
  // The Esc that ended the loop must not reach the caller's own key handling.
  keyboard_.clearKey();
  screen_.showCursor(false);
}

}  // namespace kavri
