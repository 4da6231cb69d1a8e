#include "platform/keys.h"

#include <string_view>

namespace kavri::key {

KeyCode forChar(std::uint8_t ch) {
  // Rows of the US layout: each string lists the unshifted and shifted characters of
  // consecutive keys, starting at the scan code given.
  struct Row {
    std::uint8_t firstScan;
    std::string_view plain;
    std::string_view shifted;
  };
  static constexpr Row kRows[] = {
      {0x02, "1234567890-=", "!@#$%^&*()_+"},
      {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
      {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
      {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
  };
  if (ch == ' ') return 0x3920;
  if (ch == '\r') return kEnter;
  if (ch == 0x1B) return kEsc;
  if (ch == 0x08) return kBackspace;
  if (ch == '\t') return kTab;
  for (const Row& row : kRows) {
    for (std::size_t i = 0; i < row.plain.size(); ++i) {
      if (static_cast<char>(ch) == row.plain[i] || static_cast<char>(ch) == row.shifted[i]) {
        return static_cast<KeyCode>(((row.firstScan + i) << 8) | ch);
      }
    }
  }
  if (ch >= 1 && ch <= 26) return ctrl(static_cast<char>('a' + ch - 1));
  return ch;
}

}  // namespace kavri::key
