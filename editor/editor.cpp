#include "editor/editor.h"

#include <algorithm>
#include <optional>

#include "base/numfmt.h"
#include "source/source_file.h"

namespace kavri {

namespace {
// The two windows: normal (frame columns 1-58, rows 2-17) and zoomed (frame 1-80, rows 2-24);
// the lines are drawn inside the frame.
constexpr WindowRect kNormal{2, 3, 57, 16};
constexpr WindowRect kZoomed{2, 3, 79, 23};

// The title as the frame around `inner` shows it: one too long loses its start behind
// "...", so the file name at its end stays in view.
std::string fittedTitle(std::string_view title, const WindowRect& inner) {
  const std::size_t room =
      std::min(Screen::kTitleMax, static_cast<std::size_t>(inner.right - inner.left + 1));
  if (title.size() <= room) return std::string(title);
  return "..." + std::string(title.substr(title.size() - (room - 3)));
}
// The columns of a page row (1-based): line number, address with ":" (or "*" on an error) and
// code, label, instruction, comment; a row is as wide as the zoomed editor's.
constexpr std::size_t kNumberColumn = 1, kAddressColumn = 6, kLabelColumn = 20,
                      kInstructionColumn = 30, kCommentColumn = 46;
constexpr std::size_t kRowWidth = 79;
constexpr std::size_t kNumberDigits = 4;

// The three editable fields: column, characters accepted, upper-cased.
struct FieldLayout {
  int column, length;
  bool upperCase;
};
constexpr FieldLayout kFields[] = {{static_cast<int>(kLabelColumn), 8, true},
                                   {static_cast<int>(kInstructionColumn), 15, true},
                                   {static_cast<int>(kCommentColumn), 70, false}};
// Left into a field puts the cursor behind its text (the input field stops at its end).
constexpr int kAfterText = 80;

constexpr std::uint8_t kEnterChar = 13, kCtrlN = 14, kCtrlY = 25, kCtrlK = 11;
constexpr std::string_view kTableFull = " The program has 3000 lines: no room for more ";

char upper(std::uint8_t c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}
}  // namespace

void EditorView::enterTextArea() {
  const WindowRect& a = zoomed_ ? kZoomed : kNormal;
  screen_.console().setWindow(a.left, a.top, a.right, a.bottom);
}

void EditorView::drawFrame(FrameSet set) {
  frameSet_ = set;
  const ScreenState saved = screen_.saveState();
  screen_.console().setWindow(kNormal.left, kNormal.top, kNormal.right, kNormal.bottom);
  screen_.widenToFrame();
  const Colours& c = screen_.colours();
  screen_.drawFrame(fittedTitle(title_, kNormal), set, c.editorFrame, c.editorFrame);
  screen_.restoreState(saved);
}

void EditorView::showProgram() {
  drawFrame(frameSet_);
  redrawLines();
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
  const LineTable::Block& b = lines_.block();
  if (!b.hidden && b.start <= line && line <= b.end) return c.editorBlock;
  if (!host_) return c.editorText;
  // A line without an address never matches the program counter or a breakpoint.
  const std::string& address = lines_.line(line).address();
  if (const auto pc = host_->programCounter(); pc && address == hexText(*pc, 4))
    return c.editorPcLine;
  for (const std::uint16_t bp : host_->breakpoints()) {
    if (address == hexText(bp, 4)) return c.editorBreakpoint;
  }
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
  row.resize(static_cast<std::size_t>(width));
  return row;
}

void EditorView::redrawLines() {
  const ScreenState saved = screen_.saveState();
  enterTextArea();
  screen_.showCursor(false);
  screen_.updateCursor();
  const int height = pageHeight();
  if (windowRow_ > height) windowRow_ = height;
  int first = lines_.currentLine() - windowRow_ + 1;
  if (first < 1) {
    windowRow_ = 1;
    first = lines_.currentLine();
  }
  firstShown_ = first;
  const int width = screen_.console().windowWidth();
  for (int r = 1; r <= height; ++r) {
    const int n = first + r - 1;
    const std::uint8_t attr =
        n <= lines_.lineCount() ? lineColour(n) : screen_.colours().editorText;
    screen_.writeText(1, r, rowText(n, width), attr);
  }
  screen_.restoreState(saved);
}

void EditorView::followCurrentLine(int from) {
  windowRow_ = std::clamp(windowRow_ + lines_.currentLine() - from, 1, pageHeight());
}

void EditorView::goToLine(int n) {
  const int r = n - firstShown_ + 1;
  windowRow_ = (r >= 1 && r <= pageHeight()) ? r : 1;
  lines_.setCurrentLine(n);
  redrawLines();
}

void EditorView::zoom() {
  if (!zoomed_) {
    const Colours& c = screen_.colours();
    const ScreenState saved = screen_.saveState();
    screen_.openWindow(kZoomed.left - 1, kZoomed.top - 1, kZoomed.right + 1, kZoomed.bottom + 1,
                       fittedTitle(title_, kZoomed), c.editorFrame, c.editorFrame);
    screen_.console().setTextAttr(c.editorText);
    screen_.console().clearWindow();
    screen_.restoreState(saved);
    zoomed_ = true;
  } else {
    screen_.closeWindow();
    zoomed_ = false;
  }
  redrawLines();
}

void EditorView::step() {
  // A command that shortened the program may leave the current line behind its end.
  if (lines_.currentLine() > lines_.lineCount()) lines_.setCurrentLine(lines_.lineCount());
  editField();
  const KeyCode k = keyboard_.lastKey();
  // A character the field left is one it could not take: said, never dropped.
  if (k == key::kNotInCodePage || key::charOf(k) >= 0x20) {
    refuseCharacter(k);
    return;
  }
  actOnKeyCode(k);
  actOnCharacter(key::charOf(k));
}

void EditorView::refuseCharacter(KeyCode k) {
  static constexpr std::string_view kFieldNames[] = {"label", "instruction", "comment"};
  std::string message = "The character typed is not in code page 437: a source line cannot hold it";
  if (k != key::kNotInCodePage) {
    message = "The " + std::string(kFieldNames[field_ - 1]) + " holds " +
              std::to_string(kFields[field_ - 1].length) +
              " characters at most: the character typed is not in it";
  }
  menus_.errorBox(false, message);
  keyboard_.clearKey();
}

// The field's text from the current line, edited in place until a key arrives that is not the
// field's own; a changed text is stored and the line assembled on its own.
void EditorView::editField() {
  enterTextArea();
  const int n = lines_.currentLine();
  SourceLine& l = lines_.line(n);
  const FieldLayout& f = kFields[field_ - 1];
  std::string text = field_ == kLabel         ? l.label()
                     : field_ == kInstruction ? l.instruction()
                                              : std::string(l.extension());
  bool changed = false;
  std::string edited;
  try {
    edited = keyboard_.inputField(f.column, windowRow_, text, f.length, fieldColumn_, f.upperCase,
                                  &changed, lineColour(n));
  } catch (const TerminationRequested&) {
    // The program is ending: what was typed into the field is stored, so that the recovery
    // file written on the way out holds it. Nothing is drawn or asked any more.
    if (std::optional<std::string> typed = keyboard_.takeInterruptedField()) {
      if (field_ == kLabel)
        l.setLabel(*typed);
      else if (field_ == kInstruction)
        l.setInstruction(*typed);
      else
        lines_.setExtension(n, *typed);
      lines_.setModified(true);
    }
    throw;
  }
  if (!changed) {
    // A long comment the field scrolled sideways is put back as the row shows it.
    if (field_ == kExtension &&
        f.column + static_cast<int>(text.size()) > screen_.console().windowWidth()) {
      const ScreenState saved = screen_.saveState();
      screen_.writeText(1, windowRow_, rowText(n, screen_.console().windowWidth()), lineColour(n));
      screen_.restoreState(saved);
    }
    return;
  }
  // The field keeps only what the source file gives back as typed.
  if (field_ == kInstruction) edited = std::string(storedInstruction(edited));
  const std::string_view problem = field_ == kLabel         ? labelFileProblem(edited)
                                   : field_ == kInstruction ? instructionFileProblem(edited)
                                                            : std::string_view();
  if (!problem.empty()) {
    // Refused: the line keeps its text and the cursor stays on it.
    menus_.errorBox(false, problem);
    keyboard_.clearKey();
    redrawLines();
    return;
  }
  if (field_ == kLabel) {
    l.setLabel(edited);
  } else if (field_ == kInstruction) {
    l.setInstruction(edited);
  } else if (!lines_.setExtension(n, edited)) {
    // No block for a new comment: the line stays as it was.
    menus_.errorBox(false, LineTable::kOutOfMemory);
    redrawLines();
    return;
  }
  lines_.setModified(true);
  lines_.setNeedsCompile(true);
  const bool error = host_ && host_->assembleLine(n);
  l.setErrorMark(error);
  if (!error && host_) host_->objectChanged();
  redrawLines();
}

void EditorView::moveDown() {
  lines_.setCurrentLine(lines_.currentLine() + 1);
  if (windowRow_ < pageHeight())
    ++windowRow_;
  else
    redrawLines();
}

void EditorView::moveUp() {
  lines_.setCurrentLine(lines_.currentLine() - 1);
  if (windowRow_ > 1)
    --windowRow_;
  else
    redrawLines();
}

void EditorView::actOnKeyCode(KeyCode k) {
  const int cur = lines_.currentLine();
  const int count = lines_.lineCount();
  const int height = pageHeight();
  switch (k) {
    case key::kLeft:
      if (field_ > kLabel) {
        --field_;
        fieldColumn_ = kAfterText;
        keyboard_.clearKey();
      }
      break;
    case key::kRight:
      if (field_ < kExtension) {
        ++field_;
        fieldColumn_ = 1;
        keyboard_.clearKey();
      }
      break;
    case key::kCtrlF5:
      zoom();
      break;
    case key::kF1:
      if (host_) host_->showHelp("Edit");
      keyboard_.clearKey();
      menus_.drawStatusLine(statusLine_);
      break;
    case key::kDown:
      if (cur < count) moveDown();
      break;
    case key::kUp:
      if (cur > 1) moveUp();
      break;
    case key::kPgDn:
      if (cur + height <= count) {
        lines_.setCurrentLine(cur + height);
        redrawLines();
      } else if (cur < count) {
        windowRow_ = count - cur;
        lines_.setCurrentLine(count);
        redrawLines();
      }
      break;
    case key::kPgUp:
      if (cur - height >= 1) {
        lines_.setCurrentLine(cur - height);
      } else {
        lines_.setCurrentLine(1);
        windowRow_ = 1;
      }
      redrawLines();
      break;
    case key::kCtrlPgUp:
      lines_.setCurrentLine(1);
      windowRow_ = 1;
      redrawLines();
      break;
    case key::kCtrlPgDn:
      lines_.setCurrentLine(count);
      windowRow_ = (count - 1) % height + 1;
      redrawLines();
      break;
    default:
      break;
  }
}

void EditorView::actOnCharacter(std::uint8_t c) {
  switch (c) {
    case kEnterChar:
      newLineAtEnd();
      break;
    case kCtrlN:
      insertLine();
      break;
    case kCtrlY:
      deleteLine();
      break;
    case kCtrlK:
      blockCommand();
      break;
    default:
      break;
  }
}

// Enter: a new line at the end of the program, a move down in its middle.
void EditorView::newLineAtEnd() {
  const int count = lines_.lineCount();
  if (lines_.currentLine() < count) {
    moveDown();
    return;
  }
  if (count >= LineTable::kLineLimit) {
    menus_.errorBox(false, kTableFull);
    return;
  }
  if (!lines_.allocateLine(count + 1)) return;
  lines_.setLineCount(count + 1);
  lines_.setModified(true);
  lines_.setCurrentLine(count + 1);
  if (windowRow_ < pageHeight()) ++windowRow_;
  redrawLines();
}

// Ctrl-N: an empty line takes the current line's place; the bounds follow the lines they mark.
void EditorView::insertLine() {
  const int cur = lines_.currentLine();
  if (lines_.lineCount() >= LineTable::kLineLimit) {
    menus_.errorBox(false, kTableFull);
    return;
  }
  lines_.openGap(cur, 1);
  if (!lines_.allocateLine(cur)) {
    lines_.closeGap(cur);
    return;
  }
  const LineTable::Block b = lines_.block();
  if (b.start < cur && cur <= b.end) {
    lines_.setBlockEnd(b.end + 1);
  } else if (cur <= b.start) {
    lines_.setBlockStart(b.start + 1);
    lines_.setBlockEnd(b.end + 1);
  }
  redrawLines();
  lines_.setModified(true);
  lines_.setNeedsCompile(true);
}

// Ctrl-Y: the current line goes (never the last one).
void EditorView::deleteLine() {
  const int cur = lines_.currentLine();
  if (cur >= lines_.lineCount()) return;
  lines_.closeGap(cur);
  const LineTable::Block b = lines_.block();
  if (b.start <= cur && cur <= b.end) {
    lines_.setBlockEnd(b.end - 1);
  } else if (cur < b.start) {
    lines_.setBlockStart(b.start - 1);
    lines_.setBlockEnd(b.end - 1);
  }
  redrawLines();
  lines_.setModified(true);
  lines_.setNeedsCompile(true);
}

void EditorView::blockCommand() {
  keyboard_.waitForKey();
  const char c = upper(key::charOf(keyboard_.takeKey()));
  const int cur = lines_.currentLine();
  switch (c) {
    case 'B':
    case 'K':
      if (c == 'B')
        lines_.setBlockStart(cur);
      else
        lines_.setBlockEnd(cur);
      if (lines_.block().end >= lines_.block().start) {
        lines_.showBlock();
        redrawLines();
      }
      break;
    case 'H':
      lines_.hideBlock();
      redrawLines();
      break;
    case 'C':
      copyBlock();
      break;
    case 'V':
      moveBlock();
      break;
    case 'W':
      if (host_) host_->writeBlock(lines_.block().start, lines_.block().end);
      menus_.drawStatusLine(statusLine_);
      break;
    case 'R':
      readBlock();
      break;
    case 'G':
      goToLabel();
      break;
    default:
      break;
  }
}

// Ctrl-K G: the line a typed label stands on becomes current. The name is matched as written,
// else without regard to case when only one label matches so.
void EditorView::goToLabel() {
  const Colours& c = screen_.colours();
  screen_.openWindow(24, 9, 56, 11, " Go to label ", c.formFrame, c.formField);
  screen_.console().setTextAttr(c.formField);
  screen_.console().clearWindow();
  screen_.writeText(2, 1, "Label:", c.formField);
  const std::string typed =
      keyboard_.inputLine(9, 1, "", static_cast<int>(SourceLine::kLabelMax), false);
  const bool entered = keyboard_.lastKey() == key::kEnter;
  screen_.closeWindow();
  keyboard_.clearKey();
  const std::size_t from = typed.find_first_not_of(' ');
  if (!entered || from == std::string::npos) return;
  const std::string name = typed.substr(from, typed.find_last_not_of(' ') - from + 1);
  const auto folded = [](std::string s) {
    for (char& ch : s) ch = upper(static_cast<std::uint8_t>(ch));
    return s;
  };
  int exact = 0, caseless = 0, caselessCount = 0;
  for (int i = 1; i <= lines_.lineCount() && exact == 0; ++i) {
    const std::string& label = lines_.line(i).label();
    if (label == name) exact = i;
    if (!label.empty() && folded(label) == folded(name)) caseless = i, ++caselessCount;
  }
  const int line = exact != 0 ? exact : caselessCount == 1 ? caseless : 0;
  if (line == 0) {
    menus_.errorBox(false, caselessCount > 1
                               ? "\"" + name + "\" labels no line; " +
                                     std::to_string(caselessCount) + " labels differ only in case"
                               : "No line is labelled \"" + name + "\"");
    menus_.drawStatusLine(statusLine_);
    return;
  }
  goToLine(line);
}

// Ctrl-K C: a copy of the block before the current line becomes the block. Where the current
// line lies inside the block the copy still holds the block's lines in their order. Where the
// heap runs out part-way, " Out of Memory " is shown and the copy is taken back whole: the
// program and the block are as before.
void EditorView::copyBlock() {
  const LineTable::Block b = lines_.block();
  const int length = b.end - b.start;
  if (b.hidden || length < 0 || b.end > lines_.lineCount()) return;
  const int count = lines_.lineCount();
  if (count + length + 1 > LineTable::kLineLimit) {
    menus_.errorBox(false, kTableFull);
    return;
  }
  const int cur = lines_.currentLine();
  const int gap = length + 1;
  lines_.openGap(cur, gap);
  for (int i = 0; i < gap; ++i) {
    // Where block line i stands now the gap has opened.
    int from = b.start + i;
    if (from >= cur) from += gap;
    bool ok = lines_.allocateLine(cur + i);
    if (ok && !lines_.copyLine(from, cur + i)) {
      menus_.errorBox(false, LineTable::kOutOfMemory);
      ok = false;
    }
    if (!ok) {
      for (int k = 0; k < gap; ++k) lines_.closeGap(cur);
      return;
    }
  }
  lines_.setBlockStart(cur);
  lines_.setBlockEnd(cur + length);
  redrawLines();
  lines_.setNeedsCompile(true);
  lines_.setModified(true);
}

// Ctrl-K V: the block's lines move to the current line; no record is copied.
void EditorView::moveBlock() {
  const LineTable::Block b = lines_.block();
  const int length = b.end - b.start;
  const int cur = lines_.currentLine();
  if (b.hidden || length < 0 || b.end > lines_.lineCount()) return;
  if (cur < b.start) {
    lines_.rotateLines(cur, b.start, b.end);
    lines_.setBlockStart(cur);
  } else if (cur > b.end) {
    // The old current line ends up just above the block, which ends on its old slot.
    const int start = b.start + cur - b.end;
    lines_.rotateLines(b.start, b.end + 1, cur);
    lines_.setBlockStart(start);
    lines_.setCurrentLine(start);
    // The page stays where it was: the current line moved up to the block's start.
    windowRow_ = std::max(1, windowRow_ - (cur - start));
  } else {
    return;  // inside the block: nothing moves
  }
  lines_.setBlockEnd(lines_.block().start + length);
  redrawLines();
  lines_.setNeedsCompile(true);
  lines_.setModified(true);
}

// Ctrl-K R: the lines read in before the current line become the block.
void EditorView::readBlock() {
  const int at = lines_.currentLine();
  const std::optional<int> read = host_ ? host_->readBlock(at) : std::nullopt;
  menus_.drawStatusLine(statusLine_);
  if (!read) return;
  lines_.setBlockStart(at);
  lines_.setBlockEnd(at + *read - 1);
  lines_.showBlock();
  lines_.setCurrentLine(at);
  redrawLines();
  lines_.setNeedsCompile(true);
  lines_.setModified(true);
}

}  // namespace kavri
