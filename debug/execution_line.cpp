/*
 * Picks the source line a run starts from and finds the line that belongs to a program counter by
 * comparing address texts.
 */
#include "debug/execution_line.h"

#include <string>

#include "base/numfmt.h"
#include "source/line_table.h"

namespace kavri {

int ExecutionLine::begin(int currentLine) {
  if (!known_) {
    known_ = true;
    line_ = currentLine;
  }
  return line_;
}

PcLine findPcLine(const LineTable& lines, std::uint16_t pc) {
  const std::string text = hexText(pc, 4);
  const int count = lines.lineCount();
  int i = 1;
  // The last line is never tested here: with 5 lines and no match in 1 to 4, i ends at 5 and only
  // its address decides inSource.
  for (; i < count; ++i) {
    const SourceLine& l = lines.line(i);
    if (l.address() == text && !l.code().empty()) break;
  }
  return {i, lines.hasLine(i) && lines.line(i).address() == text};
}

}  // namespace kavri
