/*
 * Turns the last key held by the keyboard into a selected command and draws the bar, pull-downs,
 * status line and error box around it. A key offered to menuKey is compared with the items' hot
 * keys first, then with F10 and the hot letters of the titles, which start the bar's loop. The bar
 * loop runs pull-down loops inside it; both share the selected command, and a pull-down reports
 * how it ended through the last key as well. Where a key is cleared or replaced therefore decides
 * which loop goes on. The error box runs its own loop and returns its answer instead of selecting
 * it.
 */
#include "ui/menus.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace kavri {

namespace {
// Fixed amounts charged to the heap for each record built; they do not follow the size of the C++
// structs, so changing a struct leaves the free heap figure as it was.
constexpr std::size_t kItemRecord = 31;
constexpr std::size_t kSubmenuRecord = 26;
constexpr std::size_t kStatusKeyRecord = 24;
constexpr int kBarRow = 1;
constexpr std::uint8_t kDesktopShade = 0xB0;  // ░
constexpr int kStatusRow = 25;
constexpr int kPulldownTop = 2;
// The error box: rows 18 to 20, centred on column 40; a longer message takes up to four rows,
// the box growing upwards.
constexpr int kErrorBoxBottom = 20, kErrorBoxCentre = 40;
constexpr std::size_t kErrorBoxRowsMax = 4;

// The message in rows of at most `width` characters, broken at blanks (a word longer than a
// row is cut at the row's end); at most kErrorBoxRowsMax rows, the rest left out.
std::vector<std::string_view> messageRows(std::string_view message, std::size_t width) {
  // The rows are views into the caller's text, so that text must outlive them.
  std::vector<std::string_view> rows;
  while (!message.empty() && rows.size() < kErrorBoxRowsMax) {
    std::size_t cut = message.size();
    if (cut > width) {
      // Looks one character past the width, so a blank just behind a full row still counts as a
      // break. With width 10, "abcdefghij kl" has its blank at index 10 and gives "abcdefghij" and
      // "kl". A blank at index 0 is refused, as it would give an empty row and no progress.
      const std::size_t blank = message.substr(0, width + 1).rfind(' ');
      cut = blank == std::string_view::npos || blank == 0 ? width : blank;
    }
    rows.push_back(message.substr(0, cut));
    message.remove_prefix(cut);
    // Drops only the one blank the row was broken at; further blanks start the next row.
    if (!message.empty() && message.front() == ' ') message.remove_prefix(1);
  }
  return rows;
}

// The scan code of a label's hot letter, 0 when it has none among A to Z.
std::uint8_t hotLetterScan(std::string_view label) {
  // Only the character right behind the first mark counts. A label that ends in its mark has none,
  // so the length is tested before reading it.
  auto t = label.find('~');
  if (t == std::string_view::npos || t + 1 >= label.size()) return 0;
  char c = label[t + 1];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c < 'A' || c > 'Z') return 0;
  // The table is indexed from A, so "~F~ile" reads entry 5. Callers treat 0 as no hot letter and
  // must test for it before comparing with a key's scan code.
  return key::kLetterScan[c - 'A'];
}

// Keeps the background of attr and takes the foreground of the hot colour, so the hot letter
// stands on the same bar as its label: 0x1F with 0x74 gives 0x14.
std::uint8_t withHotForeground(std::uint8_t attr, std::uint8_t hotKeyAttr) {
  return static_cast<std::uint8_t>((attr & 0xF0) | (hotKeyAttr & 0x0F));
}

// Writes " " + label + tail + " " at (col, row): a label with marks shows its hot part in
// `hotAttr` and takes its stored length, one without takes its length + 2 (labelWidth).
void writeLabel(Screen& screen, int col, int row, std::string_view label, std::string_view tail,
                std::uint8_t attr, std::uint8_t hotAttr) {
  if (label.find('~') == std::string_view::npos) {
    screen.writeText(col, row, " " + std::string(label) + std::string(tail) + " ", attr);
    return;
  }
  // The blanks at both ends take the place of the two marks that are not shown. "~F~ile" is stored
  // in 6 characters and is written as a blank, "F", "ile" and a blank, also 6 columns. A tail adds
  // its own length.
  const HotText h = splitHotText(label);
  screen.writeText(col, row, " " + h.prefix, attr);
  const int hotCol = col + 1 + static_cast<int>(h.prefix.size());
  screen.writeText(hotCol, row, h.hot, hotAttr);
  screen.writeText(hotCol + static_cast<int>(h.hot.size()), row, h.suffix + std::string(tail) + " ",
                   attr);
}
}  // namespace

// Without a mark the whole label is the prefix. With a single mark everything behind it is hot,
// and with more than two the later ones stay in the suffix.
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

// Must agree with what writeLabel writes for an empty tail, because the bar and the status line
// add up these widths to place the next label. "~F~ile" counts 6, plain "File" also 4 + 2 = 6.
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

// The status keys below go through newStatusKey, so building this object already charges the heap
// for each of them.
Menus::Menus(Screen& screen, Keyboard& keyboard, Heap& heap)
    : screen_(screen), keyboard_(keyboard), heap_(heap) {
  auto key = [this](std::string_view t, KeyCode k, Command c) { return newStatusKey(t, k, c); };
  constexpr Command none = Command::kNone;
  // These keys carry no command: statusKeyCommand answers kNone for them, and whoever shows the
  // line must act on the keys itself. "Scroll Down" with its marked arrow is exactly 15 characters
  // long, the most newStatusKey keeps.
  viewerStatus_ = {key("~Esc~ Exit", key::kEsc, none), key("~\x18~ Scroll Up", key::kUp, none),
                   key("~\x19~ Scroll Down", key::kDown, none)};
  converterStatus_ = {key("~F1~ Help", key::kF1, none), key("~Esc~ Exit", key::kEsc, none),
                      key("~\x11\xC4\xD9~ Edit", key::kEnter, none),
                      key("~\x18~ Scroll Up", key::kUp, none),
                      key("~\x19~ Scroll Down", key::kDown, none)};
  // Only this line offers kRetry. On exitStatus_ Enter matches nothing, so an error box without
  // retry cannot be answered with it.
  retryStatus_ = {key("~F1~ Help", key::kF1, Command::kBoxHelp),
                  key("~Esc~ Exit", key::kEsc, Command::kExit),
                  key("~\x11\xC4\xD9~ Retry", key::kEnter, Command::kRetry)};
  exitStatus_ = {key("~F1~ Help", key::kF1, Command::kBoxHelp),
                 key("~Esc~ Exit", key::kEsc, Command::kExit)};
}

MenuItem Menus::newMenuItem(std::string_view name, std::string_view keyText, KeyCode key,
                            Command command, std::string_view topic) {
  heap_.charge(kItemRecord);
  // The limit counts the marks too. A topic derived from the name is taken after this cut, so a
  // longer name needs its topic passed in to keep it whole.
  std::string stored(name.substr(0, kItemNameMax));
  std::string t = topic.empty() ? withoutMarks(stored) : std::string(topic);
  return {std::move(stored), std::string(keyText.substr(0, 7)), key, command, std::move(t)};
}

void Menus::setMenuBar(std::vector<Submenu> bar) {
  menuBar_ = std::move(bar);
}

Submenu Menus::newSubmenu(std::string_view name, std::vector<MenuItem> items) {
  heap_.charge(kSubmenuRecord);
  Submenu s;
  s.name = name.substr(0, 15);
  s.items = std::move(items);
  return s;
}

StatusKey Menus::newStatusKey(std::string_view text, KeyCode key, Command command) {
  heap_.charge(kStatusKeyRecord);
  return {key, command, std::string(text.substr(0, 15))};
}

// Slots fill from the front and are emptied together by enableAllCommands, so the first kNone slot
// marks the end of the list. A command already listed is not added twice, and once all 40 slots
// are taken a further one is ignored.
void Menus::disableCommand(Command n) {
  for (Command& slot : disabled_) {
    if (slot == n) return;
    if (slot == Command::kNone) {
      slot = n;
      return;
    }
  }
}

bool Menus::commandEnabled(Command n) const {
  // kNone is also the mark of a free slot, so it is answered first; otherwise keys without a
  // command would be found in the list and drawn dimmed.
  return n == Command::kNone || std::find(disabled_.begin(), disabled_.end(), n) == disabled_.end();
}

void Menus::drawDesktop() {
  Console& con = screen_.console();
  constexpr int w = VideoMemory::kCols, h = VideoMemory::kRows;
  // The full-screen window stays set on return; unlike the bar and status line drawing, this does
  // not save and restore the screen state.
  con.setWindow(1, 1, w, h);
  screen_.fillRun(1, kBarRow, w, ' ', screen_.colours().menuNormal);
  screen_.fillRun(1, kStatusRow, w, ' ', screen_.colours().menuNormal);
  for (int r = kBarRow + 1; r < kStatusRow; ++r)
    screen_.fillRun(1, r, w, kDesktopShade, screen_.colours().desktop);
}

// Keeps the pointer, not a copy: the line must live until leaveStatusLine puts the previous one
// back. Calls nest, each leave getting what its own enter returned.
const StatusLine* Menus::enterStatusLine(const StatusLine* line) {
  const StatusLine* previous = currentStatusLine_;
  currentStatusLine_ = line;
  drawStatusLine(currentStatusLine_);
  return previous;
}

void Menus::leaveStatusLine(const StatusLine* previous) {
  currentStatusLine_ = previous;
  drawStatusLine(currentStatusLine_);
}

void Menus::showHint(std::string_view topic) {
  // Without a help service, hints and help pages are silently left out. Hints lose their marks
  // here, while showHelp passes its topic on as given.
  if (help_) help_->showHint(withoutMarks(topic));
}

void Menus::showHelp(std::string_view topic) {
  if (help_) help_->showHelp(topic);
}

void Menus::drawBarEntry(const Submenu& entry, int c, std::uint8_t a) {
  // The column and row are those of the whole screen, so the window is widened for the write and
  // the caller's state put back before the hint is shown.
  ScreenState saved = screen_.saveState();
  screen_.console().setWindow(1, 1, VideoMemory::kCols, VideoMemory::kRows);
  writeLabel(screen_, c, kBarRow, entry.name, "", a,
             withHotForeground(a, screen_.colours().menuHotKey));
  screen_.restoreState(saved);
  showHint(entry.name);
}

void Menus::drawMenuBar(int firstColumn) {
  int c = firstColumn;
  // Each entry drawn shows its hint too, so the last entry's hint is the one requested last.
  for (const Submenu& entry : menuBar_) {
    drawBarEntry(entry, c, screen_.colours().menuNormal);
    c += labelWidth(entry.name);
  }
  screen_.showCursor(false);
  screen_.updateCursor();
}

void Menus::drawStatusLine(const StatusLine* line) {
  ScreenState saved = screen_.saveState();
  screen_.console().setWindow(1, 1, VideoMemory::kCols, VideoMemory::kRows);
  const Colours& col = screen_.colours();
  // Blanks the row first, so a shorter line leaves nothing of a longer one behind, and a null line
  // gives an empty row.
  screen_.fillRun(1, kStatusRow, VideoMemory::kCols, ' ', col.menuNormal);
  int c = 1;
  if (line) {
    for (const StatusKey& k : *line) {
      if (commandEnabled(k.command)) {
        writeLabel(screen_, c, kStatusRow, k.text, "", col.menuNormal, col.menuHotKey);
      } else {
        // Keeps the background and uses foreground 8 for label and hot letter alike. The key keeps
        // its place, so the columns of those behind it do not shift.
        const auto dim = static_cast<std::uint8_t>((col.menuNormal & 0xF0) | 0x08);
        writeLabel(screen_, c, kStatusRow, k.text, "", dim, dim);
      }
      c += labelWidth(k.text);
    }
  }
  screen_.showCursor(false);
  screen_.updateCursor();
  screen_.restoreState(saved);
}

// Only looks: the key stays in the last key, and the first entry with that key wins.
Command Menus::statusKeyCommand(const StatusLine& line) const {
  const KeyCode last = keyboard_.lastKey();
  if (last == key::kNone) return Command::kNone;
  for (const StatusKey& k : line) {
    if (k.key == last) return k.command;
  }
  return Command::kNone;
}

Command Menus::hotKeyCommand(const std::vector<MenuItem>& items) {
  const KeyCode last = keyboard_.lastKey();
  if (last == key::kNone) return Command::kNone;
  for (const MenuItem& item : items) {
    if (item.key == last) {
      // The help context is set on a match even if the item's command is kNone.
      setHelpContext(item.topic);
      return item.command;
    }
  }
  return Command::kNone;
}

Command Menus::hotKeyCommand() {
  for (const Submenu& sub : menuBar_) {
    // Takes the first item in bar order that yields a command; a match whose command is kNone lets
    // the search go on in the following submenus.
    if (Command c = hotKeyCommand(sub.items); c != Command::kNone) return c;
  }
  return Command::kNone;
}

int Menus::barLetterMatch() const {
  const KeyCode k = keyboard_.lastKey();
  // A key that carries a character is ordinary typing and never opens a title; only keys without
  // one are compared by scan code. Pull-down items take the opposite half, the keys with a
  // character.
  if (key::charOf(k) != 0) return -1;
  for (std::size_t i = 0; i < menuBar_.size(); ++i) {
    std::uint8_t scan = hotLetterScan(menuBar_[i].name);
    if (scan != 0 && scan == key::scanOf(k)) return static_cast<int>(i);
  }
  return -1;
}

bool Menus::locateEntry(int index, int& col) const {
  // Counts from column 1, so drawMenuBar must have drawn the bar from there for the highlight to
  // land on the titles. The column is set to 1 even when the entry does not exist.
  col = 1;
  if (index < 0 || index >= static_cast<int>(menuBar_.size())) return false;
  for (int i = 0; i < index; ++i) col += labelWidth(menuBar_[static_cast<std::size_t>(i)].name);
  return true;
}

void Menus::drawPulldownItem(const MenuItem& item, int row, int w, std::uint8_t a, bool hint) {
  // Fills the gap so that key texts line up at the right. With w 14, "~O~pen" and "F3" leave 14 -
  // 2 - 6 = 6 blanks, and writeLabel then fills exactly 14 columns. A negative count is raised to
  // 0 before it becomes an unsigned length.
  const int blanks = w - static_cast<int>(item.keyText.size()) - static_cast<int>(item.name.size());
  const std::string tail =
      std::string(static_cast<std::size_t>(std::max(blanks, 0)), ' ') + item.keyText;
  const bool marked = item.name.find('~') != std::string::npos;
  if (!marked || commandEnabled(item.command)) {
    writeLabel(screen_, 1, row, item.name, tail, a,
               withHotForeground(a, screen_.colours().menuHotKey));
  } else {
    // Adding 8 brightens a foreground below 8 and leaves the background alone, so a disabled item
    // still shows the selection bar: 0x70 becomes 0x78.
    const auto dim = static_cast<std::uint8_t>(a + 8);
    writeLabel(screen_, 1, row, item.name, tail, dim, dim);
  }
  if (hint) showHint(item.topic);
}

void Menus::runPulldown(Submenu& sub, int col) {
  screen_.showCursor(false);
  std::vector<MenuItem>& items = sub.items;
  std::size_t longest = 0;
  for (const MenuItem& it : items) longest = std::max(longest, it.name.size() + it.keyText.size());
  const int w = static_cast<int>(longest) + 2;
  // A submenu of one item works as a command on the bar itself: it is chosen at once, with no box
  // opened and no key read.
  if (items.size() == 1) {
    selected_ = items.front().command;
    return;
  }
  selected_ = Command::kNone;
  const Colours& c = screen_.colours();
  // Two columns and two rows more than the contents, for the frame. Three items give rows 2 to 6,
  // and the items are drawn in rows 1 to 3 of the window.
  screen_.openPopup(col, kPulldownTop, col + w + 1, static_cast<int>(items.size()) + 3, "",
                    c.menuBox, c.menuBox);
  screen_.console().setTextAttr(c.menuNormal);
  screen_.console().clearWindow();
  int& i = sub.currentItem;
  // The highlight is kept between openings, so it is brought back into range here. The list must
  // hold at least one item for the range to exist.
  i = std::clamp(i, 0, static_cast<int>(items.size()) - 1);
  auto current = [&]() -> MenuItem& { return items[static_cast<std::size_t>(i)]; };
  for (std::size_t r = 0; r < items.size(); ++r)
    drawPulldownItem(items[r], static_cast<int>(r) + 1, w, c.menuNormal, false);
  drawPulldownItem(current(), i + 1, w, c.menuSelected, true);
  // The old item is redrawn first and the new one last, so the hint that stays belongs to the new
  // item.
  auto move = [&](int to) {
    drawPulldownItem(current(), i + 1, w, c.menuNormal, true);
    i = to;
    drawPulldownItem(current(), i + 1, w, c.menuSelected, true);
  };

  for (;;) {
    keyboard_.waitForKey();
    bool letterMatched = false;
    const KeyCode k = keyboard_.lastKey();
    if (key::charOf(k) != 0) {
      for (std::size_t j = 0; j < items.size(); ++j) {
        std::uint8_t scan = hotLetterScan(items[j].name);
        // Comparing scan codes makes the letter work in either case.
        if (scan != 0 && scan == key::scanOf(k)) {
          i = static_cast<int>(j);
          selected_ = items[j].command;
          setHelpContext(items[j].topic);
          // The letter is used up here, so neither the hot key search below nor the bar sees it.
          // letterMatched ends the loop even when the item's command is kNone.
          keyboard_.clearKey();
          letterMatched = true;
          break;
        }
      }
    }
    if (k == key::kDown && i + 1 < static_cast<int>(items.size())) move(i + 1);
    if (k == key::kUp && i > 0) move(i - 1);
    if (k == key::kEnter) {
      selected_ = current().command;
      setHelpContext(current().topic);
    }
    if (k == key::kF1) {
      showHelp(current().topic);
      keyboard_.putKey(key::kEnter);  // keeps the pull-down open
      drawPulldownItem(current(), i + 1, w, c.menuSelected, true);
    }
    if (selected_ == Command::kNone) selected_ = hotKeyCommand(items);
    // Read again, since a matched letter has cleared the last key and F1 has replaced it. A key
    // without a character, other than Up and Down, closes the box and stays in the last key for
    // the bar loop to examine.
    const KeyCode now = keyboard_.lastKey();
    if (now == key::kEsc || letterMatched ||
        (key::charOf(now) == 0 && now != key::kUp && now != key::kDown) || now == key::kLeft ||
        now == key::kRight || selected_ != Command::kNone) {
      break;
    }
  }
  screen_.closePopup();
}

void Menus::openCurrentPulldown() {
  Submenu& sub = menuBar_[static_cast<std::size_t>(currentBarEntry_)];
  // The key that led here must not be taken for the one that ends the pull-down; a single-item
  // submenu returns without reading any.
  keyboard_.clearKey();
  runPulldown(sub, barColumn_);
  // A single-item submenu is never marked open, so moving along the bar onto it does not run its
  // command.
  sub.open = sub.items.size() > 1;
  if (keyboard_.lastKey() == key::kEsc) {
    // Esc closes only the pull-down. Left in place it would end the bar's loop as well.
    keyboard_.clearKey();
    sub.open = false;
  }
  if (keyboard_.lastKey() == key::kEnter) keyboard_.putKey(key::kEsc);
}

void Menus::runMenuBar() {
  const ScreenState saved = screen_.saveState();
  Console& con = screen_.console();
  con.setWindow(1, 1, VideoMemory::kCols, VideoMemory::kRows);
  con.gotoXY(kFreeHeapColumn, kBarRow);
  con.write(std::to_string(con.freeHeap()));
  screen_.showCursor(false);
  screen_.updateCursor();

  selected_ = Command::kNone;
  const Colours& c = screen_.colours();
  if (!locateEntry(currentBarEntry_, barColumn_)) {
    screen_.restoreState(saved);
    return;
  }
  auto entry = [this]() -> Submenu& {
    return menuBar_[static_cast<std::size_t>(currentBarEntry_)];
  };
  drawBarEntry(entry(), barColumn_, c.menuSelected);
  auto moveTo = [&](int index) {
    // Clears the key first, or an Alt letter would match the same title again on the next round.
    keyboard_.clearKey();
    // Uses the old index and column, so it must come before both are changed.
    drawBarEntry(entry(), barColumn_, c.menuNormal);
    currentBarEntry_ = index;
    locateEntry(currentBarEntry_, barColumn_);
    drawBarEntry(entry(), barColumn_, c.menuSelected);
  };
  const int entries = static_cast<int>(menuBar_.size());

  for (;;) {
    // When menuKey starts the bar with Alt and a letter, that key is still the last key, so the
    // pull-down opens before any key is read. F10 matches no title and the loop goes on to wait.
    if (int found = barLetterMatch(); found >= 0) {
      moveTo(found);
      openCurrentPulldown();
      drawBarEntry(entry(), barColumn_, c.menuSelected);
    }
    // The key that closed a pull-down is looked at before the next one is read: the hot key of
    // any item of the bar chooses it, Alt with a title's letter opens that title's pull-down.
    if (selected_ == Command::kNone) selected_ = hotKeyCommand();
    // Goes back to the top to open that title; waiting now would overwrite the key.
    if (selected_ == Command::kNone && barLetterMatch() >= 0) continue;
    if (selected_ == Command::kNone) {
      keyboard_.waitForKey();
      const KeyCode k = keyboard_.lastKey();
      if (k == key::kRight && currentBarEntry_ + 1 < entries) {
        moveTo(currentBarEntry_ + 1);
        if (entry().open) openCurrentPulldown();
      } else if (k == key::kLeft && currentBarEntry_ > 0) {
        moveTo(currentBarEntry_ - 1);
        if (entry().open) openCurrentPulldown();
      } else if (k == key::kEnter) {
        openCurrentPulldown();
        drawBarEntry(entry(), barColumn_, c.menuSelected);
      } else if (k == key::kF1) {
        showHelp(withoutMarks(entry().name));
        // Without this an item whose hot key is F1 would be chosen just below.
        keyboard_.clearKey();
        drawBarEntry(entry(), barColumn_, c.menuSelected);
      }
      if (selected_ == Command::kNone) selected_ = hotKeyCommand();
    }
    const KeyCode now = keyboard_.lastKey();
    if (now == key::kEsc || now == key::kEnter || selected_ != Command::kNone) break;
  }
  drawBarEntry(entry(), barColumn_, c.menuNormal);
  screen_.restoreState(saved);
}

bool Menus::menuKey() {
  if (keyboard_.lastKey() == key::kNone) return false;
  // Replaces any earlier selection, even when the key turns out to mean nothing to the menus. Only
  // an empty last key leaves it alone.
  selected_ = hotKeyCommand();
  if (selected_ != Command::kNone) return true;
  if (keyboard_.lastKey() != key::kF10) {
    int found = barLetterMatch();
    if (found < 0) return false;
    currentBarEntry_ = found;
  }
  runMenuBar();
  // True means the key was handled, not that something was chosen: after leaving the bar with Esc
  // the selected command is kNone.
  return true;
}

Command Menus::errorBox(bool retry, std::string_view message, std::string_view helpTopic) {
  if (!errorBoxesEnabled_) return Command::kNone;
  // Serves only as the help topic when none is given; the rows are made from the whole message.
  std::string_view msg = message.substr(0, kMessageMax);
  const std::vector<std::string_view> rows = messageRows(message, kMessageMax);
  std::size_t widest = 0;
  for (const std::string_view row : rows) widest = std::max(widest, row.size());
  const StatusLine* remembered = currentStatusLine_;
  currentStatusLine_ = retry ? &retryStatus_ : &exitStatus_;
  // The inside is 2 * half + 1 columns wide, never less than the widest row. A row of 11 gives
  // half 5, columns 34 to 46 and 11 inside; the longest, 76, gives columns 1 to 79.
  const int half = static_cast<int>(widest) / 2;
  // One row puts the top at 18, four rows at 15. An empty message still gets one blank row.
  const int top = kErrorBoxBottom - 1 - static_cast<int>(std::max<std::size_t>(rows.size(), 1));
  const Colours& c = screen_.colours();
  screen_.openWindow(kErrorBoxCentre - 1 - half, top, kErrorBoxCentre + 1 + half, kErrorBoxBottom,
                     "Error", c.alertFrame, c.alertFrame);
  screen_.console().setTextAttr(c.alertText);
  screen_.console().clearWindow();
  for (std::size_t i = 0; i < rows.size(); ++i)
    screen_.writeText(1, static_cast<int>(i) + 1, rows[i], c.alertText);
  // The box answers with its own command; the caller's selected command stays as it was, so a
  // box shown inside the menus (help missing, say) does not choose anything there.
  Command answer = Command::kNone;
  do {
    // Drawn again on every round, as a help page may have been shown since. Keys that are not on
    // the line just bring another round.
    drawStatusLine(currentStatusLine_);
    keyboard_.waitForKey();
    answer = statusKeyCommand(*currentStatusLine_);
    if (answer == Command::kBoxHelp) showHelp(helpTopic.empty() ? msg : helpTopic);
  } while (answer != Command::kRetry && answer != Command::kExit);
  screen_.closeWindow();
  currentStatusLine_ = remembered;
  drawStatusLine(currentStatusLine_);
  return answer;
}

}  // namespace kavri
