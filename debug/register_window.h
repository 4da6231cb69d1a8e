#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "link/register_block.h"
#include "ui/forms.h"
#include "ui/screen.h"

namespace kavri {

// The register window: a form whose fields show and change the register block, with six boxes
// for the flags of F. The 16-bit fields edit words held here, because the block is a byte image
// with no aligned words to refer to; the words are loaded from the block whenever the window is
// drawn or cleared and stored back after every key of the edit loop. I and R refer to their
// bytes in the block directly.
class RegisterWindow {
 public:
  static constexpr WindowRect kWindow{59, 2, 80, 14};
  static constexpr int kFieldCount = 20;
  static constexpr int kFirstFlag = 15;

  RegisterWindow(Screen& screen, Forms& forms, RegisterBlock& block, const StatusLine* status);
  RegisterWindow(const RegisterWindow&) = delete;
  RegisterWindow& operator=(const RegisterWindow&) = delete;

  // Every byte of the block 0, then SP from the SP option.
  void clear(std::uint16_t stackPointer);
  // The frame and the fields drawn; the window stays until the end of the program.
  void open();
  // The flag boxes loaded from F and every field drawn, not highlighted.
  void redraw();
  // Azzera: clear, then redraw.
  void azzera(std::uint16_t stackPointer);
  // Ed Registers: the form runs in place until Esc. After every key, before the next is waited
  // for, F is rebuilt from the six boxes, AF= is drawn again and `afterKey` runs (the stack
  // window follows SP).
  void edit(const std::function<void()>& afterKey);

 private:
  void loadWords();
  void storeWords();
  void loadFlags();
  void rebuildF();

  Screen& screen_;
  Forms& forms_;
  RegisterBlock& block_;
  Form form_;
  // AF AF' BC BC' DE DE' HL HL' IX IY SP PC, in field order (I and R left out).
  std::array<std::uint16_t, 12> words_{};
  bool open_ = false;
};

}  // namespace kavri
