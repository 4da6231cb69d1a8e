#pragma once
#include <cstdint>

namespace kavri {

class LineTable;

// The execution line: the source line where the last Step, Go slow or Go Fast stopped, and the
// flag that says whether it is valid. A run starts from it while the flag is set, from the
// editor's current line otherwise. Prog Reset clears the flag, and so does a stop outside the
// source unless Auto-Decompile writes the PC's instruction into the last line.
class ExecutionLine {
 public:
  bool known() const { return known_; }
  int line() const { return line_; }
  // Before a run: the line it starts from. The first run (flag clear) starts from the editor's
  // `currentLine` and sets the flag; later ones start from the execution line.
  int begin(int currentLine);
  // After a run: the line where it stopped. The flag is left as the run left it.
  void stopAt(int line) { line_ = line; }
  void forget() { known_ = false; }

 private:
  bool known_ = false;
  int line_ = 0;
};

// The source line of a program counter: the first line whose address text is the PC as four
// hex digits and whose code text is not empty, else the last line looked at (the line count).
// inSource tells whether that line's address text is the PC's.
struct PcLine {
  int line = 1;
  bool inSource = false;
};
PcLine findPcLine(const LineTable& lines, std::uint16_t pc);

}  // namespace kavri
