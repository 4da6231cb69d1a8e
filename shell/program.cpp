/*
 * Turns the current line's hexadecimal address text into a number.
 */
#include "shell/program.h"

#include "base/numfmt.h"

namespace kavri {

std::uint16_t Program::currentLineAddress() const {
  return parseHex(lines.line(lines.currentLine()).address());
}

}  // namespace kavri
