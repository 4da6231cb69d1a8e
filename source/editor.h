#pragma once
#include <string>

#include "source/line_table.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace kavri {

// The source editor's window: the page of source lines with their address, code, label,
// instruction and comment columns, framed and titled with the source file name.
class EditorView {
 public:
  static constexpr int kPageHeight = 14;

  EditorView(Screen& screen, Menus& menus, LineTable& lines)
      : screen_(screen), menus_(menus), lines_(lines) {}

  // Status line, frame with title, cleared inner area and the lines.
  void redrawEditorWindow();
  void redrawLines();
  // The frame of the normal window, double while the editor has the keyboard.
  void drawFrame(FrameSet set);
  // Makes the inner area the current window.
  void enterTextArea();
  std::uint8_t lineColour(int line) const;
  // The text of one page row for line `n` (or only its number below the last line).
  std::string rowText(int n, int width) const;

  // Zoomed: the editor takes the whole screen (Ctrl-F5); the main loop returns it to its normal
  // window before a command runs.
  bool zoomed() const { return zoomed_; }

  std::string title = "NONAME.MSA";  // at most 64 characters
  const StatusLine* statusLine = nullptr;
  int windowRow = 1;

 private:
  Screen& screen_;
  Menus& menus_;
  LineTable& lines_;
  bool zoomed_ = false;
};

}  // namespace kavri
