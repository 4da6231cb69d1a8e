#pragma once
#include "platform/video.h"

namespace kavri {

// Shows video memory and the hardware cursor to the user. The program calls present() before
// every wait for a key; an implementation sends only what changed since the last call.
class Display {
 public:
  virtual ~Display() = default;
  virtual void present(const VideoMemory& video, const HardwareCursor& cursor) = 0;
  // How many colours the user's screen shows: 16, 8, or 0 for none.
  virtual int colourCount() const { return 16; }
};

}  // namespace kavri
