#pragma once
#include <vector>

#include "shell/dispatcher.h"
#include "shell/toolkit.h"

namespace kavri {

// The commands of the menu bar's own entries: the About box and the number converter.
class DeskCommands {
 public:
  explicit DeskCommands(Toolkit& tk) : tk_(tk) {}

  void registerCommands(Dispatcher& d);
  void buildStatusLines();
  std::vector<const StatusLine*> statusLines() const { return {&aboutStatus_}; }

  void aboutBox();
  // Convers: the dialog converts for the user's eyes only; nothing takes the value.
  void convers();

 private:
  Toolkit& tk_;
  StatusLine aboutStatus_;
};

}  // namespace kavri
