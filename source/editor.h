#pragma once
#include <string>
#include <string_view>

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

  // The frame's title (the source file name; the frame shows at most 64 characters).
  const std::string& title() const { return title_; }
  void setTitle(std::string_view title) { title_ = title; }
  // The status line drawn with the window.
  void setStatusLine(const StatusLine* line) { statusLine_ = line; }

 private:
  Screen& screen_;
  Menus& menus_;
  LineTable& lines_;
  bool zoomed_ = false;
  std::string title_ = "NONAME.MSA";
  const StatusLine* statusLine_ = nullptr;
  int windowRow_ = 1;  // the page row (1 to kPageHeight) that shows the current line
};

}  // namespace kavri
