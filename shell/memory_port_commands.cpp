// The memory and I/O port windows' commands: Vis Memory, Ed Memory, Vis Port, Ed Port.
#include "shell/app.h"
#include "shell/commands.h"

namespace kavri {

void App::showMemory() {
  memoryWindow_.refresh();
}

void App::editMemory() {
  menus_.setHelpContext(commandInfo(Command::kEdMemory).helpTopic);
  memoryWindow_.edit();
}

void App::showPorts() {
  portWindow_.refresh();
}

void App::editPorts() {
  menus_.setHelpContext(commandInfo(Command::kEdPort).helpTopic);
  portWindow_.edit();
}

}  // namespace kavri
