#pragma once
#include <string_view>

#include "asm/asm_ui.h"
#include "link/link_ui.h"
#include "shell/toolkit.h"

namespace kavri {

// The links' view of the screen: the toolkit's error box and its switch, and Esc from the
// keyboard. The box's answer (Retry or Exit) is the links' selected command, kept here, so a box
// never changes the command the menus chose. A failure the user has been told of and left is
// said once per action: the boxes of the frames after it in the same command (an upload, the
// step, the windows' reads) are answered Exit without being shown.
class ScreenLinkUi final : public LinkUi {
 public:
  ScreenLinkUi(Toolkit& tk, int keyFd) : tk_(tk), keyFd_(keyFd) {}
  void errorBox(bool retry, std::string_view message) override;
  bool errorBoxesEnabled() override { return tk_.menus.errorBoxesEnabled(); }
  void setErrorBoxesEnabled(bool on) override { tk_.menus.setErrorBoxesEnabled(on); }
  LinkCommand selectedCommand() override { return selected_; }
  // A waiting key is read; only Esc counts, any other key is swallowed.
  bool escPressed() override;
  int keyFd() const override { return keyFd_; }
  // A new action of the user: its first failure is shown again.
  void newAction() { said_ = false; }

 private:
  Toolkit& tk_;
  int keyFd_;
  LinkCommand selected_ = LinkCommand::kNone;
  bool said_ = false;
};

// The assembler's and disassembler's windows, progress texts, key polling and error box on the
// toolkit. With `keysInterrupt` off no key is read: pollKey only shows the progress and answers
// false, so the keys typed meanwhile stay waiting, in order, for the commands after.
class ScreenCompileUi final : public CompileUi {
 public:
  explicit ScreenCompileUi(Toolkit& tk, bool keysInterrupt = true)
      : tk_(tk), keysInterrupt_(keysInterrupt) {}
  void openWindow(const AsmWindow& w) override;
  void clearWindow() override { tk_.console.clearWindow(); }
  void writeAt(int column, int row, std::string_view text) override;
  void closeWindow() override { tk_.screen.closeWindow(); }
  void clearKey() override { tk_.keyboard.clearKey(); }
  bool pollKey() override;
  void errorBox(std::string_view message, std::string_view helpTopic) override {
    tk_.menus.errorBox(false, message, helpTopic);
  }

 private:
  Toolkit& tk_;
  bool keysInterrupt_;
};

}  // namespace kavri
