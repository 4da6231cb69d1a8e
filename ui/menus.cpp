#include "ui/menus.h"

#include <algorithm>

#include "platform/keys.h"

namespace kavri {

namespace {
constexpr std::size_t kItemRecord = 31;
constexpr std::size_t kSubmenuRecord = 26;
constexpr std::size_t kStatusKeyRecord = 24;

// The scan code of a label's hot letter, 0 when it has none among A to Z.
std::uint8_t hotLetterScan(std::string_view label) {
  auto t = label.find('~');
  if (t == std::string_view::npos || t + 1 >= label.size()) return 0;
  char c = label[t + 1];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c < 'A' || c > 'Z') return 0;
  return key::kLetterScan[c - 'A'];
}

std::uint8_t withHotForeground(std::uint8_t attr, std::uint8_t hotKeyAttr) {
  return static_cast<std::uint8_t>((attr & 0xF0) | (hotKeyAttr & 0x0F));
}
}  // namespace

HotText splitHotText(std::string_view label) {
  HotText h;
  auto first = label.find('~');
  if (first == std::string_view::npos) {
    h.prefix = label;
    return h;
  }
  h.prefix = label.substr(0, first);
  auto second = label.find('~', first + 1);
  if (second == std::string_view::npos) {
    h.hot = label.substr(first + 1);
  } else {
    h.hot = label.substr(first + 1, second - first - 1);
    h.suffix = label.substr(second + 1);
  }
  return h;
}

int labelWidth(std::string_view label) {
  int n = static_cast<int>(label.size());
  return label.find('~') != std::string_view::npos ? n : n + 2;
}

std::string withoutMarks(std::string_view label) {
  std::string s;
  for (char c : label) {
    if (c != '~') s += c;
  }
  return s;
}

Menus::Menus(Screen& screen, Keyboard& keyboard, Heap& heap)
    : screen_(screen), keyboard_(keyboard), heap_(heap) {
  auto key = [this](std::string_view t, KeyCode k, Command c) { return newStatusKey(t, k, c); };
  viewerStatus = {key("~Esc~ Exit", key::kEsc, 0), key("~\x18~ Scroll Up", key::kUp, 0),
                  key("~\x19~ Scroll Down", key::kDown, 0)};
  converterStatus = {key("~F1~ Help", key::kF1, 0), key("~Esc~ Exit", key::kEsc, 0),
                     key("~\x11\xC4\xD9~ Edit", key::kEnter, 0),
                     key("~\x18~ Scroll Up", key::kUp, 0),
                     key("~\x19~ Scroll Down", key::kDown, 0)};
  retryStatus = {key("~F1~ Help", key::kF1, cmd::kBoxHelp),
                 key("~Esc~ Exit", key::kEsc, cmd::kExit),
                 key("~\x11\xC4\xD9~ Retry", key::kEnter, cmd::kRetry)};
  exitStatus = {key("~F1~ Help", key::kF1, cmd::kBoxHelp),
                key("~Esc~ Exit", key::kEsc, cmd::kExit)};
}

MenuItem Menus::newMenuItem(std::string_view name, std::string_view keyText, KeyCode key,
                            Command command) {
  heap_.charge(kItemRecord);
  return {std::string(name.substr(0, 15)), std::string(keyText.substr(0, 7)), key, command};
}

Submenu Menus::newSubmenu(std::string_view name, std::vector<MenuItem> items) {
  heap_.charge(kSubmenuRecord);
  Submenu s;
  s.name = name.substr(0, 15);
  s.items = std::move(items);
  return s;
}

StatusKey Menus::newStatusKey(std::string_view text, KeyCode key, std::uint16_t command) {
  heap_.charge(kStatusKeyRecord);
  return {key, command, std::string(text.substr(0, 15))};
}

void Menus::disableCommand(Command n) {
  for (Command& slot : disabled_) {
    if (slot == n) return;
    if (slot == 0) {
      slot = n;
      return;
    }
  }
}

bool Menus::commandEnabled(Command n) const {
  return n == 0 || std::find(disabled_.begin(), disabled_.end(), n) == disabled_.end();
}

void Menus::drawDesktop() {
  Console& con = screen_.console();
  con.setWindow(1, 1, 80, 25);
  screen_.fillRun(1, 1, 80, ' ', screen_.colours.menuNormal);
  screen_.fillRun(1, 25, 80, ' ', screen_.colours.menuNormal);
  for (int r = 2; r <= 24; ++r) screen_.fillRun(1, r, 80, 0xB0, screen_.colours.desktop);
}

void Menus::showHint(std::string_view label) {
  if (help_) help_->showHint(withoutMarks(label));
}

void Menus::showHelp(std::string_view topic) {
  if (help_) help_->showHelp(topic);
}

void Menus::drawBarEntry(const Submenu& entry, int c, std::uint8_t a) {
  ScreenState saved = screen_.saveState();
  screen_.console().setWindow(1, 1, 80, 25);
  HotText h = splitHotText(entry.name);
  if (entry.name.find('~') != std::string::npos) {
    screen_.writeText(c, 1, " " + h.prefix, a);
    int hc = c + 1 + static_cast<int>(h.prefix.size());
    screen_.writeText(hc, 1, h.hot, withHotForeground(a, screen_.colours.menuHotKey));
    screen_.writeText(hc + static_cast<int>(h.hot.size()), 1, h.suffix + " ", a);
  } else {
    screen_.writeText(c, 1, " " + entry.name + " ", a);
  }
  screen_.restoreState(saved);
  showHint(entry.name);
}

void Menus::drawMenuBar(int firstColumn) {
  int c = firstColumn;
  for (const Submenu& entry : menuBar) {
    drawBarEntry(entry, c, screen_.colours.menuNormal);
    c += labelWidth(entry.name);
  }
  screen_.cursorVisible = false;
  screen_.updateCursor();
}

void Menus::drawStatusLine(const StatusLine* line) {
  ScreenState saved = screen_.saveState();
  screen_.console().setWindow(1, 1, 80, 25);
  const Colours& col = screen_.colours;
  screen_.fillRun(1, 25, 80, ' ', col.menuNormal);
  int c = 1;
  if (line) {
    for (const StatusKey& k : *line) {
      HotText h = splitHotText(k.text);
      const bool marked = k.text.find('~') != std::string::npos;
      if (!commandEnabled(static_cast<Command>(k.command))) {
        auto dim = static_cast<std::uint8_t>((col.menuNormal & 0xF0) | 0x08);
        screen_.writeText(c, 25, " " + h.prefix + h.hot + h.suffix + " ", dim);
      } else if (marked) {
        screen_.writeText(c, 25, " " + h.prefix, col.menuNormal);
        int hc = c + 1 + static_cast<int>(h.prefix.size());
        screen_.writeText(hc, 25, h.hot, col.menuHotKey);
        screen_.writeText(hc + static_cast<int>(h.hot.size()), 25, h.suffix + " ", col.menuNormal);
      } else {
        screen_.writeText(c, 25, " " + k.text + " ", col.menuNormal);
      }
      c += labelWidth(k.text);
    }
  }
  screen_.cursorVisible = false;
  screen_.updateCursor();
  screen_.restoreState(saved);
}

Command Menus::statusKeyCommand(const StatusLine& line) const {
  if (keyboard_.lastKey == 0) return 0;
  for (const StatusKey& k : line) {
    if (k.key == keyboard_.lastKey) return static_cast<Command>(k.command & 0xFF);
  }
  return 0;
}

Command Menus::hotKeyCommand(const std::vector<MenuItem>& items) {
  if (keyboard_.lastKey == 0) return 0;
  for (const MenuItem& item : items) {
    if (item.key == keyboard_.lastKey) {
      setHelpContext(item.name);
      return item.command;
    }
  }
  return 0;
}

Command Menus::hotKeyCommand() {
  for (const Submenu& sub : menuBar) {
    if (Command c = hotKeyCommand(sub.items)) return c;
  }
  return 0;
}

int Menus::barLetterMatch() const {
  const KeyCode k = keyboard_.lastKey;
  if (key::charOf(k) != 0) return -1;
  for (std::size_t i = 0; i < menuBar.size(); ++i) {
    std::uint8_t scan = hotLetterScan(menuBar[i].name);
    if (scan != 0 && scan == key::scanOf(k)) return static_cast<int>(i);
  }
  return -1;
}

bool Menus::locateEntry(int index, int& col) const {
  col = 1;
  if (index < 0 || index >= static_cast<int>(menuBar.size())) return false;
  for (int i = 0; i < index; ++i) col += labelWidth(menuBar[static_cast<std::size_t>(i)].name);
  return true;
}

void Menus::drawPulldownItem(const MenuItem& item, int row, int w, std::uint8_t a, bool hint) {
  const int blanks = w - static_cast<int>(item.keyText.size()) - static_cast<int>(item.name.size());
  const std::string gap(static_cast<std::size_t>(std::max(blanks, 0)), ' ');
  HotText h = splitHotText(item.name);
  if (item.name.find('~') != std::string::npos) {
    if (commandEnabled(item.command)) {
      screen_.writeText(1, row, " " + h.prefix, a);
      int hc = 2 + static_cast<int>(h.prefix.size());
      screen_.writeText(hc, row, h.hot, withHotForeground(a, screen_.colours.menuHotKey));
      screen_.writeText(hc + static_cast<int>(h.hot.size()), row,
                        h.suffix + gap + item.keyText + " ", a);
    } else {
      screen_.writeText(1, row, " " + h.prefix + h.hot + h.suffix + gap + item.keyText + " ",
                        static_cast<std::uint8_t>(a + 8));
    }
  } else {
    screen_.writeText(1, row, " " + item.name + gap + item.keyText + " ", a);
  }
  if (hint) showHint(item.name);
}

void Menus::runPulldown(Submenu& sub, int col) {
  screen_.cursorVisible = false;
  std::vector<MenuItem>& items = sub.items;
  std::size_t longest = 0;
  for (const MenuItem& it : items) longest = std::max(longest, it.name.size() + it.keyText.size());
  const int w = static_cast<int>(longest) + 2;
  if (items.size() == 1) {
    selectedCommand = items.front().command;
    return;
  }
  selectedCommand = 0;
  const Colours& c = screen_.colours;
  screen_.openPopup(col, 2, col + w + 1, static_cast<int>(items.size()) + 3, "", c.menuBox,
                    c.menuBox);
  screen_.console().textAttr = c.menuNormal;
  screen_.console().clearWindow();
  int& i = sub.currentItem;
  i = std::clamp(i, 0, static_cast<int>(items.size()) - 1);
  for (std::size_t r = 0; r < items.size(); ++r)
    drawPulldownItem(items[r], static_cast<int>(r) + 1, w, c.menuNormal, false);
  drawPulldownItem(items[static_cast<std::size_t>(i)], i + 1, w, c.menuSelected, true);
  auto move = [&](int to) {
    drawPulldownItem(items[static_cast<std::size_t>(i)], i + 1, w, c.menuNormal, true);
    i = to;
    drawPulldownItem(items[static_cast<std::size_t>(i)], i + 1, w, c.menuSelected, true);
  };

  for (;;) {
    keyboard_.waitForKey();
    bool letterMatched = false;
    const KeyCode k = keyboard_.lastKey;
    if (key::charOf(k) != 0) {
      for (std::size_t j = 0; j < items.size(); ++j) {
        std::uint8_t scan = hotLetterScan(items[j].name);
        if (scan != 0 && scan == key::scanOf(k)) {
          i = static_cast<int>(j);
          selectedCommand = items[j].command;
          setHelpContext(items[j].name);
          keyboard_.lastKey = 0;
          letterMatched = true;
          break;
        }
      }
    }
    if (k == key::kDown && i + 1 < static_cast<int>(items.size())) move(i + 1);
    if (k == key::kUp && i > 0) move(i - 1);
    if (k == key::kEnter) {
      selectedCommand = items[static_cast<std::size_t>(i)].command;
      setHelpContext(items[static_cast<std::size_t>(i)].name);
    }
    if (k == key::kF1) {
      showHelp(items[static_cast<std::size_t>(i)].name);
      keyboard_.lastKey = key::kEnter;  // keeps the pull-down open
      drawPulldownItem(items[static_cast<std::size_t>(i)], i + 1, w, c.menuSelected, true);
    }
    if (selectedCommand == 0) selectedCommand = hotKeyCommand(items);
    const KeyCode now = keyboard_.lastKey;
    if (now == key::kEsc || letterMatched ||
        (key::charOf(now) == 0 && now != key::kUp && now != key::kDown) || now == key::kLeft ||
        now == key::kRight || selectedCommand != 0) {
      break;
    }
  }
  screen_.closePopup();
}

void Menus::openCurrentPulldown() {
  Submenu& sub = menuBar[static_cast<std::size_t>(currentBarEntry)];
  keyboard_.lastKey = 0;
  runPulldown(sub, barColumn);
  sub.open = sub.items.size() > 1;
  if (keyboard_.lastKey == key::kEsc) {
    keyboard_.lastKey = 0;
    sub.open = false;
  }
  if (keyboard_.lastKey == key::kEnter) keyboard_.lastKey = key::kEsc;
}

void Menus::runMenuBar() {
  const ScreenState saved = screen_.saveState();
  Console& con = screen_.console();
  con.setWindow(1, 1, 80, 25);
  con.gotoXY(70, 1);
  con.write(std::to_string(con.freeHeap()));
  screen_.cursorVisible = false;
  screen_.updateCursor();

  selectedCommand = 0;
  const Colours& c = screen_.colours;
  if (!locateEntry(currentBarEntry, barColumn)) {
    screen_.restoreState(saved);
    return;
  }
  auto entry = [this]() -> Submenu& { return menuBar[static_cast<std::size_t>(currentBarEntry)]; };
  drawBarEntry(entry(), barColumn, c.menuSelected);
  auto moveTo = [&](int index) {
    keyboard_.lastKey = 0;
    drawBarEntry(entry(), barColumn, c.menuNormal);
    currentBarEntry = index;
    locateEntry(currentBarEntry, barColumn);
    drawBarEntry(entry(), barColumn, c.menuSelected);
  };

  for (;;) {
    if (int found = barLetterMatch(); found >= 0) {
      moveTo(found);
      openCurrentPulldown();
      drawBarEntry(entry(), barColumn, c.menuSelected);
    }
    // The key that closed a pull-down is looked at before the next one is read: the hot key of
    // any item of the bar chooses it, Alt with a title's letter opens that title's pull-down.
    if (selectedCommand == 0) selectedCommand = hotKeyCommand();
    if (selectedCommand == 0 && barLetterMatch() >= 0) continue;
    if (selectedCommand == 0) {
      keyboard_.waitForKey();
      const KeyCode k = keyboard_.lastKey;
      if (k == key::kRight && currentBarEntry + 1 < static_cast<int>(menuBar.size())) {
        moveTo(currentBarEntry + 1);
        if (entry().open) openCurrentPulldown();
      } else if (k == key::kLeft && currentBarEntry > 0) {
        moveTo(currentBarEntry - 1);
        if (entry().open) openCurrentPulldown();
      } else if (k == key::kEnter) {
        openCurrentPulldown();
        drawBarEntry(entry(), barColumn, c.menuSelected);
      } else if (k == key::kF1) {
        showHelp(entry().name);
        keyboard_.lastKey = 0;
        drawBarEntry(entry(), barColumn, c.menuSelected);
      }
      if (selectedCommand == 0) selectedCommand = hotKeyCommand();
    }
    const KeyCode now = keyboard_.lastKey;
    if (now == key::kEsc || now == key::kEnter || selectedCommand != 0) break;
  }
  drawBarEntry(entry(), barColumn, c.menuNormal);
  screen_.restoreState(saved);
}

bool Menus::menuKey() {
  if (keyboard_.lastKey == 0) return false;
  selectedCommand = hotKeyCommand();
  if (selectedCommand != 0) return true;
  if (keyboard_.lastKey != key::kF10) {
    int found = barLetterMatch();
    if (found < 0) return false;
    currentBarEntry = found;
  }
  runMenuBar();
  return true;
}

void Menus::errorBox(bool retry, std::string_view message) {
  if (!errorBoxesEnabled) return;
  std::string_view msg = message.substr(0, kMessageMax);
  const StatusLine* remembered = currentStatusLine;
  currentStatusLine = retry ? &retryStatus : &exitStatus;
  const int half = static_cast<int>(msg.size()) / 2;
  const Colours& c = screen_.colours;
  screen_.openWindow(39 - half, 18, half + 41, 20, "Error", c.alertFrame, c.alertFrame);
  screen_.console().textAttr = c.alertText;
  screen_.console().clearWindow();
  screen_.writeText(1, 1, msg, c.alertText);
  do {
    drawStatusLine(currentStatusLine);
    keyboard_.waitForKey();
    selectedCommand = statusKeyCommand(*currentStatusLine);
    if (selectedCommand == cmd::kBoxHelp) showHelp(msg);
  } while (selectedCommand != cmd::kRetry && selectedCommand != cmd::kExit);
  screen_.closeWindow();
  currentStatusLine = remembered;
  drawStatusLine(currentStatusLine);
}

}  // namespace kavri
