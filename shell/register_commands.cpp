// The register and stack windows' commands: Ed Registers, Azzera and Vis Stack.
#include "shell/app.h"
#include "shell/commands.h"

namespace kavri {

void App::editRegisters() {
  menus_.setHelpContext(commandInfo(Command::kEdRegisters).helpTopic);
  // After every key the stack window follows SP.
  registerWindow_.edit([this] { stackWindow_.showAroundSp(); });
}

void App::clearRegisters() {
  registerWindow_.azzera(settings_.stackPointer());
}

// Up and Down move the first address shown by one byte (wrapping round the 64K) until Esc; the
// SP row keeps its colour wherever it is.
void App::visStack() {
  menus_.setHelpContext(commandInfo(Command::kVisStack).helpTopic);
  const Colours& c = screen_.colours();
  const WindowRect& w = StackWindow::kWindow;
  const StatusLine* outerStatus = menus_.enterStatusLine(&stackStatus_);
  screen_.openPane(w.left, w.top, w.right, w.bottom, StackWindow::kTitle, c.memoryFrame,
                   c.memoryFrame);
  screen_.showCursor(false);
  console_.setTextAttr(c.stackText);
  stackWindow_.showAroundSp();
  keyboard_.clearKey();
  while (keyboard_.lastKey() != key::kEsc) {
    keyboard_.waitForKey();
    if (keyboard_.lastKey() == key::kUp) stackWindow_.scroll(-1);
    if (keyboard_.lastKey() == key::kDown) stackWindow_.scroll(1);
    menus_.select(menus_.statusKeyCommand(stackStatus_));
    if (helpKeyCheck()) menus_.drawStatusLine(&stackStatus_);
  }
  screen_.closePane();
  menus_.leaveStatusLine(outerStatus);
  keyboard_.clearKey();
}

}  // namespace kavri
