// The configuration file: loaded over the built-in records, then both forms drawn.
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "fuzz/toolkit.h"
#include "shell/settings.h"
#include "ui/forms.h"

namespace kavri::fuzz {

namespace {

// Every field of `form` drawn in its window; no cell outside the window may change.
void drawForm(Forms& forms, Screen& screen, VideoMemory& video, const Form& form) {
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
      const std::size_t i = static_cast<std::size_t>((row - 1) * VideoMemory::kCols + col - 1);
      if (video.cells()[i] != before[i])
        fail(form.title + " drew outside its window at " + std::to_string(col) + "," +
             std::to_string(row));
    }
  }
  screen.closeWindow();
}

void checkFields(const Form& loaded, const Form& builtIn) {
  for (int n = 1; n <= loaded.fieldCount(); ++n) {
    const FormField& f = loaded.field(n);
    const FormField& b = builtIn.field(n);
    const std::string where = loaded.title + " field " + std::to_string(n);
    if (f.kind != b.kind) fail(where + ": kind " + std::to_string(static_cast<int>(f.kind)));
    if (f.column < 1 || f.column > loaded.interiorWidth() || f.row < 1 ||
        f.row > loaded.interiorHeight())
      fail(where + ": outside the interior");
    if (f.kind == FieldKind::kDecimal && (f.minimum < b.minimum || f.maximum > b.maximum ||
                                          f.number < f.minimum || f.number > f.maximum))
      fail(where + ": value or limits out of range");
    if (f.kind == FieldKind::kHex && f.digits != b.digits) fail(where + ": digits");
  }
}

}  // namespace

void configFile(Input in) {
  TempFile file(in);
  Settings settings;
  const Settings builtIn;
  const std::string before = settings.fileBytes();
  if (!settings.loadFile(file.path())) {
    if (settings.fileBytes() != before) fail("a refused file changed the records");
    return;
  }
  checkFields(settings.runOptions(), builtIn.runOptions());
  checkFields(settings.configuration(), builtIn.configuration());
  if (settings.link().comPort >= kPortCount)
    fail("Com-Port " + std::to_string(settings.link().comPort));
  // What was taken is taken again as it is.
  const std::string saved = settings.fileBytes();
  Settings again;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(saved.data()),
                                            saved.size());
  if (!again.loadBytes(bytes) || again.fileBytes() != saved) fail("the saved records differ");

  Toolkit t;
  VideoMemory& video = t.video;
  Screen& screen = t.screen;
  Keyboard& keyboard = t.keyboard;
  Menus& menus = t.menus;
  Forms forms(screen, keyboard, menus);
  drawForm(forms, screen, video, settings.runOptions());
  drawForm(forms, screen, video, settings.configuration());
}

}  // namespace kavri::fuzz
