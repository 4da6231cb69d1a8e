#pragma once
#include <optional>
#include <string>

namespace kavri {

// The modifier keys held down at a moment, for terminals whose key sequences leave them out.
struct HeldModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// Asks the terminal which modifier keys are held now. The terminal asks it when a function or
// cursor key arrives without a modifier; tests give a fake.
class ModifierProbe {
 public:
  virtual ~ModifierProbe() = default;
  // The keys held now, or nothing when the terminal cannot tell (why() says why).
  virtual std::optional<HeldModifiers> held() = 0;
  virtual std::string why() const { return {}; }
};

// The Linux virtual console's shift state (the TIOCLINUX request, subcode 6) on the terminal
// open as `fd`. The kernel answers it only for a virtual console that is the process's
// controlling terminal; anywhere else (a pseudo-terminal, a serial line, ssh) it is refused.
class LinuxConsoleModifiers final : public ModifierProbe {
 public:
  explicit LinuxConsoleModifiers(int fd) : fd_(fd) {}
  std::optional<HeldModifiers> held() override;
  std::string why() const override { return why_; }

 private:
  int fd_;
  std::string why_;
};

}  // namespace kavri
