#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace kavri {

// A rectangle of the screen in 1-based cells: a window's whole frame, or an area inside one.
struct WindowRect {
  int left, top, right, bottom;
};

// The attribute of every colour role the program draws with. set() fills them from the colour or
// the monochrome value set; the two choice roles keep their values in both.
struct Colours {
  std::uint8_t menuNormal, menuSelected, menuHotKey, menuBox, desktop;
  std::uint8_t formFrame, formField, formFieldSelected;
  std::uint8_t choiceFrame = 0x47, choiceText = 0x31;
  std::uint8_t helpFrame, helpText, alertFrame, alertText, inputInitial, inputEdit;
  std::uint8_t dialogTitle, dialogBody, dialogSelection, dialogAccent;
  std::uint8_t editorFrame, editorText, editorBlock, editorPcLine, editorBreakpoint;
  std::uint8_t registersFrame, registersText;
  std::uint8_t memoryFrame, memoryText, memorySelected;
  std::uint8_t portsFrame, portsText, portsSelected;
  std::uint8_t stackFrame, stackText, stackPointerLine;
  // A value the last stop changed, in each debugger window (and on the stack pointer's row).
  std::uint8_t registersChanged, memoryChanged, portsChanged, stackChanged, stackPointerChanged;
  std::uint8_t transferFrame, transferText;
  // Cursor shape in scan lines: the insert cursor starts at insertTop, both end at bottom.
  std::uint8_t insertTop, cursorBottom;

  void set(bool colour);
};

// Frame characters: top-left, top, top-right, left, right, bottom-left, bottom, bottom-right.
enum class FrameSet { kSingle, kDouble };

// The window state saved around every window and every command.
struct ScreenState {
  std::uint8_t left = 0, top = 0, right = 79, bottom = 24;  // 0-based screen cells
  std::uint8_t cursorX = 1, cursorY = 1;                    // 1-based, relative to the window
  std::uint8_t attr = 0x07;
};

// Screen output and framed windows: direct writes into video memory clipped to the current
// window, the window stack that saves and restores the screen under each window, frames that
// tell the active window from the inactive ones, the hardware cursor and the colour scheme.
class Screen {
 public:
  // The most characters of a window's title that a frame shows.
  static constexpr std::size_t kTitleMax = 63;

  explicit Screen(Console& console);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  Console& console() { return console_; }
  const Colours& colours() const { return colours_; }

  ScreenState saveState() const;
  void restoreState(const ScreenState& s);

  // Write text and fill run: one row of the current window, 1-based and relative, clipped at the
  // window's edges, never wrapping; the cursor and current attribute stay as they are.
  void writeText(int col, int row, std::string_view text, std::uint8_t attr);
  void fillRun(int col, int row, int count, std::uint8_t ch, std::uint8_t attr);

  std::size_t windowAreaSize() const;
  void saveWindowArea(std::vector<Cell>& buffer) const;
  void restoreWindowArea(const std::vector<Cell>& buffer);
  void widenToFrame();
  void shrinkFromFrame();
  void drawFrame(std::string_view title, FrameSet set, std::uint8_t titleAttr,
                 std::uint8_t frameAttr);

  // A window that stays on the screen with no entry in the window stack (the debugger's windows):
  // its single frame with the title in frameAttr, the inside cleared in textAttr. The screen state
  // (current window, attribute, cursor) is as it was afterwards.
  void drawStandingWindow(const WindowRect& frame, std::string_view title, std::uint8_t frameAttr,
                          std::uint8_t textAttr);
  // `draw` run with the inside of `frame` as the current window, the cursor hidden and textAttr
  // as the text attribute; the screen state is as it was afterwards. A standing window's redraw.
  // The bottom edge of a standing window's single frame drawn again, with `note` (when not
  // empty) from its second column: how a window says its values are not current.
  void drawFrameNote(const WindowRect& frame, std::string_view note, std::uint8_t frameAttr,
                     std::uint8_t noteAttr);
  void drawInside(const WindowRect& frame, std::uint8_t textAttr,
                  const std::function<void()>& draw);

  // All in 1-based screen coordinates of the whole frame. After an open the current window is the
  // interior; the caller sets the attribute and clears it.
  void openWindow(int left, int top, int right, int bottom, std::string_view title,
                  std::uint8_t titleAttr, std::uint8_t frameAttr);
  void openPopup(int left, int top, int right, int bottom, std::string_view title,
                 std::uint8_t titleAttr, std::uint8_t frameAttr);
  void openPane(int left, int top, int right, int bottom, std::string_view title,
                std::uint8_t titleAttr, std::uint8_t frameAttr);
  void closeWindow();
  void closePopup();
  void closePane();
  void activateTopWindow();
  void deactivateTopWindow();
  std::size_t openWindows() const { return stack_.size(); }

  // Gives the cursor its shape: tall in insert mode, an underline otherwise.
  void updateCursor();
  void setColourScheme(bool colour);

  // Whether the hardware cursor is shown. While hidden it stays hidden wherever the console's
  // cursor moves (a window opened, a text written), until it is shown again.
  bool cursorShown() const { return cursorShown_; }
  void showCursor(bool on) { cursorShown_ = on; }
  // The cursor the user sees: the console's cursor, or one below the screen while hidden.
  HardwareCursor presentedCursor() const;
  bool insertMode() const { return insertMode_; }
  void setInsertMode(bool on) { insertMode_ = on; }

 private:
  enum class Kind { kWindow, kPopup, kPane };
  struct WindowRecord {
    ScreenState saved;
    WindowRect frame;  // 1-based, frame included
    std::string title;
    std::uint8_t titleAttr;
    std::uint8_t frameAttr;
    Kind kind;
    std::vector<Cell> saveArea;
  };
  static constexpr std::size_t kRecordSize = 21;  // heap charge of one window record
  void open(Kind kind, int left, int top, int right, int bottom, std::string_view title,
            std::uint8_t titleAttr, std::uint8_t frameAttr);
  void release(const WindowRecord& rec);
  // The record's frame drawn where the record's window is, whatever window is current; the
  // current window is left as it was.
  void redrawFrame(const WindowRecord& rec, FrameSet set, std::uint8_t titleAttr);
  void putCell(int absCol, int absRow, Cell c);
  Cell getCell(int absCol, int absRow) const;

  Console& console_;
  Colours colours_{};
  bool cursorShown_ = true;
  bool insertMode_ = false;
  std::vector<WindowRecord> stack_;
};

}  // namespace kavri
