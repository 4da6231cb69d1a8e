// The register window's commands: Ed Registers and Azzera.
#include "shell/app.h"
#include "shell/commands.h"

namespace kavri {

void App::editRegisters() {
  menus_.setHelpContext(commandInfo(Command::kEdRegisters).helpTopic);
  // After every key the stack window follows SP, once that window exists.
  registerWindow_.edit({});
}

void App::clearRegisters() {
  registerWindow_.azzera(settings_.stackPointer());
}

}  // namespace kavri
