/*
 * Builds the shared screen-side objects and wires them together, and draws the program's windows
 * in two steps: Screen opens the framed window, then Console clears its inside.
 */
#include "shell/toolkit.h"

namespace kavri {

Toolkit::Toolkit(Clock& clk, KeySource& keys, Display& screenDisplay, std::size_t heapBudget,
                 DataFiles data, FileContext files)
    : clock(clk),
      display(screenDisplay),
      heap(heapBudget),
      console(video, clock, heap),
      screen(console),
      keyboard(keys, screenDisplay, screen),
      menus(screen, keyboard, heap),
      forms(screen, keyboard, menus),
      dataFiles(std::move(data)),
      help(screen, keyboard, menus, heap,
           [this](std::string_view name) { return dataFiles.find(name); }),
      converter(screen, keyboard, menus, help),
      fileDialogs(screen, keyboard, menus, heap, std::move(files)) {
  // Menus exist before the help viewer, whose constructor takes them, so this link back can be set
  // only once both are built.
  menus.setHelp(&help);
}

void Toolkit::setColourScheme(bool colour) {
  screen.setColourScheme(colour && display.colourCount() >= 8);
}

void Toolkit::openBox(const WindowRect& w, std::string_view title, std::uint8_t frame,
                      std::uint8_t text) {
  openBox(w, title, frame, frame, text);
}

void Toolkit::openBox(const WindowRect& w, std::string_view title, std::uint8_t titleAttr,
                      std::uint8_t frame, std::uint8_t text) {
  screen.openWindow(w.left, w.top, w.right, w.bottom, title, titleAttr, frame);
  // The attribute must be set before the clear, which fills the window with it.
  console.setTextAttr(text);
  console.clearWindow();
}

}  // namespace kavri
