/*
 * Turns the links' errors and key polls, and the assembler's window and text calls, into calls on
 * the toolkit's menus, keyboard and screen. The links' side remembers its last answer and whether
 * a failure was already left; the assembler's side changes no state of its own.
 */
#include "shell/screen_adapters.h"

namespace kavri {

void ScreenLinkUi::errorBox(bool retry, std::string_view message) {
  // With boxes switched off, the earlier answer stays selected and said_ is untouched, so the
  // first failure after they are switched on can still be shown.
  if (!tk_.menus.errorBoxesEnabled()) return;
  if (said_) {
    selected_ = LinkCommand::kExit;
    return;
  }
  switch (tk_.menus.errorBox(retry, message)) {
    case Command::kRetry:
      selected_ = LinkCommand::kRetry;
      return;  // the link tries again: not left yet
    case Command::kExit:
      selected_ = LinkCommand::kExit;
      break;
    // Any answer but Retry also sets said_ below.
    default:
      selected_ = LinkCommand::kNone;
  }
  said_ = true;
}

bool ScreenLinkUi::escPressed() {
  return tk_.keyboard.pollKey() && tk_.keyboard.lastKey() == key::kEsc;
}

bool ScreenCompileUi::pollKey() {
  if (keysInterrupt_) return tk_.keyboard.pollKey();
  tk_.keyboard.showProgress();
  return false;
}

void ScreenCompileUi::openWindow(const AsmWindow& w) {
  const Colours& c = tk_.screen.colours();
  std::uint8_t title = c.dialogTitle, frame = c.dialogBody, text = c.dialogBody;
  if (w.kind == AsmWindowKind::compiling) text = 0x70;
  if (w.kind == AsmWindowKind::decompiling) frame = c.dialogTitle;
  if (w.kind == AsmWindowKind::transfer) title = frame = c.transferFrame, text = c.transferText;
  tk_.openBox({w.left, w.top, w.right, w.bottom}, w.title, title, frame, text);
}

void ScreenCompileUi::writeAt(int column, int row, std::string_view text) {
  tk_.screen.writeText(column, row, text, tk_.console.textAttr());
}

}  // namespace kavri
