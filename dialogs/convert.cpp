#include "dialogs/convert.h"

#include <algorithm>

#include "base/numfmt.h"
#include "ui/forms.h"

namespace kavri {

namespace {
constexpr const char* kLabels[3] = {"Esadecimale", "Binario", "Decimale"};
constexpr int kValueColumn = 14;

int rowLength(int row, int digits) {
  return row == 1 ? digits : row == 2 ? 4 * digits : digits + 1;
}

// The widest text a row can show: the decimal row prints every digit of the word, which for a
// byte dialog (d + 1 = 3 columns) can take five.
int rowWidth(int row, int digits) {
  return row == 3 ? std::max(digits + 1, 5) : rowLength(row, digits);
}

std::string rowText(int row, std::uint16_t v, int digits) {
  if (row == 1) return hexText(v, digits);
  if (row == 2) return binText(v, 4 * digits);
  return decText(v, static_cast<std::size_t>(digits) + 1);
}
}  // namespace

void ConversionDialog::drawRow(int row, std::uint16_t v, int digits, bool current) {
  const Colours& c = screen_.colours();
  screen_.writeText(2, row, kLabels[row - 1], current ? c.formFieldSelected : c.formField);
  screen_.writeText(kValueColumn, row, rowText(row, v, digits), c.formField);
}

void ConversionDialog::run(std::uint16_t& value, int digits) {
  const StatusLine* remembered = menus_.enterStatusLine(&menus_.converterStatus());
  const Colours& c = screen_.colours();
  screen_.openWindow(25, 10, 56, 14, "Conversioni", c.formFrame, c.formFrame);
  screen_.console().setTextAttr(c.formField);
  screen_.console().clearWindow();
  screen_.showCursor(false);
  screen_.updateCursor();
  int row = 1;
  auto drawAll = [&] {
    for (int r = 1; r <= 3; ++r) drawRow(r, value, digits, r == row);
  };
  drawAll();
  for (;;) {
    keyboard_.waitForKey();
    const KeyCode k = keyboard_.lastKey();
    if (k == key::kEsc) break;
    if (k == key::kUp && row > 1) {
      --row;
      drawAll();
    } else if (k == key::kDown && row < 3) {
      ++row;
      drawAll();
    } else if (k == key::kEnter) {
      std::string text = keyboard_.inputLine(kValueColumn, row, rowText(row, value, digits),
                                             rowLength(row, digits), true);
      if (row == 1) {
        value = acceptTypedHex(menus_, text).value_or(value);
      } else {
        value = row == 2 ? parseBin(text) : parseNumber(text);
      }
      screen_.console().setTextAttr(c.formField);
      // The old texts and the input line's blanks may reach past the new texts: blank every
      // row as wide as it can print, then redraw.
      for (int r = 1; r <= 3; ++r)
        screen_.fillRun(kValueColumn, r, rowWidth(r, digits), ' ', c.formField);
      drawAll();
      keyboard_.clearKey();
    } else if (k == key::kF1) {
      help_.showHelp("Convers");
      menus_.drawStatusLine(menus_.currentStatusLine());
      keyboard_.clearKey();
    }
  }
  screen_.closeWindow();
  menus_.leaveStatusLine(remembered);
  keyboard_.clearKey();
}

}  // namespace kavri
