#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/heap.h"
#include "platform/keys.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace kavri {

using Command = std::uint8_t;

namespace cmd {
inline constexpr Command kNone = 0;
inline constexpr Command kHelp = 17;
inline constexpr Command kQuit = 22;
inline constexpr Command kRetry = 100;
inline constexpr Command kExit = 101;
inline constexpr Command kBoxHelp = 102;
}  // namespace cmd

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
  Command command = 0;
};

struct Submenu {
  std::string name;
  int currentItem = 0;  // highlighted item, kept between openings
  bool open = false;    // the pull-down opens by itself when the bar moves onto this entry
  std::vector<MenuItem> items;
};

struct StatusKey {
  KeyCode key = 0;
  std::uint16_t command = 0;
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

  Menus(Screen& screen, Keyboard& keyboard, Heap& heap);

  void setHelp(HelpService* help) { help_ = help; }

  // Record builders; each record is charged to the heap.
  MenuItem newMenuItem(std::string_view name, std::string_view keyText, KeyCode key,
                       Command command);
  Submenu newSubmenu(std::string_view name, std::vector<MenuItem> items);
  StatusKey newStatusKey(std::string_view text, KeyCode key, std::uint16_t command);

  void disableCommand(Command n);
  void enableAllCommands() { disabled_.fill(0); }
  bool commandEnabled(Command n) const;

  void drawDesktop();
  void drawMenuBar(int firstColumn = 1);
  void drawStatusLine(const StatusLine* line);
  // Offers the last key to the menus; true when they handled it.
  bool menuKey();
  void runMenuBar();
  Command statusKeyCommand(const StatusLine& line) const;
  // The program's modal error message; leaves 100 (Retry) or 101 (Exit) in the selected command.
  void errorBox(bool retry, std::string_view message);

  std::vector<Submenu> menuBar;
  Command selectedCommand = 0;
  std::string helpContext;
  int currentBarEntry = 0;
  int barColumn = 1;
  const StatusLine* currentStatusLine = nullptr;
  bool errorBoxesEnabled = true;

  StatusLine viewerStatus, converterStatus, retryStatus, exitStatus;

  void setHelpContext(std::string_view name) { helpContext = name.substr(0, kHelpContextMax); }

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
  void showHint(std::string_view label);
  void showHelp(std::string_view topic);

  Screen& screen_;
  Keyboard& keyboard_;
  Heap& heap_;
  HelpService* help_ = nullptr;
  std::array<Command, kDisabledSlots> disabled_{};
};

}  // namespace kavri
