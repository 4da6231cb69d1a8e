#pragma once
#include "platform/console.h"
#include "platform/headless.h"
#include "platform/heap.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace kavri::fuzz {

// The toolkit on a headless platform, for targets that draw (the help viewer, the forms).
struct Toolkit {
  HeadlessPlatform platform;
  VideoMemory video;
  Heap heap;
  Console console{video, platform.clock, heap};
  Screen screen{console};
  Keyboard keyboard{platform.keys, platform.display, screen};
  Menus menus{screen, keyboard, heap};
};

}  // namespace kavri::fuzz
