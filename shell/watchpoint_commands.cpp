// The Watchpoints window and the note of a run that a watch stopped.
#include "shell/watchpoint_commands.h"

#include <algorithm>

#include "base/numfmt.h"
#include "shell/commands.h"

namespace kavri {

namespace {
// Less the frame, this leaves 27 columns, the width drawRow pads to, and 8 rows, one for each
// possible watchpoint.
constexpr WindowRect kWatchWindow{26, 3, 54, 12};
constexpr int kRows = static_cast<int>(WatchDevice::kMax);
// The row number and ": " take columns 1 to 4, so the editable text begins at column 5.
constexpr int kTextColumn = 5;
constexpr int kTextLength = 16;  // "9000-900F RWIO" with room for blanks
}  // namespace

void WatchpointCommands::registerCommands(Dispatcher& d) {
  d.on(Command::kWatchpoints, [this] { editWatchpoints(); });
}

void WatchpointCommands::buildStatusLines(const StatusLine& formStatus) {
  status_ = formStatus;
  status_.push_back(statusHint(tk_.menus, "~Canc~ Cancel", key::kDel));
}

bool WatchpointCommands::set(std::vector<Watchpoint> list) {
  if (!target_.builtIn()) {
    tk_.menus.errorBox(false, kExternalBoard, commandInfo(Command::kWatchpoints).helpTopic);
    return false;
  }
  // Entries past the limit are dropped from the end without a message, and the result is still
  // true.
  if (list.size() > WatchDevice::kMax) list.resize(WatchDevice::kMax);
  list_ = std::move(list);
  target_.setWatchpoints(list_);
  return true;
}

// Builds one sentence from the hits. Watchpoint numbers count from 1 and are named once each, in
// the order they were first hit. A write to 9000 that turns 00 into 41, seen by the first
// watchpoint from PC 8003, gives "Watchpoint 1: 9000 written 00->41 by the instruction at PC
// 8003". No hits give an empty text.
std::string WatchpointCommands::noteText(const WatchDevice::Hits& hits) {
  if (hits.hits.empty()) return {};
  std::vector<std::size_t> numbers;
  bool onePc = true;
  for (const WatchHit& h : hits.hits) {
    if (std::ranges::find(numbers, h.watchpoint + 1) == numbers.end())
      numbers.push_back(h.watchpoint + 1);
    // The interrupt flag must agree as well as the PC, because the two cases are worded
    // differently. Only then can one closing phrase stand for all the listed accesses; otherwise
    // each access gets its own.
    onePc = onePc && h.pc == hits.hits.front().pc && h.interrupt == hits.hits.front().interrupt;
  }
  const auto by = [](const WatchHit& h) {
    return (h.interrupt ? " by the interrupt taken after PC " : " by the instruction at PC ") +
           hexText(h.pc, 4);
  };
  std::string text = numbers.size() == 1 ? "Watchpoint " : "Watchpoints ";
  for (std::size_t i = 0; i < numbers.size(); ++i)
    text += (i ? ", " : "") + std::to_string(numbers[i]);
  text += ":";
  for (std::size_t i = 0; i < hits.hits.size(); ++i) {
    const WatchHit& h = hits.hits[i];
    text += i ? ", " : " ";
    switch (h.kind) {
      case kWatchWrite:
        text +=
            hexText(h.address, 4) + " written " + hexText(h.before, 2) + "->" + hexText(h.value, 2);
        break;
      case kWatchRead:
        text += hexText(h.address, 4) + " read " + hexText(h.value, 2);
        break;
      case kWatchIn:
        text += "IN port " + hexText(h.address, 2) + " read " + hexText(h.value, 2);
        break;
      case kWatchOut:
        text += "OUT port " + hexText(h.address, 2) + " written " + hexText(h.value, 2);
        break;
    }
    if (!onePc) text += by(h);
  }
  if (hits.more > 0) text += ", and " + std::to_string(hits.more) + " more accesses";
  if (onePc) text += by(hits.hits.front());
  return text;
}

// The rows in use and the first free one. Enter types a row ("9000-900F RW"; a refused one comes
// back with the reason and the column, the text kept), Del empties it. What is on the screen is
// the board's: each change reaches it at once.
void WatchpointCommands::editWatchpoints() {
  if (!target_.builtIn()) {
    tk_.menus.errorBox(false, kExternalBoard, commandInfo(Command::kWatchpoints).helpTopic);
    return;
  }
  const Colours& c = tk_.screen.colours();
  // The status line in use before is kept here and handed back when the window closes.
  const StatusLine* outerStatus = tk_.menus.enterStatusLine(&status_);
  tk_.menus.drawStatusLine(&status_);
  tk_.openBox(kWatchWindow, " Watchpoints ", c.formFrame, c.formField);

  const auto count = [&] { return static_cast<int>(list_.size()); };
  const auto drawRow = [&](int k, bool selected) {
    const auto i = static_cast<std::size_t>(k - 1);
    const std::string text = i < list_.size() ? watchpointText(list_[i]) : std::string();
    tk_.screen.writeText(1, k, padRight(decText(k, 2) + ": " + text, 27),
                         selected ? c.formFieldSelected : c.formField);
  };
  const auto drawRows = [&] {
    tk_.console.clearWindow();
    // One row more than the list is drawn, the free row for a new entry: 3 watchpoints give rows 1
    // to 4, while 8 still give 8.
    for (int k = 1; k <= std::min(count() + 1, kRows); ++k) drawRow(k, false);
  };
  drawRows();
  int k = 1;
  drawRow(k, true);
  // The loop tests the last key before it waits for one, so an Esc left from earlier would close
  // the window at once.
  tk_.keyboard.clearKey();
  while (tk_.keyboard.lastKey() != key::kEsc) {
    tk_.keyboard.waitForKey();
    const KeyCode pressed = tk_.keyboard.lastKey();
    if (pressed == key::kUp && k > 1) {
      drawRow(k, false);
      drawRow(--k, true);
    } else if (pressed == key::kDown && k <= count() && k < kRows) {
      drawRow(k, false);
      drawRow(++k, true);
    } else if (pressed == key::kEnter) {
      const auto i = static_cast<std::size_t>(k - 1);
      std::string text = i < list_.size() ? watchpointText(list_[i]) : std::string();
      // Asks again after each refused text, until a text is accepted or the field is left.
      for (;;) {
        bool changed = false;
        const std::string typed =
            tk_.keyboard.inputLine(kTextColumn, k, text, kTextLength, false, &changed);
        // Leaving the field by another key, or by Enter with nothing changed, skips set(), so the
        // board keeps its watches and the hits collected so far.
        if (tk_.keyboard.lastKey() != key::kEnter || !changed) break;
        const ParsedWatchpoint read = symbols_ == nullptr
                                          ? parseWatchpoint(typed)
                                          : parseWatchpoint(typed, [this](std::string_view name) {
                                              return symbols_->addressOf(name);
                                            });
        if (read.watchpoint) {
          // The edit is made on a copy, so list_ changes only through set(), together with the
          // board. The cursor is never past the first free row, so an index outside the list means
          // exactly one new entry at its end.
          std::vector<Watchpoint> next = list_;
          if (i < next.size())
            next[i] = *read.watchpoint;
          else
            next.push_back(*read.watchpoint);
          set(std::move(next));
          break;
        }
        tk_.menus.errorBox(false,
                           "Watchpoint: " + read.error->reason + " at column " +
                               std::to_string(read.error->column),
                           commandInfo(Command::kWatchpoints).helpTopic);
        text = typed;
      }
      tk_.keyboard.clearKey();  // Esc leaves the field, not the window
      drawRows();
      drawRow(k, true);
    } else if (pressed == key::kDel && k <= count()) {
      std::vector<Watchpoint> next = list_;
      next.erase(next.begin() + (k - 1));
      set(std::move(next));
      drawRows();
      // The later entries have moved up, so the same k now shows the next one, or the free row:
      // deleting row 3 of 3 leaves 2 entries and the cursor on row 3.
      k = std::min(k, count() + 1);
      drawRow(k, true);
    }
    if (tk_.menus.statusKeyCommand(status_) == Command::kHelp) {
      tk_.help.showHelp(commandInfo(Command::kWatchpoints).helpTopic);
      // An Esc that closed the help must not be taken by the loop condition as leaving this window
      // too.
      tk_.keyboard.clearKey();
      tk_.menus.drawStatusLine(&status_);
    }
  }
  drawRow(k, false);
  tk_.screen.closeWindow();
  tk_.menus.leaveStatusLine(outerStatus);
  tk_.keyboard.clearKey();
}

}  // namespace kavri
