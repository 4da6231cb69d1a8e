#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavri::cp437 {

// The Unicode character that code page 437 shows for byte `b` (0 shows as a blank).
char32_t toUnicode(std::uint8_t b);

// The code page 437 byte for a Unicode character, when the code page has it.
std::optional<std::uint8_t> fromUnicode(char32_t c);

// Appends the UTF-8 form of `c` to `out`.
void appendUtf8(std::string& out, char32_t c);

// A code page 437 text as UTF-8.
std::string toUtf8(std::string_view cp437Text);

// A UTF-8 text as code page 437; characters the code page lacks become '?'.
std::string fromUtf8(std::string_view utf8);

}  // namespace kavri::cp437
