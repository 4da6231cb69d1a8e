#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace kavri {

// Key codes as the PC keyboard service delivers them: scan code in the high byte, character in
// the low byte; 0 means no key.
using KeyCode = std::uint16_t;

namespace key {
inline constexpr KeyCode kNone = 0x0000;
// A character typed that code page 437 lacks: no character, but a key, so that where a lost
// character matters (a file name) the user can be told.
inline constexpr KeyCode kNotInCodePage = 0xFF00;
inline constexpr KeyCode kEsc = 0x011B;
inline constexpr KeyCode kEnter = 0x1C0D;
inline constexpr KeyCode kBackspace = 0x0E08;
inline constexpr KeyCode kTab = 0x0F09;
inline constexpr KeyCode kF1 = 0x3B00;
inline constexpr KeyCode kF2 = 0x3C00;
inline constexpr KeyCode kF3 = 0x3D00;
inline constexpr KeyCode kF4 = 0x3E00;
inline constexpr KeyCode kF5 = 0x3F00;
inline constexpr KeyCode kF6 = 0x4000;
inline constexpr KeyCode kF7 = 0x4100;
inline constexpr KeyCode kF8 = 0x4200;
inline constexpr KeyCode kF9 = 0x4300;
inline constexpr KeyCode kF10 = 0x4400;
inline constexpr KeyCode kHome = 0x4700;
inline constexpr KeyCode kUp = 0x4800;
inline constexpr KeyCode kPgUp = 0x4900;
inline constexpr KeyCode kLeft = 0x4B00;
inline constexpr KeyCode kRight = 0x4D00;
inline constexpr KeyCode kEnd = 0x4F00;
inline constexpr KeyCode kDown = 0x5000;
inline constexpr KeyCode kPgDn = 0x5100;
inline constexpr KeyCode kIns = 0x5200;
inline constexpr KeyCode kDel = 0x5300;
inline constexpr KeyCode kCtrlF2 = 0x5F00;
inline constexpr KeyCode kCtrlF3 = 0x6000;
inline constexpr KeyCode kCtrlF4 = 0x6100;
inline constexpr KeyCode kCtrlF5 = 0x6200;
inline constexpr KeyCode kCtrlF6 = 0x6300;
inline constexpr KeyCode kCtrlF7 = 0x6400;
inline constexpr KeyCode kCtrlF8 = 0x6500;
inline constexpr KeyCode kCtrlF9 = 0x6600;
inline constexpr KeyCode kAltF4 = 0x6B00;
inline constexpr KeyCode kAltF5 = 0x6C00;
inline constexpr KeyCode kAltF6 = 0x6D00;
inline constexpr KeyCode kAltF7 = 0x6E00;
inline constexpr KeyCode kAltF8 = 0x6F00;
inline constexpr KeyCode kCtrlPgDn = 0x7600;
inline constexpr KeyCode kCtrlPgUp = 0x8400;
inline constexpr KeyCode kAltX = 0x2D00;
inline constexpr KeyCode kAltN = 0x3100;

constexpr std::uint8_t scanOf(KeyCode k) {
  return static_cast<std::uint8_t>(k >> 8);
}
constexpr std::uint8_t charOf(KeyCode k) {
  return static_cast<std::uint8_t>(k & 0xFF);
}

// Scan codes of the letter keys A to Z (scan code set 1).
inline constexpr std::uint8_t kLetterScan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Alt with a letter: the letter's scan code, character 0.
constexpr KeyCode alt(char letter) {
  int i = (letter >= 'a' ? letter - 'a' : letter - 'A');
  return static_cast<KeyCode>(kLetterScan[i] << 8);
}
// Ctrl with a letter: the letter's scan code and the control character 1..26.
constexpr KeyCode ctrl(char letter) {
  int i = (letter >= 'a' ? letter - 'a' : letter - 'A');
  return static_cast<KeyCode>((kLetterScan[i] << 8) | (i + 1));
}
}  // namespace key

// Where keys come from. keyWaiting() never blocks; readKey() blocks, without using the processor,
// until a key is there.
// Thrown by a key source, where the program looks at the keyboard, when the program is asked to
// end (SIGTERM, SIGHUP, SIGINT, or the terminal gone): the loops unwind to the application, which
// leaves the target safe before the program ends.
struct TerminationRequested : std::exception {
  explicit TerminationRequested(int sig) : signal(sig) {}
  const char* what() const noexcept override { return "the program was asked to end"; }
  int signal;
  // What the ending left for the user (where the unsaved source went), said once the terminal
  // is put right; empty when there is nothing to say.
  std::string note;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual bool keyWaiting() = 0;
  virtual KeyCode readKey() = 0;
  // Keys the user will type that this source cannot tell apart, with what to type instead, to
  // be said once at start; empty when there are none.
  virtual std::string keyNotice() const { return {}; }
};

}  // namespace kavri

namespace kavri::key {
// The key code a US keyboard gives for a character of code page 437: the scan code of the key
// that types it and the character itself. Characters no key types (128 and up) have scan code 0,
// as when typed on the numeric pad with Alt held.
KeyCode forChar(std::uint8_t ch);
}  // namespace kavri::key
