#pragma once
#include <string_view>

namespace kavri {

// The windows the assembler, the object writer and the disassembler open while they work. The
// screen side maps each kind to its colour roles.
enum class AsmWindowKind {
  compiling,    // title: dialog title colour; frame: dialog body; text attribute 70h
  writingFile,  // title: dialog title colour; frame and text: dialog body
  decompiling,  // title and frame: dialog title colour; text: dialog body
  transfer,     // title and frame: transfer frame colour; text: transfer text
};

struct AsmWindow {
  AsmWindowKind kind;
  int left, top, right, bottom;  // screen columns and rows, frame included
  std::string_view title;
};

// The screen as the assembler units see it: one window at a time, texts at window-relative
// columns and rows.
class ProgressUi {
 public:
  virtual ~ProgressUi() = default;
  virtual void openWindow(const AsmWindow& window) = 0;
  virtual void clearWindow() = 0;
  virtual void writeAt(int column, int row, std::string_view text) = 0;
  virtual void closeWindow() = 0;
  // False when nothing written is shown: the line counters need not be formatted then.
  virtual bool showsText() const { return true; }
};

// What Compile needs besides its window: key polling and the error box.
class CompileUi : public ProgressUi {
 public:
  // Empties the last key.
  virtual void clearKey() = 0;
  // True when a key is waiting; the key becomes the last key.
  virtual bool pollKey() = 0;
  // Shows the message in the error box (without retry) until it is dismissed; F1 there shows the
  // page of `helpTopic`, or of the message itself when it is empty.
  virtual void errorBox(std::string_view message, std::string_view helpTopic) = 0;
};

// Shows nothing and never has a key: the command-line front end.
class NullCompileUi : public CompileUi {
 public:
  void openWindow(const AsmWindow&) override {}
  void clearWindow() override {}
  void writeAt(int, int, std::string_view) override {}
  void closeWindow() override {}
  bool showsText() const override { return false; }
  void clearKey() override {}
  bool pollKey() override { return false; }
  void errorBox(std::string_view, std::string_view) override {}
};

}  // namespace kavri
