#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/heap.h"
#include "platform/keys.h"
#include "ui/command.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace kavri {

// The help viewer as the menus and boxes use it: the hint line on row 25 and the help page.
class HelpService {
 public:
  virtual ~HelpService() = default;
  virtual void showHint(std::string_view topic) = 0;
  virtual void showHelp(std::string_view topic) = 0;
};

struct MenuItem {
  std::string name;     // hot letter between "~" marks
  std::string keyText;  // "F3", "Alt-X" ... shown at the item's right end
  KeyCode key = 0;      // hot key, 0 for none
  Command command = Command::kNone;
  std::string topic;  // its help topic: the hint line, F1 and the help context
};

struct Submenu {
  std::string name;
  int currentItem = 0;  // highlighted item, kept between openings
  bool open = false;    // the pull-down opens by itself when the bar moves onto this entry
  std::vector<MenuItem> items;
};

struct StatusKey {
  KeyCode key = 0;
  Command command = Command::kNone;
  std::string text;
};
using StatusLine = std::vector<StatusKey>;

// A label split at its "~" marks.
struct HotText {
  std::string prefix, hot, suffix;
};
HotText splitHotText(std::string_view label);
// Columns a label takes on screen: a marked label its stored length, another its length + 2.
int labelWidth(std::string_view label);
// The label without its "~" marks.
std::string withoutMarks(std::string_view label);

// Menu bar, pull-downs, hot keys, status lines, the disabled command list and the error box:
// everything that turns keys into the selected command.
class Menus {
 public:
  static constexpr std::size_t kDisabledSlots = 40;
  static constexpr std::size_t kHelpContextMax = 20;
  static constexpr std::size_t kMessageMax = 76;
  static constexpr std::size_t kItemNameMax = 15;
  // While the bar is active, row 1 shows the free heap in bytes from this column on.
  static constexpr int kFreeHeapColumn = 70;

  Menus(Screen& screen, Keyboard& keyboard, Heap& heap);

  void setHelp(HelpService* help) { help_ = help; }

  // Record builders; each record is charged to the heap. An item's topic is its name without
  // marks unless one is given (a name longer than an item holds keeps its whole topic).
  MenuItem newMenuItem(std::string_view name, std::string_view keyText, KeyCode key,
                       Command command, std::string_view topic = {});
  Submenu newSubmenu(std::string_view name, std::vector<MenuItem> items);
  StatusKey newStatusKey(std::string_view text, KeyCode key, Command command);
  void setMenuBar(std::vector<Submenu> bar);
  const std::vector<Submenu>& menuBar() const { return menuBar_; }

  void disableCommand(Command n);
  void enableAllCommands() { disabled_.fill(Command::kNone); }
  bool commandEnabled(Command n) const;

  // The selected command: what the menus, hot keys and status keys chose, until it is done.
  Command selected() const { return selected_; }
  void select(Command c) { selected_ = c; }
  void clearSelection() { selected_ = Command::kNone; }

  const std::string& helpContext() const { return helpContext_; }
  void setHelpContext(std::string_view name) { helpContext_ = name.substr(0, kHelpContextMax); }

  // The bar entry highlighted when the bar opens (kept between runs); an index past the bar is
  // kept too and opens nothing.
  void setCurrentBarEntry(int index) { currentBarEntry_ = index; }

  // The error boxes switch: while off, errorBox() shows nothing and reads no key.
  bool errorBoxesEnabled() const { return errorBoxesEnabled_; }
  void setErrorBoxesEnabled(bool on) { errorBoxesEnabled_ = on; }

  // The status line of the modal box on top, so that a box above it can put it back: enter makes
  // `line` current and draws it, answering the one it replaced; leave puts that one back.
  const StatusLine* currentStatusLine() const { return currentStatusLine_; }
  const StatusLine* enterStatusLine(const StatusLine* line);
  void leaveStatusLine(const StatusLine* previous);

  // The toolkit's own status lines (help viewer, conversion dialog).
  const StatusLine& viewerStatus() const { return viewerStatus_; }
  const StatusLine& converterStatus() const { return converterStatus_; }

  void drawDesktop();
  void drawMenuBar(int firstColumn = 1);
  void drawStatusLine(const StatusLine* line);
  // Offers the last key to the menus; true when they handled it.
  bool menuKey();
  void runMenuBar();
  Command statusKeyCommand(const StatusLine& line) const;
  // The program's modal error message. Answers kRetry (Enter, offered only with retry) or kExit
  // (Esc), kNone while error boxes are switched off; the selected command is left as it was.
  // F1 shows the help page of helpTopic, or of the message itself when none is given. A message
  // longer than kMessageMax is broken at blanks onto up to four rows, the box growing upwards.
  Command errorBox(bool retry, std::string_view message, std::string_view helpTopic = {});

 private:
  void drawBarEntry(const Submenu& entry, int col, std::uint8_t attr);
  void drawPulldownItem(const MenuItem& item, int row, int innerWidth, std::uint8_t attr,
                        bool hint);
  void runPulldown(Submenu& sub, int col);
  void openCurrentPulldown();
  // Column of entry `index` on the bar; false when there is no such entry.
  bool locateEntry(int index, int& col) const;
  Command hotKeyCommand(const std::vector<MenuItem>& items);
  Command hotKeyCommand();
  int barLetterMatch() const;
  void showHint(std::string_view topic);
  void showHelp(std::string_view topic);

  Screen& screen_;
  Keyboard& keyboard_;
  Heap& heap_;
  HelpService* help_ = nullptr;
  std::vector<Submenu> menuBar_;
  Command selected_ = Command::kNone;
  std::string helpContext_;
  int currentBarEntry_ = 0;
  int barColumn_ = 1;
  const StatusLine* currentStatusLine_ = nullptr;
  bool errorBoxesEnabled_ = true;
  StatusLine viewerStatus_, converterStatus_, retryStatus_, exitStatus_;
  std::array<Command, kDisabledSlots> disabled_{};
};

}  // namespace kavri
