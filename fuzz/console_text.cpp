// What a target program writes to the built-in board's console, as the Console window keeps it.
//
// Input: the bytes the program wrote, in one write and again split in two at the first byte's
// value; both give the same text. Properties: no line is longer than the window's columns, no
// more lines are kept than the limit, and every line dropped is counted.
#include <string>

#include "debug/console_window.h"
#include "fuzz/support.h"

namespace kavri::fuzz {

void consoleText(Input in) {
  ConsoleText whole, split;
  whole.write(in);
  const std::size_t cut = in.empty() ? 0 : in[0] % (in.size() + 1);
  split.write(in.first(cut));
  split.write(in.subspan(cut));
  if (whole.lines() != split.lines() || whole.droppedLines() != split.droppedLines())
    fail("the text depends on how the bytes were split");
  if (whole.lines().size() > ConsoleText::kLines) fail("more lines kept than the limit");
  for (const std::string& line : whole.lines()) {
    if (line.size() > ConsoleText::kColumns) fail("a line of " + std::to_string(line.size()));
    for (const char c : line) {
      if (static_cast<unsigned char>(c) < 0x20) fail("a control character kept in a line");
    }
  }
}

}  // namespace kavri::fuzz
