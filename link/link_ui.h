#pragma once
#include <cstdint>
#include <string_view>

namespace kavri {

// The links' selected command: the answer to their last error box.
enum class LinkCommand : std::uint8_t { kNone, kRetry, kExit };

// What the links need of the screen. The program wires it to the toolkit's error box, its error
// boxes enabled switch and the keyboard; tests replace it.
class LinkUi {
 public:
  virtual ~LinkUi() = default;
  // The modal error box; returns at once while error boxes are switched off. When shown it leaves
  // the selected command at kRetry (Enter, only offered with retry) or kExit (Esc).
  virtual void errorBox(bool retry, std::string_view message) = 0;
  virtual bool errorBoxesEnabled() = 0;
  virtual void setErrorBoxesEnabled(bool on) = 0;
  virtual LinkCommand selectedCommand() = 0;
  // True when Esc has been pressed since the last call (the key is taken). Never blocks.
  virtual bool escPressed() = 0;
  // A descriptor that polls readable when typed input arrives (the terminal's), so that a wait
  // for the line can wake for Esc too; -1 when there is none and Esc is polled for.
  virtual int keyFd() const { return -1; }
};

inline constexpr std::string_view kMsgLineFailure = "Failure in RS232 interface";
inline constexpr std::string_view kMsgTimeOut = "TimeOut";
// A reply other than the one the frame expects, or bytes nobody asked for.
inline constexpr std::string_view kMsgBadReply = "Monitor reply not understood";

}  // namespace kavri
