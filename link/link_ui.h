#pragma once
#include <cstdint>
#include <string_view>

namespace kavri {

// What the links need of the screen. The program wires it to the toolkit's error box, its error
// boxes enabled switch, its selected command and the keyboard; tests replace it.
class LinkUi {
 public:
  virtual ~LinkUi() = default;
  // The modal error box; returns at once while error boxes are switched off. When shown it leaves
  // the selected command at 100 (Enter, only offered with retry) or 101 (Esc).
  virtual void errorBox(bool retry, std::string_view message) = 0;
  virtual bool errorBoxesEnabled() = 0;
  virtual void setErrorBoxesEnabled(bool on) = 0;
  virtual std::uint8_t selectedCommand() = 0;
  virtual void setSelectedCommand(std::uint8_t command) = 0;
  // True when Esc has been pressed since the last call (the key is taken). Never blocks.
  virtual bool escPressed() = 0;
};

inline constexpr std::uint8_t kCommandRetry = 100;
inline constexpr std::uint8_t kCommandExit = 101;
inline constexpr std::string_view kMsgLineFailure = "Failure in RS232 interface";
inline constexpr std::string_view kMsgTimeOut = "TimeOut";

}  // namespace kavri
