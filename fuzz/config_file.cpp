// The configuration file: loaded over the built-in records, then both forms drawn.
#include <string>
#include <vector>

#include "config/config_file.h"
#include "fuzz/support.h"
#include "fuzz/toolkit.h"
#include "link/link_config.h"
#include "ui/forms.h"

namespace kavri::fuzz {

namespace {

// Input bytes go through a temporary file into the loader, and a load that yields nothing ends the
// run. Accepted records are measured against the built-in ones, which set the kind, the hex digit
// count and the widest decimal limits of every field. They are then saved, loaded again and
// compared, and at last both forms are drawn on a headless screen. The field checks come before
// the drawing, so a field placed outside its interior is reported there and not as a stray cell.
template <std::size_t N>
void checkFields(const std::string& title, const std::array<FieldRecord, N>& loaded,
                 const std::array<FieldRecord, N>& builtIn, config::Interior interior) {
  for (std::size_t i = 0; i < N; ++i) {
    const FieldRecord& f = loaded[i];
    const FieldRecord& b = builtIn[i];
    const std::string where = title + " field " + std::to_string(i + 1);
    if (f.kind != b.kind) fail(where + ": kind " + std::to_string(static_cast<int>(f.kind)));
    if (f.column < 1 || f.column > interior.width || f.row < 1 || f.row > interior.height)
      fail(where + ": outside the interior");
    // A file may narrow a decimal field's limits but not widen them. With built-in limits 1 to 10,
    // loaded limits 2 to 8 pass if the value is also within 2 to 8, while 0 to 8 fails.
    if (f.kind == FieldKind::kDecimal && (f.minimum < b.minimum || f.maximum > b.maximum ||
                                          f.number < f.minimum || f.number > f.maximum))
      fail(where + ": value or limits out of range");
    if (f.kind == FieldKind::kHex && f.digits != b.digits) fail(where + ": digits");
  }
}

// The records as a form with `interior` shows them.
template <std::size_t N>
Form formOf(const std::string& title, const std::array<FieldRecord, N>& records,
            config::Interior interior) {
  Form form;
  // The frame takes one cell on each side of the interior: 20 columns by 5 rows gives {30, 4, 51,
  // 10}, which leaves columns 31 to 50 and rows 5 to 9 inside.
  form.window = {30, 4, 30 + interior.width + 1, 4 + interior.height + 1};
  form.title = title;
  form.fields = std::vector<FormField>(records.begin(), records.end());
  return form;
}

// Every field of `form` drawn in its window; no cell outside the window may change.
void drawForm(Forms& forms, Screen& screen, VideoMemory& video, const Form& form) {
  // A copy taken before the window opens, so that stray cells from the frame are caught as well as
  // those from the fields.
  const std::vector<Cell> before(video.cells().begin(), video.cells().end());
  const WindowRect& w = form.window;
  screen.openWindow(w.left, w.top, w.right, w.bottom, form.title, 0x1F, 0x1F);
  for (int n = 1; n <= form.fieldCount(); ++n) {
    forms.drawField(form, n, false);
    forms.drawField(form, n, true);
  }
  for (int row = 1; row <= VideoMemory::kRows; ++row) {
    for (int col = 1; col <= VideoMemory::kCols; ++col) {
      if (col >= w.left && col <= w.right && row >= w.top && row <= w.bottom) continue;
      // Rows and columns count from 1 but the cells lie row after row from 0: with 80 columns, row
      // 2, column 3 is cell 82.
      const std::size_t i = static_cast<std::size_t>((row - 1) * VideoMemory::kCols + col - 1);
      if (video.cells()[i] != before[i])
        fail(form.title + " drew outside its window at " + std::to_string(col) + "," +
             std::to_string(row));
    }
  }
  screen.closeWindow();
}

}  // namespace

void configFile(Input in) {
  TempFile file(in);
  const config::Records builtIn = config::builtIn();
  const std::optional<config::Records> loaded = config::loadFile(builtIn, file.path());
  if (!loaded) return;
  checkFields("Option-Run", loaded->runOptions, builtIn.runOptions, config::kRunOptionsInterior);
  checkFields("Configuration", loaded->configuration, builtIn.configuration,
              config::kConfigurationInterior);
  // The limits check above covers decimal fields alone, so the port number has its own bound here,
  // whatever its field's limits are.
  const int comPort = loaded->field(config::kComPort).number;
  if (comPort < 0 || comPort >= kPortCount) fail("Com-Port " + std::to_string(comPort));
  // What was taken is taken again as it is.
  const std::string saved = config::fileBytes(*loaded);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(saved.data()),
                                            saved.size());
  // Starts from the built-in records again, so what the first load took can arrive only through
  // the saved bytes.
  const std::optional<config::Records> again = config::loadBytes(builtIn, bytes);
  if (!again || config::fileBytes(*again) != saved) fail("the saved records differ");

  Toolkit t;
  Forms forms(t.screen, t.keyboard, t.menus);
  drawForm(forms, t.screen, t.video,
           formOf("Option-Run", loaded->runOptions, config::kRunOptionsInterior));
  drawForm(forms, t.screen, t.video,
           formOf("Configuration", loaded->configuration, config::kConfigurationInterior));
}

}  // namespace kavri::fuzz
