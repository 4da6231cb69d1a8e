/*
 * Turns window-relative drawing requests into cells of the console's video memory and keeps a
 * stack of records for undoing opened windows. Frame edges, titles and notes pass through
 * writeText, which clips them to the console's current window, so methods select a window first
 * and then draw with coordinates starting at 1. Opening saves the console state, draws a frame and
 * leaves the interior current; closing works from that interior back out to the frame. Closing
 * must therefore run in reverse order of opening, with the interior current for windows and
 * pop-ups. Heap charges made on opening are returned by release.
 */
#include "ui/screen.h"

#include <algorithm>
#include <cstring>

namespace kavri {

namespace {
// Indexed by the order listed at FrameSet. drawFrameNote depends on entries 5 to 7 being the
// bottom edge, and drawFrame on row 1 being the double set.
constexpr std::uint8_t kFrames[2][8] = {
    {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9},  // single
    {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC},  // double
};
}  // namespace

// Only the stored values change here; cells already on the screen keep their attributes. The
// insert cursor's top line also depends on the scheme, so its new shape appears only after
// updateCursor runs.
void Colours::set(bool colour) {
  auto pick = [colour](std::uint8_t c, std::uint8_t m) { return colour ? c : m; };
  menuNormal = pick(0x70, 0x07);
  menuSelected = pick(0x20, 0x70);
  menuHotKey = pick(0x74, 0x0F);
  menuBox = pick(0x70, 0x07);
  desktop = pick(0x71, 0x70);
  formFrame = pick(0x31, 0x07);
  formField = pick(0x31, 0x07);
  formFieldSelected = pick(0x3F, 0x70);
  helpFrame = pick(0x30, 0x07);
  helpText = pick(0x30, 0x07);
  alertFrame = pick(0x4F, 0x70);
  alertText = pick(0x70, 0x7F);
  inputInitial = pick(0x2F, 0x7F);
  inputEdit = pick(0x1F, 0x0F);
  dialogTitle = pick(0x70, 0x70);
  dialogBody = pick(0x70, 0x70);
  dialogSelection = pick(0x20, 0x07);
  dialogAccent = pick(0x74, 0x7F);
  editorFrame = pick(0x17, 0x07);
  editorText = pick(0x17, 0x07);
  editorBlock = pick(0x71, 0x70);
  editorPcLine = pick(0x3F, 0x70);
  editorBreakpoint = pick(0x4F, 0x0F);
  registersFrame = pick(0x31, 0x07);
  registersText = pick(0x31, 0x07);
  memoryFrame = pick(0x17, 0x07);
  memoryText = pick(0x17, 0x07);
  memorySelected = pick(0x3F, 0x70);
  portsFrame = pick(0x17, 0x07);
  portsText = pick(0x17, 0x07);
  portsSelected = pick(0x3F, 0x70);
  stackFrame = pick(0x17, 0x07);
  stackText = pick(0x17, 0x07);
  stackPointerLine = pick(0x2F, 0x70);
  transferFrame = pick(0x7F, 0x07);
  transferText = pick(0x70, 0x07);
  insertTop = pick(8, 5);
  cursorBottom = 13;
}

Screen::Screen(Console& console) : console_(console) {
  colours_.set(true);
}

// Returns the heap charges of windows still open, without restoring the screen under them. The
// console is held by reference and must outlive this object.
Screen::~Screen() {
  for (const WindowRecord& rec : stack_) release(rec);
}

ScreenState Screen::saveState() const {
  ScreenState s;
  s.left = console_.windowMin().col;
  s.top = console_.windowMin().row;
  s.right = console_.windowMax().col;
  s.bottom = console_.windowMax().row;
  s.cursorX = static_cast<std::uint8_t>(console_.whereX());
  s.cursorY = static_cast<std::uint8_t>(console_.whereY());
  s.attr = console_.textAttr();
  return s;
}

void Screen::restoreState(const ScreenState& s) {
  // The corners go first because the cursor position is relative to the window. setCorners takes
  // the 0-based corners that saveState read, unlike the 1-based coordinates passed to setWindow
  // elsewhere.
  console_.setCorners({s.left, s.top}, {s.right, s.bottom});
  console_.gotoXY(s.cursorX, s.cursorY);
  console_.setTextAttr(s.attr);
}

// With the snow flag set every cell store waits for a horizontal retrace first; on this
// platform the flag is always clear and the wait has nothing to wait for.
void Screen::putCell(int absCol, int absRow, Cell c) {
  console_.video().at(absCol, absRow) = c;
}

Cell Screen::getCell(int absCol, int absRow) const {
  return console_.video().at(absCol, absRow);
}

void Screen::writeText(int col, int row, std::string_view text, std::uint8_t attr) {
  const auto min = console_.windowMin();
  const auto max = console_.windowMax();
  // Text starting left of or above the window is dropped whole rather than trimmed; only the right
  // end is cut.
  if (col < 1 || row < 1 || text.empty()) return;
  int absCol = col - 1 + min.col;
  int absRow = row - 1 + min.row;
  if (absCol > max.col || absRow > max.row) return;
  // Counts the cells left up to and including the window's last column. With window columns 10 to
  // 19 and col 8, absCol is 17, so at most 3 characters are written.
  int n = std::min<int>(static_cast<int>(text.size()), max.col - absCol + 1);
  if (console_.snow()) {
    for (int i = 0; i < n; ++i)
      putCell(absCol + i, absRow,
              {static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]), attr});
    return;
  }
  // The cells of a row are contiguous, so one lookup serves the whole run; n already keeps it
  // inside the window.
  Cell* dst = &console_.video().at(absCol, absRow);
  for (int i = 0; i < n; ++i)
    dst[i] = {static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]), attr};
}

void Screen::fillRun(int col, int row, int count, std::uint8_t ch, std::uint8_t attr) {
  if (count <= 0) return;
  writeText(col, row, std::string(static_cast<std::size_t>(count), static_cast<char>(ch)), attr);
}

// Size in bytes at two per cell: an 80 by 25 window gives 4000. Width and height are each narrowed
// to a byte, so both must stay below 256 for the result to match what saveWindowArea stores.
std::size_t Screen::windowAreaSize() const {
  auto w = static_cast<std::uint8_t>(console_.windowWidth());
  auto h = static_cast<std::uint8_t>(console_.windowHeight());
  return static_cast<std::size_t>(w * h) * 2;
}

void Screen::saveWindowArea(std::vector<Cell>& buffer) const {
  const auto min = console_.windowMin();
  const auto max = console_.windowMax();
  buffer.clear();
  buffer.reserve(windowAreaSize() / 2);
  for (int r = min.row; r <= max.row; ++r) {
    for (int c = min.col; c <= max.col; ++c) buffer.push_back(getCell(c, r));
  }
}

// Replays cells row by row, the order saveWindowArea stored them in, so the current window must
// have the same corners as when saving. A short buffer stops the copying early and an empty one
// changes nothing.
void Screen::restoreWindowArea(const std::vector<Cell>& buffer) {
  const auto min = console_.windowMin();
  const auto max = console_.windowMax();
  std::size_t i = 0;
  for (int r = min.row; r <= max.row; ++r) {
    for (int c = min.col; c <= max.col && i < buffer.size(); ++c) putCell(c, r, buffer[i++]);
  }
}

// Subtracting or adding 0x0101 moves column and row by one together, since each occupies one byte
// of the word. Neither byte of the minimum may be 0, or the subtraction would borrow across them.
// This exactly undoes shrinkFromFrame.
void Screen::widenToFrame() {
  auto min = console_.windowMin().word();
  auto max = console_.windowMax().word();
  console_.setCorners(Console::Corner::fromWord(static_cast<std::uint16_t>(min - 0x0101)),
                      Console::Corner::fromWord(static_cast<std::uint16_t>(max + 0x0101)));
}

void Screen::drawStandingWindow(const WindowRect& frame, std::string_view title,
                                std::uint8_t frameAttr, std::uint8_t textAttr) {
  const ScreenState state = saveState();
  showCursor(false);
  console_.setWindow(frame.left, frame.top, frame.right, frame.bottom);
  drawFrame(title, FrameSet::kSingle, frameAttr, frameAttr);
  // The interior is selected and its attribute set before clearing, so the clear leaves the new
  // frame untouched.
  console_.setWindow(frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1);
  console_.setTextAttr(textAttr);
  console_.clearWindow();
  restoreState(state);
}

void Screen::drawFrameNote(const WindowRect& frame, std::string_view note, std::uint8_t frameAttr,
                           std::uint8_t noteAttr) {
  const std::uint8_t* f = kFrames[0];
  const ScreenState state = saveState();
  // A window one row high makes the bottom edge row 1, so nothing drawn here can reach the
  // interior.
  console_.setWindow(frame.left, frame.bottom, frame.right, frame.bottom);
  const int width = console_.windowWidth();
  fillRun(1, 1, 1, f[5], frameAttr);
  fillRun(2, 1, width - 2, f[6], frameAttr);
  fillRun(width, 1, 1, f[7], frameAttr);
  // The note is cut to the space between the corners: a frame 20 wide shows at most 18 characters.
  // An empty note leaves the plain edge.
  writeText(2, 1, note.substr(0, static_cast<std::size_t>(std::max(width - 2, 0))), noteAttr);
  restoreState(state);
}

void Screen::drawInside(const WindowRect& frame, std::uint8_t textAttr,
                        const std::function<void()>& draw) {
  const ScreenState state = saveState();
  console_.setWindow(frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1);
  showCursor(false);
  console_.setTextAttr(textAttr);
  draw();
  restoreState(state);
}

void Screen::shrinkFromFrame() {
  auto min = console_.windowMin().word();
  auto max = console_.windowMax().word();
  console_.setCorners(Console::Corner::fromWord(static_cast<std::uint16_t>(min + 0x0101)),
                      Console::Corner::fromWord(static_cast<std::uint16_t>(max - 0x0101)));
}

// Expects the whole frame area to be the current window and leaves the interior current. Callers
// that only repaint a frame must save and restore the state around the call.
void Screen::drawFrame(std::string_view title, FrameSet set, std::uint8_t titleAttr,
                       std::uint8_t frameAttr) {
  const std::uint8_t* f = kFrames[set == FrameSet::kDouble ? 1 : 0];
  std::string_view t = title.substr(0, kTitleMax);
  const int width = console_.windowWidth();
  const int height = console_.windowHeight();
  fillRun(1, 1, 1, f[0], frameAttr);
  fillRun(2, 1, width - 2, f[1], frameAttr);
  fillRun(width, 1, 1, f[2], frameAttr);
  if (static_cast<int>(t.size()) > width - 2)
    t = t.substr(0, static_cast<std::size_t>(std::max(width - 2, 0)));
  // Centres the title, with any odd cell going to the right: width 20 and 5 characters give column
  // 8, leaving 7 cells before it and 8 after. It is written after the top edge so that it
  // overwrites it.
  writeText((width - static_cast<int>(t.size())) / 2 + 1, 1, t, titleAttr);
  for (int r = 2; r < height; ++r) {
    fillRun(1, r, 1, f[3], frameAttr);
    fillRun(width, r, 1, f[4], frameAttr);
  }
  fillRun(1, height, 1, f[5], frameAttr);
  fillRun(2, height, width - 2, f[6], frameAttr);
  fillRun(width, height, 1, f[7], frameAttr);
  shrinkFromFrame();
}

void Screen::open(Kind kind, int left, int top, int right, int bottom, std::string_view title,
                  std::uint8_t titleAttr, std::uint8_t frameAttr) {
  std::string t(title.substr(0, kTitleMax));
  // Runs before the new record is pushed, while the top is still the previous window. It also
  // precedes saveWindowArea, so the saved cells hold the inactive frame, which closeWindow later
  // redraws as active. A pop-up leaves the window below looking active.
  if (kind != Kind::kPopup) deactivateTopWindow();
  // The state is captured before setWindow, so that closing returns to the caller's window, cursor
  // and attribute.
  WindowRecord rec{saveState(), {left, top, right, bottom}, t, titleAttr, frameAttr, kind, {}};
  // Window records are charged to the heap but never refused: a window the program needs to
  // show (an error box above all) must open even when the heap is full.
  console_.heap().charge(kRecordSize + t.size() + 1);
  console_.setWindow(left, top, right, bottom);
  // windowAreaSize and saveWindowArea read the current window, so both follow setWindow and come
  // before drawFrame overwrites the cells. A pane saves nothing, and its area stays empty.
  if (kind != Kind::kPane) {
    console_.heap().charge(windowAreaSize());
    saveWindowArea(rec.saveArea);
  }
  drawFrame(t, kind == Kind::kPopup ? FrameSet::kSingle : FrameSet::kDouble, titleAttr, frameAttr);
  stack_.push_back(std::move(rec));
}

void Screen::openWindow(int l, int t, int r, int b, std::string_view title, std::uint8_t ta,
                        std::uint8_t fa) {
  open(Kind::kWindow, l, t, r, b, title, ta, fa);
}
void Screen::openPopup(int l, int t, int r, int b, std::string_view title, std::uint8_t ta,
                       std::uint8_t fa) {
  open(Kind::kPopup, l, t, r, b, title, ta, fa);
}
void Screen::openPane(int l, int t, int r, int b, std::string_view title, std::uint8_t ta,
                      std::uint8_t fa) {
  open(Kind::kPane, l, t, r, b, title, ta, fa);
}

void Screen::release(const WindowRecord& rec) {
  // Must mirror the charges made in open: record, title with one extra byte, and two bytes per
  // saved cell. A pane's empty area adds nothing.
  console_.heap().give(kRecordSize + rec.title.size() + 1 + rec.saveArea.size() * 2);
}

void Screen::closeWindow() {
  if (stack_.empty()) return;
  // closePopup does the restoring for both kinds; the extra step here reactivates the window that
  // open had deactivated.
  closePopup();
  activateTopWindow();
}

void Screen::closePopup() {
  if (stack_.empty()) return;
  WindowRecord rec = std::move(stack_.back());
  stack_.pop_back();
  // Steps from the interior back to the full frame, the area that was saved. The closing window's
  // interior must be current, otherwise the cells return to the wrong place.
  widenToFrame();
  restoreWindowArea(rec.saveArea);
  release(rec);
  restoreState(rec.saved);
}

void Screen::closePane() {
  if (stack_.empty()) return;
  // Done while the pane is still on top of the stack. Its contents stay on the screen, now with an
  // inactive frame, because there are no saved cells to put back.
  deactivateTopWindow();
  WindowRecord rec = std::move(stack_.back());
  stack_.pop_back();
  release(rec);
  restoreState(rec.saved);
  activateTopWindow();
}

void Screen::redrawFrame(const WindowRecord& rec, FrameSet set, std::uint8_t titleAttr) {
  const ScreenState state = saveState();
  console_.setWindow(rec.frame.left, rec.frame.top, rec.frame.right, rec.frame.bottom);
  drawFrame(rec.title, set, titleAttr, rec.frameAttr);
  // Also undoes the shrink that drawFrame applies to the current window.
  restoreState(state);
}

void Screen::activateTopWindow() {
  if (stack_.empty()) return;
  const WindowRecord& top = stack_.back();
  // A pop-up (a pull-down under the help viewer, say) keeps the single frame it opened with.
  redrawFrame(top, top.kind == Kind::kPopup ? FrameSet::kSingle : FrameSet::kDouble, top.titleAttr);
}

void Screen::deactivateTopWindow() {
  if (stack_.empty()) return;
  const WindowRecord& top = stack_.back();
  // The title is drawn in the frame's attribute too, so it loses its own highlight until
  // activateTopWindow restores titleAttr.
  redrawFrame(top, FrameSet::kSingle, top.frameAttr);
}

// Outside insert mode the shape covers the last two scan lines, 12 to 13. In insert mode it starts
// at 8 in the colour scheme and 5 in monochrome. Changing the mode or scheme only stores values,
// so this must be called afterwards.
void Screen::updateCursor() {
  const std::uint8_t start =
      insertMode_ ? colours_.insertTop : static_cast<std::uint8_t>(colours_.cursorBottom - 1);
  console_.setCursorShape(start, colours_.cursorBottom);
}

HardwareCursor Screen::presentedCursor() const {
  HardwareCursor c = console_.cursor();
  // Only the returned copy is moved, so the console's own position survives and reappears when the
  // cursor is shown again.
  if (!cursorShown_) c.row = VideoMemory::kRows;  // below the last row: hidden
  return c;
}

void Screen::setColourScheme(bool colour) {
  colours_.set(colour);
}

}  // namespace kavri
