#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "dialogs/convert.h"
#include "dialogs/help.h"
#include "ui/command.h"
#include "ui/forms.h"
#include "ui/keyboard.h"
#include "ui/menus.h"

namespace kavri {

// Runs the selected command through the handler its owner registered. Each owner registers its
// own commands beside their code, so adding a command touches the enum, its table row, its owner
// and its help text; nothing here names a command but Quit, which the main loop ends on.
// It is also what the forms need from above the toolkit: the converter, F1 and the dispatch.
class Dispatcher final : public FormHost {
 public:
  using Handler = std::function<void()>;

  Dispatcher(Menus& menus, HelpViewer& help, ConversionDialog& converter, Keyboard& keyboard)
      : menus_(menus), help_(help), converter_(converter), keyboard_(keyboard) {}

  // Registers the handler of `c`; a command has one handler (a second is a logic_error).
  void on(Command c, Handler handler);
  bool handles(Command c) const { return static_cast<bool>(handlers_[index(c)]); }
  // Runs before every handler: what a new command of the user starts afresh.
  void setBeforeCommand(Handler before) { before_ = std::move(before); }

  // Runs the selected command when it is enabled and clears it; Quit stays selected for the main
  // loop. A command without a handler (one the editor, a window or the menus carry out in their
  // own loops) is cleared and does nothing here.
  void dispatch() override;
  // F1 from a status line: shows the page of the help context; true when it did.
  bool helpKeyCheck() override;
  void convert(std::uint16_t& value, int digits) override { converter_.run(value, digits); }

 private:
  static std::size_t index(Command c) { return static_cast<std::uint8_t>(c); }

  Menus& menus_;
  HelpViewer& help_;
  ConversionDialog& converter_;
  Keyboard& keyboard_;
  std::array<Handler, 256> handlers_;
  Handler before_;
};

}  // namespace kavri
