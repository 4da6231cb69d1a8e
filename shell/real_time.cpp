// Real time: the program runs free on the target from the editor's current line while the PC
// waits for keys; Enter captures the registers, Esc ends the run.
#include <algorithm>
#include <iterator>

#include "shell/run_control.h"

namespace kavri {

namespace {
constexpr WindowRect kRealTimeWindow{59, 15, 70, 17};
// The commands carried out while the program runs, besides help and Capture.
constexpr Command kWhileRunning[] = {Command::kEdMemory, Command::kEdPort,  Command::kVisMemory,
                                     Command::kVisPort,  Command::kConsole, Command::kRaiseNmi};
// While watches are set, how long the wait for a key listens for the program's stop in between.
constexpr std::uint32_t kWatchListenMs = 20;
}  // namespace

// The run starts at the current line's address, which the PC of the register block takes, and
// leaves the execution line alone. While it runs, each key goes to the menu bar first (hot keys
// and menus work), then to the status line; of the commands chosen only the memory and port
// commands, Console, NMI, help and Capture are carried out, and a character left over is typed
// to the program on the built-in board's console. The wait for a key blocks: the program runs on
// the target (the board's own thread on the built-in board) meanwhile.
void RunControl::realTime() {
  if (!objects_.makeObjectCurrent()) return;
  // The menus change the help context as they are used; F1 here shows the page of the command.
  const std::string context = tk_.menus.helpContext();
  const Colours& c = tk_.screen.colours();
  const WindowRect& w = kRealTimeWindow;
  tk_.screen.showCursor(false);
  tk_.screen.openWindow(w.left, w.top, w.right, w.bottom, "Real-Time", c.dialogBody, c.dialogBody);
  tk_.console.setTextAttr(c.dialogAccent);
  // A monitor that does not answer gets the full reset loop first; left with Esc, the target
  // still does not answer and nothing is started.
  if (!target_.runLink().realTimeCheck() && !targetReset()) {
    tk_.screen.closeWindow();
    return;
  }
  const std::uint16_t start = program_.currentLineAddress();
  target_.registers().setPc(start);  // as before every run; the capture brings the running PC
  sayIfNotWatched();
  const bool watching = !watchpoints_.list().empty() && target_.builtIn();
  target_.takeWatchHits();
  RunMeter meter(target_);
  meter.went();
  target_.runLink().realTimeStart(start);

  const StatusLine* outerStatus = tk_.menus.enterStatusLine(&realTimeStatus_);
  realTimeRunning_ = true;
  views_.setProgramRunning(true);
  Command command = Command::kNone;
  bool answering = true;   // false after a Capture that got no registers
  bool watchStop = false;  // a watch stopped the program, which then runs no more
  do {
    tk_.menus.drawStatusLine(&realTimeStatus_);
    tk_.console.clearWindow();
    tk_.screen.showCursor(false);
    tk_.screen.writeText(answering ? 2 : 1, 1, answering ? "Running" : "No answer", c.dialogAccent);
    if (watching) {
      // The monitor's answer is looked for between the keys, and before a key is acted on.
      tk_.keyboard.present();
      while (!watchStop && !tk_.keyboard.pollKey())
        watchStop = target_.runLink().stoppedByItself(kWatchListenMs);
      if (!watchStop) watchStop = target_.runLink().stoppedByItself(0);
      if (watchStop) break;
    } else {
      tk_.keyboard.waitForKey();
    }
    if (tk_.menus.menuKey()) tk_.menus.drawStatusLine(&realTimeStatus_);
    if (tk_.menus.selected() == Command::kNone)
      tk_.menus.select(tk_.menus.statusKeyCommand(realTimeStatus_));
    command = tk_.menus.selected();
    // A character no menu or status key took is typed to the program on its console (Enter
    // stays Capture and Esc the end).
    if (const auto ch = static_cast<std::uint8_t>(tk_.keyboard.lastKey() & 0xFF);
        command == Command::kNone && ch != 0 && ch < 0x7F)
      target_.console().send(ch);
    if (std::ranges::find(kWhileRunning, command) != std::end(kWhileRunning)) {
      const ScreenState state = tk_.screen.saveState();
      dispatcher_.dispatch();
      tk_.screen.restoreState(state);
    } else if (command == Command::kHelp) {
      tk_.help.showHelp(context);
    } else if (command == Command::kCapture) {
      target_.newAction();
      answering = target_.runLink().capture(target_.registers());
      views_.showRunSoFar(meter.result());
      if (answering)
        views_.bringUpToDate();
      else
        views_.markNotCurrent();
    }  // F7 and the rest: read, and nothing more
    tk_.menus.clearSelection();
    tk_.keyboard.clearKey();
  } while (command != Command::kExit);
  realTimeRunning_ = false;
  views_.setProgramRunning(false);
  if (!watchStop) target_.runLink().realTimeEnd();
  views_.countRun(meter.result());
  tk_.screen.closeWindow();
  tk_.menus.leaveStatusLine(outerStatus);
  tk_.keyboard.clearKey();
  if (watchStop) {
    stopAfterRealTime();
    return;
  }
  // The end of Real time reads no registers and the program ran on after the last Capture: every
  // window says so on its frame, and Refr.Memory and Refr.Port read theirs again.
  views_.markNotCurrent();
  if (settings_.refreshMemory()) views_.showMemory();
  if (settings_.refreshPort()) views_.showPorts();
  if (settings_.autoReset()) targetReset();
}

// A watch stopped the program: its registers are fetched as after a breakpoint (the PC is that
// of the next instruction), the editor follows it and the execution line is where it stopped.
// Auto-Reset is left out so that the stop can be looked at.
void RunControl::stopAfterRealTime() {
  watchesStopped();
  if (target_.runLink().fetchUserRegisters(target_.registers())) {
    executionLine_.begin(program_.lines.currentLine());
    followPc();
    endRun();
  } else {
    afterFailedRun();
    showStopNote();
  }
}

}  // namespace kavri
