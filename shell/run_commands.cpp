// Run control: the target reset, Prog Reset, Step, Go slow, Go Fast, and the execution-line
// bookkeeping around every run.
#include "base/numfmt.h"
#include "shell/app.h"
#include "shell/commands.h"

namespace kavri {

namespace {
constexpr WindowRect kResetWindow{23, 10, 57, 12};
constexpr WindowRect kFastStepWindow{32, 10, 48, 12};
constexpr std::uint32_t kResetOkPauseMs = 1000;
}  // namespace

bool App::targetReset() {
  keyboard_.clearKey();
  registers_.setSp(settings_.stackPointer());
  runLink_.setConfig(settings_.link());
  runLink_.setUp();  // Com-Port, TimeOut and Baud.Rate

  const Colours& c = screen_.colours();
  const WindowRect& w = kResetWindow;
  screen_.openWindow(w.left, w.top, w.right, w.bottom, " Reset ", c.alertFrame, c.alertFrame);
  console_.setTextAttr(c.alertText);
  console_.clearWindow();
  bool answered = false;
  do {
    answered = runLink_.resetHandshake();
    if (answered) {
      console_.clearWindow();
      screen_.writeText(10, 1, "Reset OK", c.alertText);
      keyboard_.present();
      clock_.delayMs(kResetOkPauseMs);
    } else {
      screen_.writeText(1, 1, "Press Reset button of emulator", c.alertText);
    }
    // Esc ends the loop; any other key read here is thrown away.
  } while (!answered && keyboard_.lastKey() != key::kEsc &&
           !(keyboard_.pollKey() && keyboard_.lastKey() == key::kEsc));
  screen_.closeWindow();
  keyboard_.clearKey();
  objectTransfer_ = true;
  menus_.setErrorBoxesEnabled(true);
  if (answered) checkBuiltInMonitor();
  return answered;
}

// The built-in board's monitor keeps its register block and Real time address where it was
// built to; a configuration that names other addresses would have every run read registers the
// monitor never wrote, so the user is told at each reset.
void App::checkBuiltInMonitor() {
  const LinkConfig& config = settings_.link();
  if (ports_.attached(runLink_.portNumber())) return;
  const BoardOptions& board = options_.board;
  if (config.pBufReg == board.registerBlock && config.addrRtg == board.realTimeStart) return;
  menus_.errorBox(false,
                  "Built-in board: its monitor needs PBufReg " + hexText(board.registerBlock, 4) +
                      " and Addr Rtg " + hexText(board.realTimeStart, 4),
                  commandInfo(Command::kConfig).helpTopic);
}

// The register, memory, I/O port and stack windows.
void App::openDebuggerWindows() {
  registerWindow_.open();
  memoryWindow_.open();
  portWindow_.open();
  stackWindow_.open();
}

// The register window and the stack window from SP - 4; the memory and port windows when
// Refr.Memory and Refr.Port are on.
void App::bringViewsUpToDate() {
  registerWindow_.redraw();
  stackWindow_.showAroundSp();
  if (settings_.refreshMemory()) memoryWindow_.refresh();
  if (settings_.refreshPort()) portWindow_.refresh();
}

void App::progReset() {
  executionLine_.forget();
  editor_.redrawLines();
}

// The execution line becomes current through the editor, so the editor's window row follows it
// and the page stays put when the line is on it.
void App::beginRun() {
  const int start = executionLine_.begin(lines_.currentLine());
  if (start != lines_.currentLine()) editor_.goToLine(start);
}

void App::followPc() {
  const PcLine at = findPcLine(lines_, registers_.pc());
  if (!at.inSource && !(settings_.autoDecompile() && decompileAtPc())) executionLine_.forget();
  editor_.goToLine(at.line);
  bringViewsUpToDate();
}

// Auto-Decompile: the instruction at the PC read from the target and disassembled into the last
// line of the source, which then is the PC's line. False when no byte arrived (the link has
// said why) and nothing was written.
bool App::decompileAtPc() {
  constexpr std::size_t kBytesAtPc = 50;
  const std::uint16_t pc = registers_.pc();
  lines_.setCurrentLine(lines_.lineCount());
  const auto bytes = memLink_.dataBuffer().first(kBytesAtPc);
  const std::size_t arrived = memLink_.readMemoryBlock(pc, bytes);
  if (arrived == 0) return false;
  disassembler_.disassemble(bytes.first(arrived), pc, static_cast<std::uint16_t>(arrived), 1,
                            progressUi());
  lines_.setModified(true);  // the source now holds a line no file has
  return true;
}

std::uint16_t App::currentLineAddress() const {
  return parseHex(lines_.line(lines_.currentLine()).address());
}

void App::stepOnce() {
  registers_.setPc(currentLineAddress());
  runLink_.stepExchange(registers_);
  followPc();
}

void App::step() {
  if (!makeObjectCurrent()) return;
  beginRun();
  stepOnce();
  endRun();
}

// Steps Speed ms apart until the last line of the source is reached, a key is pressed (it is
// read and thrown away) or the line fails. A HALT keeps the PC where it is, so only a key ends a
// run that reaches one before the last line.
void App::goSlow() {
  if (!makeObjectCurrent()) return;
  beginRun();
  do {
    clock_.delayMs(static_cast<std::uint32_t>(settings_.speed()));
    stepOnce();
  } while (lines_.currentLine() < lines_.lineCount() && !keyboard_.pollKey() && !runLink_.failed());
  keyboard_.clearKey();
  endRun();
}

// Runs the program free up to a breakpoint or Esc. Without breakpoints, I is loaded with Id
// Board first. A failure while the breakpoints are placed ends the command with the registers
// as they were (the link has put back the bytes it replaced).
void App::goFast() {
  if (!makeObjectCurrent()) return;
  beginRun();
  const Colours& c = screen_.colours();
  const WindowRect& w = kFastStepWindow;
  screen_.openWindow(w.left, w.top, w.right, w.bottom, " Fast Step ", c.dialogBody, c.dialogBody);
  console_.setTextAttr(c.dialogAccent);
  console_.clearWindow();
  screen_.writeText(1, 1, " Running", c.dialogAccent);
  keyboard_.present();
  if (breakpoints_.empty()) registers_.setI(settings_.idBoard());
  registers_.setPc(currentLineAddress());
  const GoOutcome outcome = runLink_.goExchange(registers_, breakpoints_.addresses());
  screen_.closeWindow();
  if (outcome != GoOutcome::kAbandoned) followPc();
  endRun();
}

}  // namespace kavri
