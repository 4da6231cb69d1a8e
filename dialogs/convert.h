#pragma once
#include <cstdint>

#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace kavri {

// The conversion dialog "Conversioni": one 16-bit value shown and edited at once in hex
// ("Esadecimale"), binary ("Binario") and decimal ("Decimale").
class ConversionDialog {
 public:
  ConversionDialog(Screen& screen, Keyboard& keyboard, Menus& menus, HelpService& help)
      : screen_(screen), keyboard_(keyboard), menus_(menus), help_(help) {}

  // `digits` is the number of hex digits the caller shows: 2 for a byte, 4 for a word.
  void run(std::uint16_t& value, int digits);

 private:
  void drawRow(int row, std::uint16_t value, int digits, bool current);

  Screen& screen_;
  Keyboard& keyboard_;
  Menus& menus_;
  HelpService& help_;
};

}  // namespace kavri
