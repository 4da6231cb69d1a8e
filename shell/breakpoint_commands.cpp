// The breakpoint commands: Toggle Brk-Ptr on the editor's line, the Break-Points window, and
// the clean-up of the list after a Compile.
#include <algorithm>
#include <vector>

#include "base/numfmt.h"
#include "shell/app.h"
#include "shell/commands.h"

namespace kavri {

namespace {
constexpr WindowRect kBreakpointWindow{30, 2, 50, 13};
constexpr int kRows = static_cast<int>(BreakpointList::kMax);
constexpr int kAddressColumn = 4;
constexpr std::string_view kListFull = "Break-Points full: 9 are set, none added";
constexpr std::string_view kNotHex = "Not a hex address: the entry is unchanged";

// The typed text without its blanks; nullopt when what is left is empty or not all hex digits.
std::optional<std::uint16_t> typedAddress(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (!std::ranges::all_of(text, [](char c) { return hexDigit(c) >= 0; })) return std::nullopt;
  return parseHex(text);
}
}  // namespace

void App::toggleBreakpoint() {
  const std::uint16_t address = currentLineAddress();
  if (!breakpoints_.toggle(address)) menus_.errorBox(false, kListFull);
  editor_.redrawLines();
}

void App::pruneBreakpoints() {
  const std::vector<std::uint16_t> entries(breakpoints_.addresses().begin(),
                                           breakpoints_.addresses().end());
  for (const std::uint16_t e : entries) {
    const std::string t = hexText(e, 4);
    bool starts = false;
    for (int j = 1; j < lines_.lineCount(); ++j) {
      const SourceLine& line = lines_.line(j);
      if (line.instruction() == "END") break;
      if (line.address() == t) {
        starts = true;
        break;
      }
    }
    if (!starts) breakpoints_.remove(e);
  }
}

void App::editBreakpoints() {
  const Colours& c = screen_.colours();
  const WindowRect& w = kBreakpointWindow;
  const StatusLine* outerStatus = menus_.enterStatusLine(&breakpointStatus_);
  menus_.drawStatusLine(&breakpointStatus_);
  screen_.openWindow(w.left, w.top, w.right, w.bottom, "Break-Points", c.formFrame, c.formFrame);
  console_.setTextAttr(c.formField);
  console_.clearWindow();

  const auto count = [&] { return static_cast<int>(breakpoints_.size()); };
  const auto drawRow = [&](int k, bool selected) {
    const auto i = static_cast<std::size_t>(k - 1);
    const std::string entry =
        i < breakpoints_.size() ? hexText(breakpoints_.addresses()[i], 4) : std::string("    ");
    screen_.writeText(1, k, decText(k, 2) + ":" + entry,
                      selected ? c.formFieldSelected : c.formField);
  };
  // The rows in use and the first free one; the window has nine.
  const auto drawRows = [&] {
    for (int k = 1; k <= std::min(count() + 1, kRows); ++k) drawRow(k, false);
  };
  drawRows();
  int k = 1;
  drawRow(k, true);
  keyboard_.clearKey();
  while (keyboard_.lastKey() != key::kEsc) {
    keyboard_.waitForKey();
    const KeyCode pressed = keyboard_.lastKey();
    if (pressed == key::kUp && k > 1) {
      drawRow(k, false);
      drawRow(--k, true);
    } else if (pressed == key::kDown && k <= count() && k < kRows) {
      drawRow(k, false);
      drawRow(++k, true);
    } else if (pressed == key::kEnter) {
      const bool fresh = k > count();
      const auto i = static_cast<std::size_t>(k - 1);
      const std::string before = fresh ? "    " : hexText(breakpoints_.addresses()[i], 4);
      bool changed = false;
      const std::string typed = keyboard_.inputLine(kAddressColumn, k, before, 4, true, &changed);
      if (keyboard_.lastKey() == key::kEnter && changed) {
        const std::optional<std::uint16_t> address = typedAddress(typed);
        if (!address)
          menus_.errorBox(false, kNotHex);
        else if (fresh)
          breakpoints_.add(*address);
        else
          breakpoints_.replace(i, *address);
      }
      // Esc leaves the field, not the window.
      keyboard_.clearKey();
      drawRows();
      drawRow(k, true);
    } else if (pressed == key::kDel && k <= count()) {
      breakpoints_.remove(breakpoints_.addresses()[static_cast<std::size_t>(k - 1)]);
      console_.clearWindow();
      drawRows();
      k = std::min(k, count() + 1);
      drawRow(k, true);
    }
    if (menus_.statusKeyCommand(breakpointStatus_) == Command::kHelp) {
      help_.showHelp(commandInfo(Command::kEditBreakpoints).helpTopic);
      keyboard_.clearKey();
      menus_.drawStatusLine(&breakpointStatus_);
    }
  }
  drawRow(k, false);
  screen_.closeWindow();
  menus_.leaveStatusLine(outerStatus);
  keyboard_.clearKey();
  editor_.redrawLines();
}

}  // namespace kavri
