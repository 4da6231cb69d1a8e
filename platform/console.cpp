/*
 * Keeps a text window inside video memory and draws in it. Callers pass 1-based positions, which
 * are turned into 0-based screen cells on entry. Writing, clearing and scrolling stay within the
 * inclusive corners, so cells outside the window are left as they were.
 */
#include "platform/console.h"

namespace kavri {

void Console::setWindow(int left, int top, int right, int bottom) {
  if (left > right || top > bottom || left < 1 || top < 1 || right > VideoMemory::kCols ||
      bottom > VideoMemory::kRows) {
    return;
  }
  min_ = {static_cast<std::uint8_t>(left - 1), static_cast<std::uint8_t>(top - 1)};
  max_ = {static_cast<std::uint8_t>(right - 1), static_cast<std::uint8_t>(bottom - 1)};
  cursor_.col = min_.col;
  cursor_.row = min_.row;
}

void Console::clearWindow() {
  for (int r = min_.row; r <= max_.row; ++r) {
    for (int c = min_.col; c <= max_.col; ++c) video_.at(c, r) = {' ', textAttr_};
  }
  cursor_.col = min_.col;
  cursor_.row = min_.row;
}

void Console::gotoXY(int col, int row) {
  if (col < 1 || row < 1 || col > windowWidth() || row > windowHeight()) return;
  cursor_.col = min_.col + col - 1;
  cursor_.row = min_.row + row - 1;
}

void Console::newLine() {
  if (cursor_.row < max_.row) {
    ++cursor_.row;
    return;
  }
  // Copying from the top down reads each row before it is overwritten. The column is not touched,
  // so a bare LF keeps it.
  for (int r = min_.row; r < max_.row; ++r) {
    for (int c = min_.col; c <= max_.col; ++c) video_.at(c, r) = video_.at(c, r + 1);
  }
  for (int c = min_.col; c <= max_.col; ++c) video_.at(c, max_.row) = {' ', textAttr_};
}

void Console::write(std::string_view text) {
  // A cursor left outside the window (hidden below the screen) starts at the window's corner.
  if (cursor_.col < min_.col || cursor_.col > max_.col || cursor_.row < min_.row ||
      cursor_.row > max_.row) {
    cursor_.col = min_.col;
    cursor_.row = min_.row;
  }
  for (char ch : text) {
    if (ch == '\r') {
      cursor_.col = min_.col;
    } else if (ch == '\n') {
      newLine();
    } else {
      video_.at(cursor_.col, cursor_.row) = {static_cast<std::uint8_t>(ch), textAttr_};
      // The wrap follows at once when the last column is filled: in an 80-column window the 80th
      // character already moves the cursor down, or scrolls on the bottom row.
      if (++cursor_.col > max_.col) {
        cursor_.col = min_.col;
        newLine();
      }
    }
  }
}

}  // namespace kavri
