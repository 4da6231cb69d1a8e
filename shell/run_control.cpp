// Run control: the target reset, Prog Reset, Step, Go slow, Go Fast, Step Over, Step Out, Run
// to Cursor, and the execution-line and T-state bookkeeping around every run.
#include "shell/run_control.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/numfmt.h"
#include "link/monitor.h"
#include "shell/commands.h"

namespace kavri {

namespace {
constexpr WindowRect kResetWindow{23, 10, 57, 12};
constexpr WindowRect kFastStepWindow{32, 10, 48, 12};
// The box of Step Over, Step Out and Run to Cursor, wide enough for their names.
constexpr WindowRect kMoveWindow{30, 10, 50, 12};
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
      watchpoints_(p.watchpoints),
      dispatcher_(p.dispatcher) {}

void RunControl::registerCommands(Dispatcher& d) {
  d.on(Command::kInitialize, [this] { initialize(); });
  d.on(Command::kReset, [this] { targetReset(); });
  d.on(Command::kProgReset, [this] { progReset(); });
  d.on(Command::kStep, [this] { step(); });
  d.on(Command::kGoSlow, [this] { goSlow(); });
  d.on(Command::kGoFast, [this] { goFast(); });
  d.on(Command::kRealTime, [this] { realTime(); });
  d.on(Command::kStepOver, [this] { stepOver(); });
  d.on(Command::kStepOut, [this] { stepOut(); });
  d.on(Command::kRunToCursor, [this] { runToCursor(); });
  d.on(Command::kStepBack, [this] { stepBack(); });
  d.on(Command::kRaiseNmi, [this] { raiseNmi(); });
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
  if (answered) {
    views_.resetCount();
    stops_.clear();
    applyHistoryLength();
    checkBuiltInMonitor();
  }
  return answered;
}

// The built-in board's monitor keeps its register block and Real time address where it was
// built to; a configuration that names other addresses would have every run read registers the
// monitor never wrote, so the user is told at each reset.
void RunControl::checkBuiltInMonitor() {
  if (const auto mismatch = target_.builtInMonitorMismatch(settings_.link()))
    tk_.menus.errorBox(false, *mismatch, commandInfo(Command::kConfig).helpTopic);
  if (!target_.builtIn()) return;
  // Its timer and console take the configuration's values at each reset, as the link does.
  if (const auto refused = target_.setUpDevices(settings_.timer(), settings_.consolePorts()))
    tk_.menus.errorBox(false, *refused, commandInfo(Command::kConfig).helpTopic);
}

void RunControl::progReset() {
  executionLine_.forget();
  editor_.redrawLines();
}

// The execution line becomes current through the editor, so the editor's window row follows it
// and the page stays put when the line is on it.
// Every run command counts its breakpoints' hits afresh, and what a Step touched before is not
// its watches' business.
void RunControl::beginRun(int firstRunLine) {
  const int start = executionLine_.begin(firstRunLine);
  if (start != program_.lines.currentLine()) editor_.goToLine(start);
  breakpoints_.startRun();
  target_.takeWatchHits();
  watchStopped_ = false;
  stopNote_.clear();
  sayIfNotWatched();
}

void RunControl::sayIfNotWatched() {
  if (!watchpoints_.list().empty() && !target_.builtIn())
    tk_.menus.errorBox(false, WatchpointCommands::kNotWatched,
                       commandInfo(Command::kWatchpoints).helpTopic);
}

bool RunControl::watchesStopped() {
  const WatchDevice::Hits hits = target_.takeWatchHits();
  if (hits.hits.empty()) return false;
  watchStopped_ = true;
  stopNote_ = WatchpointCommands::noteText(hits);
  stopNoteTopic_ = commandInfo(Command::kWatchpoints).helpTopic;
  return true;
}

bool RunControl::userBreakpointStops() {
  if (!atUserBreakpoint()) return false;
  RegisterBlock& r = target_.registers();
  const BreakpointCommands::Verdict verdict =
      breakpoints_.reached(r.pc(), r, [this](std::uint16_t a) { return targetByte(a); });
  if (!verdict.note.empty()) {
    stopNote_ = verdict.note;
    stopNoteTopic_ = commandInfo(Command::kEditBreakpoints).helpTopic;
  }
  return verdict.stop;
}

std::optional<std::uint8_t> RunControl::targetByte(std::uint16_t address) {
  const std::uint8_t b = target_.memoryLink().readMemoryByte(address);
  if (target_.memoryLink().failed()) return std::nullopt;
  return b;
}

void RunControl::showStopNote() {
  if (stopNote_.empty()) return;
  tk_.menus.errorBox(false, stopNote_, stopNoteTopic_);
  stopNote_.clear();
}

int RunControl::programStart() const {
  const LineTable& lines = program_.lines;
  for (int n = 1; n <= lines.lineCount(); ++n)
    if (!lines.line(n).code().empty()) return n;
  return lines.currentLine();
}

// `stopped`: the board stopped there (not a step taken back), which Compare Board looks at;
// `byEsc`: Esc stopped a free run there.
void RunControl::followPc(bool stopped, bool byEsc) {
  PcLine at = findPcLine(program_.lines, target_.registers().pc());
  if (!at.inSource) {
    if (settings_.autoDecompile() && decompileAtPc())
      at = findPcLine(program_.lines, target_.registers().pc());  // the line just written
    else
      executionLine_.forget();
  }
  editor_.goToLine(at.line);
  views_.bringUpToDate();
  if (stopped && afterStop_) afterStop_(byEsc);
}

// Auto-Decompile: the instruction at the PC read from the target and disassembled into the last
// line of the source (after it when it holds work), which then is the PC's line. False when no byte
// arrived (the link has said why) and nothing was written.
bool RunControl::decompileAtPc() {
  constexpr std::size_t kBytesAtPc = 50;
  const std::uint16_t pc = target_.registers().pc();
  LineTable& lines = program_.lines;
  int at = lines.lineCount();
  // The last line is normally the empty one; one that holds work (the jump Load-Intel writes
  // there, a line typed) stays, and the PC's line goes after it.
  const SourceLine& last = lines.line(at);
  if (!last.label().empty() || !last.instruction().empty() || last.hasExtension()) {
    if (at >= LineTable::kLineLimit || !lines.setLineCount(at + 1)) return false;
    ++at;
  }
  lines.setCurrentLine(at);
  const auto bytes = target_.memoryLink().dataBuffer().first(kBytesAtPc);
  const std::size_t arrived = target_.memoryLink().readMemoryBlock(pc, bytes);
  if (arrived == 0) return false;
  program_.disassembler.disassemble(bytes.first(arrived), pc, static_cast<std::uint16_t>(arrived),
                                    1, compiler_.progressUi());
  program_.lines.setModified(true);  // the source now holds a line no file has
  return true;
}

std::optional<RunControl::Decoded> RunControl::instructionAtPc() {
  const RegisterBlock& r = target_.registers();
  std::array<std::uint8_t, 4> bytes{};
  const std::size_t arrived = target_.memoryLink().readMemoryBlock(r.pc(), bytes);
  if (arrived == 0) return std::nullopt;
  Decoded d{timeInstruction(std::span(bytes).first(arrived)),
            {.a = r.a(), .f = r.f(), .bc = r.bc(), .atHl = 0}};
  if (d.instruction.needsByteAtHl()) {
    d.state.atHl = target_.memoryLink().readMemoryByte(r.hl());
    if (target_.memoryLink().failed()) return std::nullopt;
  }
  return d;
}

bool RunControl::stepExchange(RunMeter& meter, const std::optional<Decoded>& at) {
  const RegisterBlock before = target_.registers();
  if (!target_.runLink().stepExchange(target_.registers())) {
    meter.stepped(std::nullopt);  // whether the instruction ran is not known
    afterFailedRun();
    return false;
  }
  const bool timed = at && at->instruction.complete;
  const std::optional<std::uint16_t> t =
      timed ? std::optional(at->instruction.tStatesWith(at->state)) : std::nullopt;
  meter.stepped(t);
  if (!target_.builtIn()) stops_.push(before, {t.value_or(0), t.has_value()});
  registersOnlySaid_ = false;
  return true;
}

bool RunControl::stepOnce(RunMeter& meter) {
  target_.registers().setPc(program_.currentLineAddress());
  // A board that does not count is timed by the instruction the step runs.
  const std::optional<Decoded> at = meter.boardCounts() ? std::nullopt : instructionAtPc();
  const auto before = target_.builtInInterrupts();
  if (!stepExchange(meter, at)) return false;
  followPc();
  // A step that took an interrupt ran no instruction: it ends at the handler, and the register
  // window's frame says which interrupt brought the CPU there.
  const auto after = target_.builtInInterrupts();
  views_.showInterrupt(before && after && after->count != before->count ? interruptNote(after->last)
                                                                        : std::string());
  return true;
}

std::string RunControl::interruptNote(const BoardMachine::Interrupt& taken) {
  using Kind = BoardMachine::Interrupt::Kind;
  const std::string kind = taken.kind == Kind::kNmi   ? "NMI"
                           : taken.kind == Kind::kIm0 ? "INT IM 0"
                           : taken.kind == Kind::kIm1 ? "INT IM 1"
                                                      : "INT IM 2";
  return " " + kind + " " + hexText(taken.handler, 4) + " ";
}

// NMI: an edge on the built-in board's NMI line. While Real time runs the program takes it at
// once; a stopped program takes it with a Step, which ends at 0066h and shows it.
void RunControl::raiseNmi() {
  if (!target_.raiseNmi()) {
    tk_.menus.errorBox(false, kNmiNeedsBuiltIn, commandInfo(Command::kRaiseNmi).helpTopic);
    return;
  }
  if (realTimeRunning_) return;
  step();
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
  RunMeter meter(target_);
  stepOnce(meter);
  views_.countRun(meter.result());
  endRun();
}

// Steps Speed ms apart until the last line of the source is reached, a key is pressed (it is
// read and thrown away) or the line fails. A HALT keeps the PC where it is, so only a key ends a
// run that reaches one before the last line.
void RunControl::goSlow() {
  if (!objects_.makeObjectCurrent()) return;
  beginRun();
  RunMeter meter(target_);
  bool stepped = true;
  do {
    tk_.clock.delayMs(static_cast<std::uint32_t>(settings_.speed()));
    stepped = stepOnce(meter);
    views_.showRunSoFar(meter.result());
  } while (stepped && !watchesStopped() &&
           program_.lines.currentLine() < program_.lines.lineCount() && !tk_.keyboard.pollKey());
  tk_.keyboard.clearKey();
  views_.countRun(meter.result());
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
  RunMeter meter(target_);
  const GoResult result = goWith(meter, {});
  tk_.screen.closeWindow();
  views_.countRun(meter.result());
  afterGo(result);
  endRun();
}

// A stop at a user's breakpoint whose condition is false, or whose count is not reached, goes
// on by itself. A watch's stop comes after the instruction that touched the range: the monitor
// answers as for a breakpoint, whose RST it takes back one byte, so the PC is put forward again
// to the next instruction. While watches are set, a run that starts on a breakpoint steps off it
// here rather than in the exchange, so that a watch the first instruction touches stops it too.
GoResult RunControl::goWith(RunMeter& meter, std::span<const std::uint16_t> extra) {
  std::vector<std::uint16_t> addresses(breakpoints_.list().addresses().begin(),
                                       breakpoints_.list().addresses().end());
  addresses.insert(addresses.end(), extra.begin(), extra.end());
  const bool watching = !watchpoints_.list().empty() && target_.builtIn();
  const RegisterBlock before = target_.registers();
  const GoResult gone = [&] {
    RegisterBlock& r = target_.registers();
    const auto onBreakpoint = [&] {
      return std::ranges::find(addresses, r.pc()) != addresses.end();
    };
    for (;;) {
      GoResult result{.outcome = GoOutcome::kBreakpoint, .registersFetched = true};
      bool went = true;
      if (watching && onBreakpoint()) {
        if (!target_.runLink().stepExchange(r)) return GoResult{};
        went = false;
        if (watchesStopped()) return result;
      }
      if (went || !onBreakpoint()) {
        went = true;
        result = target_.runLink().goExchange(r, addresses);
        meter.went();
      }
      if (!result.registersFetched || result.outcome != GoOutcome::kBreakpoint) return result;
      if (watchesStopped()) {
        if (went) r.setPc(static_cast<std::uint16_t>(r.pc() + 1));
        return result;
      }
      if (std::ranges::find(extra, r.pc()) != extra.end() || userBreakpointStops()) return result;
      if (!atUserBreakpoint()) return result;
      // A breakpoint reached often with its condition false answers before the exchange looks
      // at the keyboard, so Esc is looked for here too; the program stands at the breakpoint.
      if (tk_.keyboard.pollKey() && tk_.keyboard.lastKey() == key::kEsc) {
        tk_.keyboard.clearKey();
        return result;
      }
    }
  }();
  if (gone.registersFetched && !target_.builtIn()) stops_.push(before, {0, false});
  registersOnlySaid_ = false;
  return gone;
}

void RunControl::afterGo(const GoResult& result) {
  if (result.registersFetched)
    followPc(true, result.outcome == GoOutcome::kStopped);
  else if (target_.runLink().failed())
    afterFailedRun();
  if (!result.stopConfirmed) tk_.menus.errorBox(false, kMayStillRun);
}

bool RunControl::atUserBreakpoint() const {
  const auto list = breakpoints_.list().addresses();
  return std::ranges::find(list, target_.registers().pc()) != list.end();
}

void RunControl::openRunBox(std::string_view title) {
  const Colours& c = tk_.screen.colours();
  tk_.openBox(kMoveWindow, title, c.dialogBody, c.dialogAccent);
  tk_.screen.writeText(1, 1, " Running, Esc stops", c.dialogAccent);
  tk_.keyboard.present();
}

// CALL cc not taken, a DJNZ that falls through and a block instruction on its last round do
// what a Step does, and a Step times them on a board that does not count. The monitor's RST 08h
// is its breakpoint, so it is stepped.
bool RunControl::runsOver(const Decoded& d, bool loops) {
  const TimedInstruction& i = d.instruction;
  if (!i.complete || !i.taken(d.state)) return false;
  switch (i.flow) {
    case Flow::kCall:
    case Flow::kRepeat:
      return true;
    case Flow::kRestart:
      return i.restart != (monitor::kBreakpointOpcode & 0x38);
    case Flow::kLoop:
      return loops;
    default:
      return false;
  }
}

GoResult RunControl::goUntil(RunMeter& meter, std::uint16_t after, std::uint16_t sp) {
  const std::array<std::uint16_t, 1> temporary{after};
  for (;;) {
    const GoResult result = goWith(meter, temporary);
    const RegisterBlock& r = target_.registers();
    const bool deeper = result.registersFetched && result.outcome == GoOutcome::kBreakpoint &&
                        !watchStopped_ && r.pc() == after && r.sp() < sp && !atUserBreakpoint();
    if (!deeper) return result;
  }
}

void RunControl::stepOver() {
  if (!objects_.makeObjectCurrent()) return;
  beginRun();
  RunMeter meter(target_);
  RegisterBlock& r = target_.registers();
  r.setPc(program_.currentLineAddress());
  const std::optional<Decoded> at = instructionAtPc();
  if (!at) {
    // Nothing ran: the link has said why the instruction could not be read.
    endRun();
    return;
  }
  if (!runsOver(*at, true)) {
    if (stepExchange(meter, at)) followPc();
  } else {
    openRunBox(" Step Over ");
    const auto after = static_cast<std::uint16_t>(r.pc() + at->instruction.length);
    const GoResult result = goUntil(meter, after, r.sp());
    tk_.screen.closeWindow();
    afterGo(result);
  }
  views_.countRun(meter.result());
  endRun();
}

// Steps at the routine's own level: a call, an RST or a repeating block instruction runs over
// at full speed, since each comes back to the instruction after it. A DJNZ is stepped, as a loop
// may return from inside. The first return that takes the stack above where it was at the start
// ends the move, as do a breakpoint reached, Esc, a HALT and a failure of the line.
void RunControl::stepOut() {
  if (!objects_.makeObjectCurrent()) return;
  beginRun();
  RunMeter meter(target_);
  RegisterBlock& r = target_.registers();
  r.setPc(program_.currentLineAddress());
  const std::uint16_t sp = r.sp();
  openRunBox(" Step Out ");
  bool moved = false;  // the register block holds where the program stopped
  bool halted = false;
  std::optional<GoResult> failedGo;  // a Go whose registers did not arrive
  for (;;) {
    const std::optional<Decoded> at = instructionAtPc();
    if (!at) break;
    if (at->instruction.flow == Flow::kHalt) {
      halted = true;
      break;
    }
    if (runsOver(*at, false)) {
      const auto after = static_cast<std::uint16_t>(r.pc() + at->instruction.length);
      const GoResult result = goUntil(meter, after, r.sp());
      if (!result.registersFetched) {
        failedGo = result;
        break;
      }
      moved = true;
      if (result.outcome != GoOutcome::kBreakpoint || watchStopped_ || atUserBreakpoint()) break;
    } else {
      if (!stepExchange(meter, at)) {
        moved = false;  // the windows say the registers are not current
        break;
      }
      moved = true;
      if (watchesStopped()) break;
      if (at->instruction.flow == Flow::kReturn && r.sp() > sp) break;
      if (userBreakpointStops()) break;
    }
    if (tk_.keyboard.pollKey() && tk_.keyboard.lastKey() == key::kEsc) break;
  }
  tk_.keyboard.clearKey();
  tk_.screen.closeWindow();
  views_.countRun(meter.result());
  if (failedGo)
    afterGo(*failedGo);
  else if (moved)
    followPc();
  if (halted) tk_.menus.errorBox(false, kStoppedAtHalt, commandInfo(Command::kStepOut).helpTopic);
  endRun();
}

void RunControl::runToCursor() {
  if (!objects_.makeObjectCurrent()) return;
  const SourceLine& cursor = program_.lines.line(program_.lines.currentLine());
  if (cursor.address().empty()) {
    tk_.menus.errorBox(false, kNoCursorAddress, commandInfo(Command::kRunToCursor).helpTopic);
    return;
  }
  const std::array<std::uint16_t, 1> temporary{parseHex(cursor.address())};
  // A first run starts at the program's first instruction: from the cursor line it would only
  // come back to where it began.
  beginRun(programStart());
  target_.registers().setPc(program_.currentLineAddress());
  RunMeter meter(target_);
  openRunBox(" Run to Cursor ");
  const GoResult result = goWith(meter, temporary);
  tk_.screen.closeWindow();
  views_.countRun(meter.result());
  afterGo(result);
  endRun();
}

void RunControl::applyHistoryLength() {
  target_.setHistoryLength(settings_.historyLength());
  stops_.setCapacity(settings_.historyLength());
}

void RunControl::stepBack() {
  const std::string_view topic = commandInfo(Command::kStepBack).helpTopic;
  if (settings_.historyLength() == 0) {
    tk_.menus.errorBox(false, kHistoryOff, topic);
    return;
  }
  if (!target_.builtIn()) {
    const std::optional<StopHistory::Stop> stop = stops_.pop();
    if (!stop) {
      tk_.menus.errorBox(false, kNoHistory, topic);
      return;
    }
    target_.registers() = stop->registers;
    views_.takeBack(stop->run);
    showSteppedBack();
    if (!std::exchange(registersOnlySaid_, true)) tk_.menus.errorBox(false, kRegistersOnly, topic);
    return;
  }
  const Target::StepBack back = target_.stepBackBuiltIn();
  if (back.running) {
    tk_.menus.errorBox(false, kHistoryRunning, topic);
    return;
  }
  if (!back.undone) {
    tk_.menus.errorBox(false, back.cleared ? kHistoryCleared : kNoHistory, topic);
    return;
  }
  target_.registers() = back.registers;
  views_.takeBack({back.undone->tStates, true});
  showSteppedBack();
  // Memory and ports went back too: their windows are read again whatever Refr. says.
  if (!settings_.refreshMemory()) views_.showMemory();
  if (!settings_.refreshPort()) views_.showPorts();
  if (back.undone->devicePort) {
    tk_.menus.errorBox(false,
                       "Step Back: port " + hexText(*back.undone->devicePort, 2) +
                           "H is a device's; what the device did is not taken back",
                       topic);
  }
}

void RunControl::showSteppedBack() {
  executionLine_.begin(program_.lines.currentLine());
  followPc(false);
  endRun();
}

}  // namespace kavri
