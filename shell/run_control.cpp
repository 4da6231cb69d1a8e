// Run control: the target reset, Prog Reset, Step, Go slow, Go Fast, and the execution-line
// bookkeeping around every run.
#include "shell/run_control.h"
#include "base/numfmt.h"
#include "shell/commands.h"

namespace kavri {

namespace {
constexpr WindowRect kResetWindow{23, 10, 57, 12};
constexpr WindowRect kFastStepWindow{32, 10, 48, 12};
constexpr std::uint32_t kResetOkPauseMs = 1000;
constexpr std::string_view kMayStillRun =
    "The program may still run: press the board's reset button, then Reset";
constexpr std::string_view kNoBaudRate = "Baud.Rate 0 is no rate: the line keeps its last one";
}  // namespace

RunControl::RunControl(const Parts& p)
    : tk_(p.tk),
      program_(p.program),
      editor_(p.editor),
      target_(p.target),
      settings_(p.settings),
      compiler_(p.compiler),
      views_(p.views),
      objects_(p.objects),
      breakpoints_(p.breakpoints),
      dispatcher_(p.dispatcher) {}

void RunControl::registerCommands(Dispatcher& d) {
  d.on(Command::kInitialize, [this] { initialize(); });
  d.on(Command::kReset, [this] { targetReset(); });
  d.on(Command::kProgReset, [this] { progReset(); });
  d.on(Command::kStep, [this] { step(); });
  d.on(Command::kGoSlow, [this] { goSlow(); });
  d.on(Command::kGoFast, [this] { goFast(); });
  d.on(Command::kRealTime, [this] { realTime(); });
}

void RunControl::buildStatusLines() {
  Menus& m = tk_.menus;
  realTimeStatus_ = {statusKey(m, "~F1~ Help", Command::kHelp),
                     statusKey(m, "~Esc~ Exit", Command::kExit),
                     statusKey(m, "~\x11\xC4\xD9~ Capture", Command::kCapture)};
}

void RunControl::initialize() {
  // The port refuses a divisor of 0 and keeps the rate it had; the user is told so.
  if (settings_.link().baudDivisor == 0) tk_.menus.errorBox(false, kNoBaudRate);
  targetReset();
  views_.open();
  tk_.menus.enableAllCommands();
}

bool RunControl::targetReset() {
  target_.reopenDevices();  // a device missing or gone since is looked for again by its path
  tk_.keyboard.clearKey();
  target_.registers().setSp(settings_.stackPointer());
  target_.runLink().setConfig(settings_.link());
  target_.runLink().setUp();  // Com-Port, TimeOut and Baud.Rate

  const Colours& c = tk_.screen.colours();
  const WindowRect& w = kResetWindow;
  tk_.openBox(w, " Reset ", c.alertFrame, c.alertText);
  bool answered = false;
  do {
    answered = target_.runLink().resetHandshake();
    if (answered) {
      tk_.console.clearWindow();
      tk_.screen.writeText(10, 1, "Reset OK", c.alertText);
      tk_.keyboard.present();
      tk_.clock.delayMs(kResetOkPauseMs);
    } else {
      tk_.screen.writeText(1, 1, "Press Reset button of emulator", c.alertText);
    }
    // Esc ends the loop; any other key read here is thrown away.
  } while (!answered && tk_.keyboard.lastKey() != key::kEsc &&
           !(tk_.keyboard.pollKey() && tk_.keyboard.lastKey() == key::kEsc));
  tk_.screen.closeWindow();
  tk_.keyboard.clearKey();
  objects_.setObjectTransfer();
  tk_.menus.setErrorBoxesEnabled(true);
  if (answered) checkBuiltInMonitor();
  return answered;
}

// The built-in board's monitor keeps its register block and Real time address where it was
// built to; a configuration that names other addresses would have every run read registers the
// monitor never wrote, so the user is told at each reset.
void RunControl::checkBuiltInMonitor() {
  if (const auto mismatch = target_.builtInMonitorMismatch(settings_.link()))
    tk_.menus.errorBox(false, *mismatch, commandInfo(Command::kConfig).helpTopic);
}

void RunControl::progReset() {
  executionLine_.forget();
  editor_.redrawLines();
}

// The execution line becomes current through the editor, so the editor's window row follows it
// and the page stays put when the line is on it.
void RunControl::beginRun() {
  const int start = executionLine_.begin(program_.lines.currentLine());
  if (start != program_.lines.currentLine()) editor_.goToLine(start);
}

void RunControl::followPc() {
  const PcLine at = findPcLine(program_.lines, target_.registers().pc());
  if (!at.inSource && !(settings_.autoDecompile() && decompileAtPc())) executionLine_.forget();
  editor_.goToLine(at.line);
  views_.bringUpToDate();
}

// Auto-Decompile: the instruction at the PC read from the target and disassembled into the last
// line of the source, which then is the PC's line. False when no byte arrived (the link has
// said why) and nothing was written.
bool RunControl::decompileAtPc() {
  constexpr std::size_t kBytesAtPc = 50;
  const std::uint16_t pc = target_.registers().pc();
  program_.lines.setCurrentLine(program_.lines.lineCount());
  const auto bytes = target_.memoryLink().dataBuffer().first(kBytesAtPc);
  const std::size_t arrived = target_.memoryLink().readMemoryBlock(pc, bytes);
  if (arrived == 0) return false;
  program_.disassembler.disassemble(bytes.first(arrived), pc, static_cast<std::uint16_t>(arrived),
                                    1, compiler_.progressUi());
  program_.lines.setModified(true);  // the source now holds a line no file has
  return true;
}

bool RunControl::stepOnce() {
  target_.registers().setPc(program_.currentLineAddress());
  if (!target_.runLink().stepExchange(target_.registers())) {
    afterFailedRun();
    return false;
  }
  followPc();
  return true;
}

// The registers kept their last good values and every window says it is not current. What the
// target holds is no longer known, so the next run writes the object again.
void RunControl::afterFailedRun() {
  views_.markNotCurrent();
  objects_.setObjectTransfer();
}

void RunControl::step() {
  if (!objects_.makeObjectCurrent()) return;
  beginRun();
  stepOnce();
  endRun();
}

// Steps Speed ms apart until the last line of the source is reached, a key is pressed (it is
// read and thrown away) or the line fails. A HALT keeps the PC where it is, so only a key ends a
// run that reaches one before the last line.
void RunControl::goSlow() {
  if (!objects_.makeObjectCurrent()) return;
  beginRun();
  bool stepped = true;
  do {
    tk_.clock.delayMs(static_cast<std::uint32_t>(settings_.speed()));
    stepped = stepOnce();
  } while (stepped && program_.lines.currentLine() < program_.lines.lineCount() &&
           !tk_.keyboard.pollKey());
  tk_.keyboard.clearKey();
  endRun();
}

// Runs the program free up to a breakpoint or Esc. Without breakpoints, I is loaded with Id
// Board first. A failure before the program started ends the command with the registers as
// they were; one after it leaves them as they were too, the windows saying so, and a stop that
// was not confirmed is said, with how to stop the program. Breakpoint bytes the line did not let
// the link put back are put back by the next exchange that gets through.
void RunControl::goFast() {
  if (!objects_.makeObjectCurrent()) return;
  beginRun();
  const Colours& c = tk_.screen.colours();
  const WindowRect& w = kFastStepWindow;
  tk_.openBox(w, " Fast Step ", c.dialogBody, c.dialogAccent);
  tk_.screen.writeText(1, 1, " Running", c.dialogAccent);
  tk_.keyboard.present();
  if (breakpoints_.list().empty()) target_.registers().setI(settings_.idBoard());
  target_.registers().setPc(program_.currentLineAddress());
  const GoResult result =
      target_.runLink().goExchange(target_.registers(), breakpoints_.list().addresses());
  tk_.screen.closeWindow();
  if (result.registersFetched)
    followPc();
  else if (target_.runLink().failed())
    afterFailedRun();
  if (!result.stopConfirmed) tk_.menus.errorBox(false, kMayStillRun);
  endRun();
}

}  // namespace kavri
