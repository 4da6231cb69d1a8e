#include "platform/held_modifiers.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#if defined(__linux__)
#include <linux/keyboard.h>
#include <linux/tiocl.h>
#endif

namespace kavri {

std::optional<HeldModifiers> LinuxConsoleModifiers::held() {
#if defined(__linux__)
  // The request's one byte: the subcode in, the shift state (a bit per KG_ modifier) out.
  char state = TIOCL_GETSHIFTSTATE;
  if (::ioctl(fd_, TIOCLINUX, &state) != 0) {
    why_ = std::strerror(errno);
    return std::nullopt;
  }
  const auto bits = static_cast<unsigned char>(state);
  HeldModifiers h;
  h.shift = (bits & ((1U << KG_SHIFT) | (1U << KG_SHIFTL) | (1U << KG_SHIFTR))) != 0;
  h.ctrl = (bits & ((1U << KG_CTRL) | (1U << KG_CTRLL) | (1U << KG_CTRLR))) != 0;
  // With a function or cursor key the right Alt (AltGr in most keymaps) types nothing: Alt.
  h.alt = (bits & ((1U << KG_ALT) | (1U << KG_ALTGR))) != 0;
  return h;
#else
  why_ = "not a Linux console";
  return std::nullopt;
#endif
}

}  // namespace kavri
