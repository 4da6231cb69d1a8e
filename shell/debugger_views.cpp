#include "shell/debugger_views.h"

#include "shell/commands.h"

namespace kavri {

DebuggerViews::DebuggerViews(Toolkit& tk, Target& target, const Settings& settings,
                             Dispatcher& dispatcher)
    : tk_(tk),
      registers_(target.registers()),
      settings_(settings),
      dispatcher_(dispatcher),
      registerWindow_(tk.screen, tk.forms, target.registers(), &registerStatus_),
      memoryWindow_(tk.screen, tk.keyboard, tk.menus, dispatcher, target.memoryLink(),
                    &memoryStatus_),
      portWindow_(tk.screen, tk.keyboard, tk.menus, dispatcher, target.memoryLink(), tk.heap,
                  &portStatus_,
                  [this] {
                    return ExcludedPorts{settings_.loPort(), settings_.hiPort()};
                  }),
      stackWindow_(tk.screen, target.memoryLink(), target.registers()),
      console_(target.console()),
      consoleWindow_(tk.screen, target.console()) {}

void DebuggerViews::registerCommands(Dispatcher& d) {
  d.on(Command::kEdRegisters, [this] { editRegisters(); });
  d.on(Command::kClearRegisters, [this] { clearRegisters(); });
  d.on(Command::kVisStack, [this] { visStack(); });
  d.on(Command::kVisMemory, [this] { showMemory(); });
  d.on(Command::kEdMemory, [this] { editMemory(); });
  d.on(Command::kVisPort, [this] { showPorts(); });
  d.on(Command::kEdPort, [this] { editPorts(); });
  d.on(Command::kZeroTStates, [this] { zeroTStates(); });
  d.on(Command::kConsole, [this] { showConsole(); });
}

// A window's read key is the hot key of its Vis command.
void DebuggerViews::buildStatusLines() {
  using C = Command;
  Menus& m = tk_.menus;
  const char* enter = "~\x11\xC4\xD9~ Edit";
  registerStatus_ = {
      statusKey(m, "~F1~ Help", C::kHelp), statusKey(m, "~Alt-n~ Convers", C::kWindowConvers),
      statusKey(m, "~Alt-F6~ Azzera", C::kClearRegisters), statusKey(m, enter, C::kWindowEdit),
      statusKey(m, "~Ctrl-F3~ T=0", C::kZeroTStates)};
  memoryStatus_ = {
      statusKey(m, "~F1~ Help", C::kHelp), statusKey(m, "~Alt-F4~ Read", C::kVisMemory),
      statusKey(m, "~Alt-N~ Convers", C::kWindowConvers), statusKey(m, enter, C::kWindowEdit)};
  portStatus_ = {statusKey(m, "~F1~ Help", C::kHelp), statusKey(m, "~Alt-F5~ Read", C::kVisPort),
                 statusKey(m, "~Alt-N~ Convers", C::kWindowConvers),
                 statusKey(m, enter, C::kWindowEdit)};
  stackStatus_ = {statusKey(m, "~F1~ Help", C::kHelp), statusHint(m, "~\x18~ Scroll Up", key::kUp),
                  statusHint(m, "~\x19~ Scroll Down", key::kDown)};
  consoleStatus_ = {statusKey(m, "~F1~ Help", C::kHelp), statusHint(m, "~Esc~ Exit", key::kEsc),
                    statusHint(m, "Keys to program", key::kNone)};
}

std::vector<const StatusLine*> DebuggerViews::statusLines() const {
  return {&registerStatus_, &memoryStatus_, &portStatus_, &stackStatus_, &consoleStatus_};
}

namespace {
struct Frame {
  WindowRect rect;
  std::uint8_t Colours::*attr;
};
constexpr Frame kFrames[] = {{RegisterWindow::kWindow, &Colours::registersFrame},
                             {MemoryWindow::kWindow, &Colours::memoryFrame},
                             {PortWindow::kWindow, &Colours::portsFrame},
                             {StackWindow::kWindow, &Colours::memoryFrame}};
}  // namespace

void DebuggerViews::open() {
  registerWindow_.open();
  memoryWindow_.open();
  portWindow_.open();
  stackWindow_.open();
  open_ = true;
  current_.fill(true);
}

// The register window's edge is drawn at every current state too: the PC's routine changes
// with the registers.
void DebuggerViews::setCurrent(View v, bool current) {
  const bool changed = current_[v] != current;
  current_[v] = current;
  if (!open_ || (!changed && (v != kRegisters || !current))) return;
  const Frame& f = kFrames[v];
  const Colours& c = tk_.screen.colours();
  const int inner = f.rect.right - f.rect.left - 1;
  if (current) {
    // An interrupt note holds the register window's edge until the next stop.
    if (v == kRegisters && interruptNote_) return;
    tk_.screen.drawFrameNote(f.rect, v == kRegisters ? pcName() : std::string(), c.*f.attr,
                             c.*f.attr);
    return;
  }
  if (v == kRegisters) interruptNote_ = false;
  const std::string_view note =
      inner >= static_cast<int>(kNotCurrentNote.size()) ? kNotCurrentNote : kNotCurrentShort;
  tk_.screen.drawFrameNote(f.rect, note, c.*f.attr, c.alertFrame);
}

void DebuggerViews::showInterrupt(std::string_view note) {
  if (!open_ || !current_[kRegisters] || (note.empty() && !interruptNote_)) return;
  interruptNote_ = !note.empty();
  if (!interruptNote_) {
    setCurrent(kRegisters, true);  // the PC's routine again
    return;
  }
  const Frame& f = kFrames[kRegisters];
  const Colours& c = tk_.screen.colours();
  tk_.screen.drawFrameNote(f.rect, note, c.*f.attr, c.alertFrame);
}

namespace {
// How often the Console window looks for output while the program runs.
constexpr std::uint32_t kConsolePollMs = 40;
}  // namespace

void DebuggerViews::showConsole() {
  tk_.menus.setHelpContext(commandInfo(Command::kConsole).helpTopic);
  const StatusLine* outer = tk_.menus.enterStatusLine(&consoleStatus_);
  tk_.menus.drawStatusLine(&consoleStatus_);
  tk_.screen.showCursor(false);
  consoleWindow_.takeOutput();
  consoleWindow_.open();
  for (;;) {
    if (programRunning_) {
      while (!tk_.keyboard.pollKey()) {
        if (consoleWindow_.takeOutput()) consoleWindow_.draw();
        tk_.clock.delayMs(kConsolePollMs);
      }
    } else {
      tk_.keyboard.waitForKey();
    }
    const KeyCode k = tk_.keyboard.takeKey();
    if (k == key::kEsc) break;
    if (k == key::kF1) {
      tk_.help.showHelp(commandInfo(Command::kConsole).helpTopic);
      continue;
    }
    // A character or control key is the program's; keys without one (F-keys, Alt-) are not.
    const auto ch = static_cast<std::uint8_t>(k & 0xFF);
    if (ch != 0 && ch < 0x7F) console_.send(ch);
    if (consoleWindow_.takeOutput()) consoleWindow_.draw();
  }
  consoleWindow_.close();
  tk_.menus.leaveStatusLine(outer);
}

void DebuggerViews::setSymbols(const SymbolLookup* symbols) {
  symbols_ = symbols;
  memoryWindow_.setSymbols(symbols);
}

void DebuggerViews::showPcName() {
  if (current_[kRegisters]) setCurrent(kRegisters, true);
}

// A name too long for the edge keeps its start and its offset, with ".." where it was cut.
std::string DebuggerViews::pcName() const {
  if (symbols_ == nullptr) return {};
  const std::optional<NearName> near = symbols_->nearest(registers_.pc());
  if (!near) return {};
  std::string text = nearNameText(*near);
  if (text.size() > kPcNameMax) {
    const std::string offset = near->offset != 0 ? text.substr(near->name.size()) : "";
    text = std::string(near->name.substr(0, kPcNameMax - 2 - offset.size())) + ".." + offset;
  }
  return " " + text + " ";
}

void DebuggerViews::markNotCurrent() {
  for (int v = 0; v < kViews; ++v) setCurrent(static_cast<View>(v), false);
}

void DebuggerViews::refreshMemory() {
  memoryWindow_.refresh();
  setCurrent(kMemory, true);  // a value that did not arrive shows "--" of its own
}

void DebuggerViews::refreshPorts() {
  portWindow_.refresh();
  setCurrent(kPorts, true);
}

void DebuggerViews::showStack() {
  stackWindow_.showAroundSp();
  setCurrent(kStack, true);
}

void DebuggerViews::bringUpToDate() {
  registerWindow_.redrawMarkingChanges();
  interruptNote_ = false;  // a stop's interrupt note lasts until the next stop
  setCurrent(kRegisters, true);
  showStack();
  // A window Refr. leaves alone shows what it read before the run, which the run may have
  // changed: its frame says so until it is read again.
  if (settings_.refreshMemory()) {
    refreshMemory();
  } else {
    memoryWindow_.clearChanges();
    setCurrent(kMemory, false);
  }
  if (settings_.refreshPort()) {
    refreshPorts();
  } else {
    portWindow_.clearChanges();
    setCurrent(kPorts, false);
  }
}

namespace {
// The count row fills the register window's width.
constexpr auto kCountWidth =
    static_cast<std::size_t>(RegisterWindow::kWindow.right - RegisterWindow::kWindow.left - 1);
}  // namespace

void DebuggerViews::countRun(RunTStates run) {
  tStates_.add(run);
  registerWindow_.setCountRow(tStates_.text(kCountWidth));
}

void DebuggerViews::takeBack(RunTStates step) {
  tStates_.takeBack(step);
  registerWindow_.setCountRow(tStates_.text(kCountWidth));
}

void DebuggerViews::showRunSoFar(RunTStates run) {
  registerWindow_.setCountRow(tStates_.text(kCountWidth, run));
}

void DebuggerViews::resetCount() {
  showInterrupt({});  // what the last step took is not the board's state after a reset
  tStates_.reset();
  registerWindow_.setCountRow(tStates_.text(kCountWidth));
}

void DebuggerViews::zeroTStates() {
  tStates_.zero();
  registerWindow_.setCountRow(tStates_.text(kCountWidth));
}

void DebuggerViews::editRegisters() {
  tk_.menus.setHelpContext(commandInfo(Command::kEdRegisters).helpTopic);
  // After every key the stack window follows SP.
  registerWindow_.edit([this] { showStack(); });
  setCurrent(kRegisters, true);  // what the next run sends is what the user sees
}

void DebuggerViews::clearRegisters() {
  registerWindow_.azzera(settings_.stackPointer());
  setCurrent(kRegisters, true);
}

// Up and Down move the first address shown by one byte (wrapping round the 64K) until Esc; the
// SP row keeps its colour wherever it is.
void DebuggerViews::visStack() {
  tk_.menus.setHelpContext(commandInfo(Command::kVisStack).helpTopic);
  const Colours& c = tk_.screen.colours();
  const WindowRect& w = StackWindow::kWindow;
  const StatusLine* outerStatus = tk_.menus.enterStatusLine(&stackStatus_);
  tk_.screen.openPane(w.left, w.top, w.right, w.bottom, StackWindow::kTitle, c.memoryFrame,
                      c.memoryFrame);
  tk_.screen.showCursor(false);
  tk_.console.setTextAttr(c.stackText);
  showStack();
  Keyboard& keyboard = tk_.keyboard;
  keyboard.clearKey();
  while (keyboard.lastKey() != key::kEsc) {
    keyboard.waitForKey();
    if (keyboard.lastKey() == key::kUp) stackWindow_.scroll(-1);
    if (keyboard.lastKey() == key::kDown) stackWindow_.scroll(1);
    tk_.menus.select(tk_.menus.statusKeyCommand(stackStatus_));
    if (dispatcher_.helpKeyCheck()) tk_.menus.drawStatusLine(&stackStatus_);
  }
  tk_.screen.closePane();
  tk_.menus.leaveStatusLine(outerStatus);
  keyboard.clearKey();
}

void DebuggerViews::showMemory() {
  refreshMemory();
}

void DebuggerViews::editMemory() {
  tk_.menus.setHelpContext(commandInfo(Command::kEdMemory).helpTopic);
  memoryWindow_.edit();
  setCurrent(kMemory, true);
}

void DebuggerViews::showPorts() {
  refreshPorts();
}

void DebuggerViews::editPorts() {
  tk_.menus.setHelpContext(commandInfo(Command::kEdPort).helpTopic);
  portWindow_.edit();
  setCurrent(kPorts, true);
}

}  // namespace kavri
