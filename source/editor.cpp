/*
 * Draws the editor window from the line table. A full redraw does the status line, the frame and
 * the cleared inside, then hands over to redrawLines, which asks rowText for each row's text and
 * lineColour for its colour. The table's current line and windowRow_ together decide which lines
 * the page shows. The drawing methods save the screen state first and restore it at the end,
 * because enterTextArea changes the current window and leaves it changed.
 */
#include "source/editor.h"

#include "base/numfmt.h"

namespace kavri {

namespace {
// Normal window: frame columns 1-58, rows 2-17; lines drawn in columns 2-57, rows 3-16.
constexpr int kLeft = 2, kTop = 3, kRight = 57, kBottom = 16;
constexpr std::size_t kTitleMax = 64;
// The columns of a page row (1-based): line number, address with ":" (or "*" on an error) and
// code, label, instruction, comment; a row is as wide as the zoomed editor's.
constexpr std::size_t kNumberColumn = 1, kAddressColumn = 6, kLabelColumn = 20,
                      kInstructionColumn = 30, kCommentColumn = 46;
constexpr std::size_t kRowWidth = 79;
constexpr std::size_t kNumberDigits = 4;
}  // namespace

void EditorView::enterTextArea() {
  screen_.console().setWindow(kLeft, kTop, kRight, kBottom);
}

void EditorView::drawFrame(FrameSet set) {
  const ScreenState saved = screen_.saveState();
  enterTextArea();
  // The frame lies one cell outside the text area, so that area must be the current window before
  // it is widened.
  screen_.widenToFrame();
  const Colours& c = screen_.colours();
  screen_.drawFrame(title_.substr(0, kTitleMax), set, c.editorFrame, c.editorFrame);
  screen_.restoreState(saved);
}

void EditorView::redrawEditorWindow() {
  menus_.drawStatusLine(statusLine_);
  drawFrame(FrameSet::kDouble);
  const ScreenState saved = screen_.saveState();
  enterTextArea();
  screen_.console().setTextAttr(screen_.colours().editorText);
  screen_.console().clearWindow();
  screen_.restoreState(saved);
  redrawLines();
}

std::uint8_t EditorView::lineColour(int line) const {
  const Colours& c = screen_.colours();
  // Both bounds belong to the block, and an end before the start matches no line.
  if (!lines_.block().hidden && lines_.block().start <= line && line <= lines_.block().end)
    return c.editorBlock;
  return c.editorText;
}

std::string EditorView::rowText(int n, int width) const {
  std::string row(kRowWidth, ' ');
  auto put = [&row](std::size_t col, std::string_view s) {
    for (std::size_t i = 0; i < s.size() && col - 1 + i < row.size(); ++i) row[col - 1 + i] = s[i];
  };
  put(kNumberColumn, decText(n, kNumberDigits));
  if (n <= lines_.lineCount()) {
    const SourceLine& l = lines_.line(n);
    put(kAddressColumn, l.address() + (l.errorMark() ? "*" : ":") + l.code());
    put(kLabelColumn, l.label());
    put(kInstructionColumn, l.instruction());
    put(kCommentColumn, l.extension());
  }
  // The row is laid out at full width and then cut: at width 56 the comment, which starts in
  // column 46, keeps its first 11 characters.
  row.resize(static_cast<std::size_t>(width));
  return row;
}

void EditorView::redrawLines() {
  const ScreenState saved = screen_.saveState();
  enterTextArea();
  screen_.showCursor(false);
  screen_.updateCursor();
  if (windowRow_ > kPageHeight) windowRow_ = kPageHeight;
  int first = lines_.currentLine() - windowRow_ + 1;
  if (first < 1) {
    windowRow_ = 1;
    first = lines_.currentLine();
  }
  const int width = kRight - kLeft + 1;
  for (int r = 1; r <= kPageHeight; ++r) {
    const int n = first + r - 1;
    const std::uint8_t attr =
        n <= lines_.lineCount() ? lineColour(n) : screen_.colours().editorText;
    screen_.writeText(1, r, rowText(n, width), attr);
  }
  screen_.restoreState(saved);
}

}  // namespace kavri
