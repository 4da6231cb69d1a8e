/*
 * Finds the selected command's handler in a table indexed by the command's byte value and runs it
 * after the common before-hook.
 */
#include "shell/dispatcher.h"

#include <stdexcept>

namespace kavri {

void Dispatcher::on(Command c, Handler handler) {
  if (handles(c)) throw std::logic_error("a command registered twice");
  handlers_[index(c)] = std::move(handler);
}

void Dispatcher::dispatch() {
  const Command c = menus_.selected();
  if (c == Command::kQuit && menus_.commandEnabled(c)) return;  // the main loop ends on it
  if (menus_.commandEnabled(c) && handles(c)) {
    if (before_) before_();
    handlers_[index(c)]();
  }
  // Cleared only after the handler returns; a disabled command, Quit included, is dropped here
  // too.
  menus_.clearSelection();
}

bool Dispatcher::helpKeyCheck() {
  if (menus_.selected() != Command::kHelp) return false;
  help_.showHelp(menus_.helpContext());
  keyboard_.clearKey();
  return true;
}

}  // namespace kavri
