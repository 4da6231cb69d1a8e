#pragma once
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "link/serial_port.h"
#include "ui/screen.h"

namespace kavri {

// What a target program has written to its console, as a terminal would show it: CR returns to
// the start of the line, LF starts the next line, BS goes back a column, TAB to the next
// multiple of 8, a line longer than kColumns goes on in the next; other control bytes show as
// '.'. The last kLines lines are kept; older ones are counted as dropped.
class ConsoleText {
 public:
  static constexpr std::size_t kColumns = 78;
  static constexpr std::size_t kLines = 500;

  void write(std::span<const std::uint8_t> bytes);
  const std::deque<std::string>& lines() const { return lines_; }
  std::uint64_t droppedLines() const { return dropped_; }

 private:
  void newLine();
  std::deque<std::string> lines_{std::string()};
  std::size_t column_ = 0;
  std::uint64_t dropped_ = 0;
};

// The "Console" window over the editor: the last lines the program wrote, taken from the host
// end of the board's console.
class ConsoleWindow {
 public:
  static constexpr WindowRect kWindow{1, 3, 80, 22};
  static constexpr std::string_view kTitle = " Console ";

  ConsoleWindow(Screen& screen, SerialPort& line) : screen_(screen), line_(line) {}

  // Takes what the program wrote since the last call; true when there was anything.
  bool takeOutput();
  void open();
  // The last lines, the cursor after the last character; a note on the frame when older lines
  // were dropped.
  void draw();
  void close();
  const ConsoleText& text() const { return text_; }

 private:
  Screen& screen_;
  SerialPort& line_;
  ConsoleText text_;
};

}  // namespace kavri
