#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "asm/asm_ui.h"

namespace kavri::testing {

// What the assembler units ask of the screen, kept as lines of text for tests to compare; a key
// is waiting at the given poll only (counting from 1; 0 = never).
class RecordingUi : public CompileUi {
 public:
  explicit RecordingUi(int keyAtPoll = 0) : keyAtPoll_(keyAtPoll) {}
  void openWindow(const AsmWindow& w) override {
    calls.push_back("open " + std::to_string(w.left) + "," + std::to_string(w.top) + "," +
                    std::to_string(w.right) + "," + std::to_string(w.bottom) + " " +
                    std::string(w.title));
    ++openWindows;
  }
  void clearWindow() override { calls.emplace_back("clear"); }
  void writeAt(int column, int row, std::string_view text) override {
    calls.push_back("at " + std::to_string(column) + "," + std::to_string(row) + " " +
                    std::string(text));
  }
  void closeWindow() override {
    calls.emplace_back("close");
    --openWindows;
  }
  void clearKey() override { lastKey = false; }
  bool pollKey() override {
    bool key = ++polls == keyAtPoll_;
    if (key) lastKey = true;
    return key;
  }
  void errorBox(std::string_view message, std::string_view) override {
    errors.emplace_back(message);
  }

  std::vector<std::string> calls;
  std::vector<std::string> errors;
  int openWindows = 0;
  int polls = 0;
  bool lastKey = false;

 private:
  int keyAtPoll_;
};

}  // namespace kavri::testing
