/*
 * Turns the raw bytes a program sends to its console into lines of text and shows the last of them
 * in a window. takeOutput drains the port into ConsoleText, whose column carries over between
 * chunks, so a CR LF split across two reads still works. It draws nothing itself: its result says
 * whether there is something new for draw to show.
 */
#include "debug/console_window.h"

#include <array>

namespace kavri {

// The new line is added before the oldest is dropped, so the deque is never empty and write can
// take back() unchecked.
void ConsoleText::newLine() {
  lines_.emplace_back();
  column_ = 0;
  if (lines_.size() > kLines) {
    lines_.pop_front();
    ++dropped_;
  }
}

void ConsoleText::write(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) {
    std::string& line = lines_.back();
    switch (b) {
      case '\r':
        column_ = 0;
        continue;
      case '\n':
        newLine();
        continue;
      case '\b':
        if (column_ > 0) --column_;
        continue;
      case '\t':
        // From column 5 the cursor goes to 8; from 76 it would go to 80 and is held at 78.
        column_ = std::min(kColumns, (column_ / 8 + 1) * 8);
        if (line.size() < column_) line.resize(column_, ' ');
        continue;
      default:
        break;
    }
    // The wrap waits for the next character, so 78 characters followed by CR LF leave no blank
    // line. The byte goes through write again because `line` still refers to the full line.
    if (column_ >= kColumns) {
      newLine();
      write(std::span<const std::uint8_t>(&b, 1));
      continue;
    }
    const char ch = b >= 0x20 && b != 0x7F ? static_cast<char>(b) : '.';
    if (line.size() <= column_) line.resize(column_ + 1, ' ');
    line[column_++] = ch;
  }
}

bool ConsoleWindow::takeOutput() {
  std::array<std::uint8_t, 512> buf{};
  bool any = false;
  while (const std::size_t n = line_.receiveSome(buf)) {
    text_.write(std::span<const std::uint8_t>(buf.data(), n));
    any = true;
  }
  return any;
}

void ConsoleWindow::open() {
  const Colours& c = screen_.colours();
  const WindowRect& w = kWindow;
  screen_.openWindow(w.left, w.top, w.right, w.bottom, kTitle, c.dialogTitle, c.dialogBody);
  draw();
}

void ConsoleWindow::draw() {
  const Colours& c = screen_.colours();
  const WindowRect& w = kWindow;
  const int rows = w.bottom - w.top - 1;
  screen_.console().setTextAttr(c.dialogBody);
  screen_.console().clearWindow();
  const auto& lines = text_.lines();
  const std::size_t first = lines.size() > static_cast<std::size_t>(rows)
                                ? lines.size() - static_cast<std::size_t>(rows)
                                : 0;
  for (std::size_t i = first; i < lines.size(); ++i)
    screen_.writeText(1, static_cast<int>(i - first) + 1, lines[i], c.dialogBody);
  if (text_.droppedLines() > 0) {
    screen_.drawFrameNote(w, " " + std::to_string(text_.droppedLines()) + " older lines dropped ",
                          c.dialogBody, c.alertFrame);
  }
}

void ConsoleWindow::close() {
  screen_.closeWindow();
}

}  // namespace kavri
