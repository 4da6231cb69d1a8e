#pragma once
#include <optional>

#include "dialogs/convert.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/help.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/datafiles.h"
#include "platform/display.h"
#include "platform/heap.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "ui/forms.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace kavri {

// The owners of the screen side every command uses: the heap budget, video memory and console,
// the window stack, the keyboard, the menus, the forms, the help viewer, the converter and the
// file dialogs, built in dependency order and wired to each other. Each keeps its own state
// behind its verbs; this only holds them together.
struct Toolkit {
  Toolkit(Clock& clock, KeySource& keys, Display& display, std::size_t heapBudget,
          DataFiles dataFiles, FileContext files);
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

  // Draws a window of the program: opened at `w`, cleared in `text`.
  void openBox(const WindowRect& w, std::string_view title, std::uint8_t frame, std::uint8_t text);
  void openBox(const WindowRect& w, std::string_view title, std::uint8_t titleAttr,
               std::uint8_t frame, std::uint8_t text);

  // The colour scheme the configuration asks for, where the screen shows at least 8 colours;
  // the monochrome one on a screen with fewer.
  void setColourScheme(bool colour);

  Clock& clock;
  Display& display;
  Heap heap;
  VideoMemory video;
  Console console;
  Screen screen;
  Keyboard keyboard;
  Menus menus;
  Forms forms;
  DataFiles dataFiles;
  HelpViewer help;
  ConversionDialog converter;
  FileDialogs fileDialogs;
};

}  // namespace kavri
