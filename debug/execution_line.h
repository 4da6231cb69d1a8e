#pragma once

namespace kavri {

// The execution line: the source line of the target's program counter after the last Step, Go
// slow or Go Fast, and whether there is one. A run starts from it when it is known, from the
// editor's current line otherwise; Prog Reset forgets it.
class ExecutionLine {
 public:
  bool known() const { return known_; }
  int line() const { return line_; }
  // The line a run starts from when the editor's cursor is on `currentLine`.
  int startLine(int currentLine) const { return known_ ? line_ : currentLine; }
  // After a run: the line the new program counter belongs to.
  void set(int line);
  void forget();

 private:
  bool known_ = false;
  int line_ = 0;
};

}  // namespace kavri
