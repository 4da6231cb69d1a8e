// Real time: the program runs free on the target from the editor's current line while the PC
// waits for keys; Enter captures the registers, Esc ends the run.
#include "shell/app.h"

namespace kavri {

namespace {
constexpr WindowRect kRealTimeWindow{59, 15, 70, 17};
}  // namespace

// The run starts at the current line's address, which the PC of the register block takes, and
// leaves the execution line alone. While it runs, each key goes to the menu bar first (hot keys
// and menus work), then to the status line; of the commands chosen only the memory and port
// commands, help and Capture are carried out. The wait for a key blocks: the program runs on the
// target (the board's own thread on the built-in board) meanwhile.
void App::realTime() {
  if (!makeObjectCurrent()) return;
  // The menus change the help context as they are used; F1 here shows the page of the command.
  const std::string context = menus_.helpContext();
  const Colours& c = screen_.colours();
  const WindowRect& w = kRealTimeWindow;
  screen_.showCursor(false);
  screen_.openWindow(w.left, w.top, w.right, w.bottom, "Real-Time", c.dialogBody, c.dialogBody);
  console_.setTextAttr(c.dialogAccent);
  // A monitor that does not answer gets the full reset loop first; left with Esc, the target
  // still does not answer and nothing is started.
  if (!runLink_.realTimeCheck() && !targetReset()) {
    screen_.closeWindow();
    return;
  }
  const std::uint16_t start = currentLineAddress();
  registers_.setPc(start);  // as before every run; the capture brings the running PC
  runLink_.realTimeStart(start);

  const StatusLine* outerStatus = menus_.enterStatusLine(&realTimeStatus_);
  Command command = Command::kNone;
  do {
    menus_.drawStatusLine(&realTimeStatus_);
    console_.clearWindow();
    screen_.showCursor(false);
    screen_.writeText(2, 1, "Running", c.dialogAccent);
    keyboard_.waitForKey();
    if (menus_.menuKey()) menus_.drawStatusLine(&realTimeStatus_);
    if (menus_.selected() == Command::kNone)
      menus_.select(menus_.statusKeyCommand(realTimeStatus_));
    command = menus_.selected();
    switch (command) {
      case Command::kEdMemory:
      case Command::kEdPort:
      case Command::kVisMemory:
      case Command::kVisPort: {
        const ScreenState state = screen_.saveState();
        dispatch();
        screen_.restoreState(state);
        break;
      }
      case Command::kHelp:
        help_.showHelp(context);
        break;
      case Command::kCapture:
        runLink_.capture(registers_);
        bringViewsUpToDate();
        break;
      default:
        break;  // F7 and the rest: read, and nothing more
    }
    menus_.clearSelection();
    keyboard_.clearKey();
  } while (command != Command::kExit);
  runLink_.realTimeEnd();
  screen_.closeWindow();
  menus_.leaveStatusLine(outerStatus);
  if (settings_.autoReset()) targetReset();
}

}  // namespace kavri
