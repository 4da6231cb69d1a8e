#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "source/line_table.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace kavri {

// What the editor needs from the program around it: single-line assembly, the object transfer
// flag, the help viewer, the debugger's program counter and breakpoints for the line colours,
// and the block files behind Ctrl-K W and Ctrl-K R. The shell implements it; tests use fakes.
class EditorHost {
 public:
  virtual ~EditorHost() = default;
  // Assembles line n alone (its address, code and label); true when it reported an error.
  virtual bool assembleLine(int n) = 0;
  // A line assembled without an error: the target's object code is out of date.
  virtual void objectChanged() = 0;
  virtual void showHelp(std::string_view topic) = 0;
  // The program counter while the execution line is known, nothing otherwise.
  virtual std::optional<std::uint16_t> programCounter() const = 0;
  virtual std::span<const std::uint16_t> breakpoints() const = 0;
  // Writes lines first..last to a file the user names (Ctrl-K W).
  virtual void writeBlock(int first, int last) = 0;
  // Inserts the lines of a file the user names before line `at` (Ctrl-K R); the number of lines
  // inserted, or nothing when no file was read in (cancelled, or not possible).
  virtual std::optional<int> readBlock(int at) = 0;
};

// The source editor: the page of source lines with their address, code, label, instruction and
// comment columns, framed and titled with the source file name, and the editing step the main
// loop runs once per turn.
class EditorView {
 public:
  static constexpr int kPageHeight = 14;        // rows of the normal window
  static constexpr int kZoomedPageHeight = 21;  // rows of the zoomed window
  enum Field { kLabel = 1, kInstruction = 2, kExtension = 3 };

  EditorView(Screen& screen, Keyboard& keyboard, Menus& menus, LineTable& lines)
      : screen_(screen), keyboard_(keyboard), menus_(menus), lines_(lines) {}

  void setHost(EditorHost* host) { host_ = host; }

  // One field edit of the current line, then one key action: the editing keys are consumed or
  // acted on, every other key stays in the last key for the menus.
  void step();

  // Status line, frame with title, cleared inner area and the lines.
  void redrawEditorWindow();
  // Draws every row of the page.
  void redrawLines();
  // Makes line n current and shows it, on the page as shown when it is on it, otherwise on the
  // first row of a new page.
  void goToLine(int n);
  // The current line moved on from line `from` (lines were written from there on): the page row
  // of the current line moves down as far, to the last row at most, so that the lines written
  // stay in view from where the first one was.
  void followCurrentLine(int from);
  // Toggles between the normal window and the whole screen.
  void zoom();
  // The frame of the normal window, double while the editor has the keyboard.
  void drawFrame(FrameSet set);
  // The page as it is now, for a command that changed the program and then shows a box over
  // it: the frame as last drawn (with the title as it is now) and every row.
  void showProgram();
  // Makes the inner area of the current mode the current window.
  void enterTextArea();
  std::uint8_t lineColour(int line) const;
  // The text of one page row for line `n` (or only its number below the last line).
  std::string rowText(int n, int width) const;

  bool zoomed() const { return zoomed_; }
  int pageHeight() const { return zoomed_ ? kZoomedPageHeight : kPageHeight; }
  int windowRow() const { return windowRow_; }
  int currentField() const { return field_; }

  // The frame's title (the source file name). One too long for the frame is shown with its start
  // cut behind "...", so the file name stays in view.
  const std::string& title() const { return title_; }
  void setTitle(std::string_view title) { title_ = title; }
  // The status line drawn with the window.
  void setStatusLine(const StatusLine* line) { statusLine_ = line; }

 private:
  void editField();
  // Says why the key `k` that the field left was not taken (the field is full, or code page 437
  // lacks the character typed).
  void refuseCharacter(KeyCode k);
  void actOnKeyCode(KeyCode k);
  void actOnCharacter(std::uint8_t c);
  void blockCommand();
  void newLineAtEnd();
  void insertLine();
  void deleteLine();
  void copyBlock();
  void moveBlock();
  void readBlock();
  void goToLabel();
  void moveDown();
  void moveUp();

  Screen& screen_;
  Keyboard& keyboard_;
  Menus& menus_;
  LineTable& lines_;
  EditorHost* host_ = nullptr;
  bool zoomed_ = false;
  std::string title_ = "NONAME.MSA";
  FrameSet frameSet_ = FrameSet::kDouble;  // as the frame was last drawn
  const StatusLine* statusLine_ = nullptr;
  int windowRow_ = 1;  // the page row (1 to the page height) that shows the current line
  // The line on the page's first row when it was last drawn. Run control changes the current
  // line behind the editor's back (the execution line, the line Auto-Decompile writes), so go to
  // line places its line by the page as shown, not by the current line's row.
  int firstShown_ = 1;
  int field_ = kLabel;
  int fieldColumn_ = 1;  // the cursor's place in the field, kept between steps
};

}  // namespace kavri
