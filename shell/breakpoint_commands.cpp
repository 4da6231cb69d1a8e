// The breakpoint commands: Toggle Brk-Ptr on the editor's line, the Break-Points window, and
// the clean-up of the list after a Compile.
#include <bitset>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "base/numfmt.h"
#include "shell/breakpoint_commands.h"
#include "shell/commands.h"

namespace kavri {

namespace {
constexpr WindowRect kBreakpointWindow{30, 2, 50, 13};
constexpr WindowRect kConditionWindow{5, 15, 75, 17};
constexpr int kConditionLength = 68;
// A row holds "nn:aaaa " and as much of the condition as fits; a cut one ends in the mark.
constexpr std::size_t kRowWidth = 19;
constexpr char kConditionCut = '\xAF';
constexpr int kRows = static_cast<int>(BreakpointList::kMax);
constexpr int kAddressColumn = 4;
constexpr std::string_view kListFull = "Break-Points full: 9 are set, none added";
constexpr std::string_view kNotHex = "Not a hex address: the entry is unchanged";
// A name is typed where the address stands and runs on over the blanks after it.
constexpr int kTypedMax = 15;

}  // namespace

void BreakpointCommands::registerCommands(Dispatcher& d) {
  d.on(Command::kToggleBreakpoint, [this] { toggleBreakpoint(); });
  d.on(Command::kEditBreakpoints, [this] { editBreakpoints(); });
}

void BreakpointCommands::buildStatusLines(const StatusLine& formStatus) {
  status_ = formStatus;
  status_.push_back(statusHint(tk_.menus, "~Canc~ Cancel", key::kDel));
  status_.push_back(statusHint(tk_.menus, "~F2~ Cond.", key::kF2));
}

// A condition's name: the program's labels and the loaded symbols when they are given, else the
// labels alone; as written, then in upper case, as the editor stores labels.
std::optional<std::uint16_t> BreakpointCommands::addressOf(std::string_view name) const {
  const auto find = [this](std::string_view n) {
    return symbols_ != nullptr ? symbols_->addressOf(n) : program_.labels.value(n);
  };
  if (const auto v = find(name)) return v;
  std::string upper(name);
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return find(upper);
}

void BreakpointCommands::startRun() {
  hits_.assign(list_.size(), 0);
}

BreakpointCommands::Verdict BreakpointCommands::reached(std::uint16_t pc, const RegisterBlock& regs,
                                                        const StopCondition::MemoryReader& memory) {
  hits_.resize(list_.size(), 0);
  Verdict verdict{false, {}};
  bool any = false;
  const StopCondition::Resolver resolve = [this](std::string_view n) { return addressOf(n); };
  for (std::size_t i = 0; i < list_.size(); ++i) {
    if (list_.addresses()[i] != pc) continue;
    any = true;
    const StopCondition::Parsed parsed = StopCondition::parse(list_.condition(i));
    if (!parsed.condition) {  // stored only when read without error; said all the same
      verdict = {true, "Break-Point " + hexText(pc, 4) + ": " + conditionErrorText(*parsed.error)};
      continue;
    }
    const StopCondition::Value v = parsed.condition->evaluate(regs, resolve, memory);
    if (!v.holds) {
      verdict = {true, "Break-Point " + hexText(pc, 4) + " stopped: " + v.reason};
      continue;
    }
    if (*v.holds && ++hits_[i] >= parsed.condition->count()) verdict.stop = true;
  }
  if (!any) verdict.stop = true;  // not the user's: a temporary one, or no breakpoint at all
  return verdict;
}

void BreakpointCommands::editCondition(std::size_t index) {
  const Colours& c = tk_.screen.colours();
  tk_.openBox(kConditionWindow, " Condition of " + hexText(list_.addresses()[index], 4) + " ",
              c.formFrame, c.formField);
  std::string text = list_.condition(index);
  for (;;) {
    tk_.console.clearWindow();
    bool changed = false;
    const std::string typed = tk_.keyboard.inputLine(1, 1, text, kConditionLength, false, &changed);
    if (tk_.keyboard.lastKey() != key::kEnter) break;  // Esc: the condition stays as it was
    const StopCondition::Parsed parsed = StopCondition::parse(typed);
    if (parsed.condition) {
      list_.setCondition(index, parsed.condition->always() && parsed.condition->count() == 1
                                    ? std::string()
                                    : typed);
      break;
    }
    // Refused: the box says where, and the text comes back to be put right.
    tk_.menus.errorBox(false, conditionErrorText(*parsed.error),
                       commandInfo(Command::kEditBreakpoints).helpTopic);
    text = typed;
  }
  tk_.keyboard.clearKey();
  tk_.screen.closeWindow();
}

// Hex digits are an address as before; other text is a name the symbols know.
std::optional<std::uint16_t> BreakpointCommands::typedAddress(std::string_view typed) const {
  if (const std::optional<std::uint16_t> hex = typedHex(typed)) return hex;
  const std::size_t from = typed.find_first_not_of(' ');
  if (symbols_ == nullptr || from == std::string_view::npos) return std::nullopt;
  typed = typed.substr(from, typed.find_last_not_of(' ') - from + 1);
  return symbols_->addressOf(typed);
}

std::string BreakpointCommands::notAnAddress(std::string_view typed) const {
  // Text that begins with a digit was meant as a number.
  const std::size_t from = typed.find_first_not_of(' ');
  if (symbols_ == nullptr || from == std::string_view::npos ||
      (typed[from] >= '0' && typed[from] <= '9'))
    return std::string(kNotHex);
  const std::string_view name = typed.substr(from, typed.find_last_not_of(' ') - from + 1);
  return "Not a hex address or a known name: \"" + std::string(name) + "\"; the entry is unchanged";
}

void BreakpointCommands::toggleBreakpoint() {
  const std::uint16_t address = program_.currentLineAddress();
  if (!list_.toggle(address)) tk_.menus.errorBox(false, kListFull);
  editor_.redrawLines();
}

// The lines before the first END say where lines start and which bytes lie inside their code
// (a line's bytes after its first). A CFh inside an instruction would change it, so such an
// address goes whatever its origin; one set on a line also goes when no line starts there any
// more. A typed address outside the program's code stays: the source does not describe it.
void BreakpointCommands::pruneBreakpoints() {
  std::bitset<0x10000> starts, inside;
  for (int j = 1; j <= program_.lines.lineCount(); ++j) {
    const SourceLine& line = program_.lines.line(j);
    if (line.instruction() == "END") break;
    const std::optional<std::uint16_t> address = typedHex(line.address());
    if (!address) continue;
    starts.set(*address);
    const std::size_t size =
        mnemonicOf(line.instruction()) == "DEFM" ? line.extension().size() : line.code().size() / 2;
    for (std::size_t k = 1; k < size; ++k) inside.set((*address + k) & 0xFFFF);
  }
  const std::vector<std::uint16_t> removed =
      list_.removeIf([&](std::uint16_t a, BreakpointOrigin origin) {
        return !starts.test(a) && (origin == BreakpointOrigin::kLine || inside.test(a));
      });
  if (removed.empty()) return;
  editor_.redrawLines();  // the box stands over the lines as the Compile left them
  std::string text =
      removed.size() == 1 ? "Compile removed Break-Point" : "Compile removed Break-Points";
  for (const std::uint16_t a : removed) text += " " + hexText(a, 4);
  tk_.menus.errorBox(false, text, commandInfo(Command::kEditBreakpoints).helpTopic);
}

void BreakpointCommands::editBreakpoints() {
  const Colours& c = tk_.screen.colours();
  const WindowRect& w = kBreakpointWindow;
  const StatusLine* outerStatus = tk_.menus.enterStatusLine(&status_);
  tk_.menus.drawStatusLine(&status_);
  tk_.openBox(w, "Break-Points", c.formFrame, c.formField);

  const auto count = [&] { return static_cast<int>(list_.size()); };
  const auto drawRow = [&](int k, bool selected) {
    const auto i = static_cast<std::size_t>(k - 1);
    std::string row = decText(k, 2) + ":";
    if (i < list_.size()) {
      row += hexText(list_.addresses()[i], 4);
      if (const std::string& cond = list_.condition(i); !cond.empty()) {
        row += " " + cond;
        if (row.size() > kRowWidth) row = row.substr(0, kRowWidth - 1) + kConditionCut;
      }
    } else {
      row += "    ";
    }
    // The whole row, over what a typed name left beyond the address too.
    static_assert(kAddressColumn + kTypedMax - 1 <= static_cast<int>(kRowWidth));
    tk_.screen.writeText(1, k, padRight(row, kRowWidth),
                         selected ? c.formFieldSelected : c.formField);
  };
  // The rows in use and the first free one; the window has nine.
  const auto drawRows = [&] {
    for (int k = 1; k <= std::min(count() + 1, kRows); ++k) drawRow(k, false);
  };
  drawRows();
  int k = 1;
  drawRow(k, true);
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
      const bool fresh = k > count();
      const auto i = static_cast<std::size_t>(k - 1);
      const std::string before = fresh ? "    " : hexText(list_.addresses()[i], 4);
      bool changed = false;
      const std::string typed =
          tk_.keyboard.inputLine(kAddressColumn, k, before, kTypedMax, false, &changed);
      if (tk_.keyboard.lastKey() == key::kEnter && changed) {
        const std::optional<std::uint16_t> address = typedAddress(typed);
        if (!address)
          tk_.menus.errorBox(false, notAnAddress(typed), kNotHexTopic);
        else if (fresh)
          list_.add(*address, BreakpointOrigin::kTyped);
        else
          list_.replace(i, *address);
      }
      // Esc leaves the field, not the window.
      tk_.keyboard.clearKey();
      drawRows();
      drawRow(k, true);
    } else if (pressed == key::kF2 && k <= count()) {
      editCondition(static_cast<std::size_t>(k - 1));
      drawRows();
      drawRow(k, true);
    } else if (pressed == key::kDel && k <= count()) {
      list_.remove(list_.addresses()[static_cast<std::size_t>(k - 1)]);
      tk_.console.clearWindow();
      drawRows();
      k = std::min(k, count() + 1);
      drawRow(k, true);
    }
    if (tk_.menus.statusKeyCommand(status_) == Command::kHelp) {
      tk_.help.showHelp(commandInfo(Command::kEditBreakpoints).helpTopic);
      tk_.keyboard.clearKey();
      tk_.menus.drawStatusLine(&status_);
    }
  }
  drawRow(k, false);
  tk_.screen.closeWindow();
  tk_.menus.leaveStatusLine(outerStatus);
  tk_.keyboard.clearKey();
  editor_.redrawLines();
}

}  // namespace kavri
