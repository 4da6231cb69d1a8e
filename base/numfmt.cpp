/*
 * Turns 16-bit values into fixed-width digit text and reads such text back. The readers of hex
 * share hexDigit but treat its -1 differently: parseHex counts it as the digit 0, typedHex refuses
 * the text, and parseNumber answers 0 for the whole. Values too large wrap at 16 bits instead of
 * being reported.
 */
#include "base/numfmt.h"

#include <algorithm>

namespace kavri {

std::string hexText(std::uint16_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(static_cast<std::size_t>(digits > 0 ? digits : 0), '0');
  // Filled from the right and stopped after four digits, all that the value has: 0x1A in six
  // digits gives "00001A".
  for (int i = 0; i < digits && i < 4; ++i) {
    out[static_cast<std::size_t>(digits - 1 - i)] = kHex[(value >> (4 * i)) & 0xF];
  }
  return out;
}

std::string hexLiteral(std::uint16_t value, int digits) {
  std::string text = hexText(value, digits);
  // The zero comes on top of the width: 0xFF in two digits becomes "0FFH", while 0x7F stays "7FH".
  if (!text.empty() && text[0] > '9') text.insert(0, 1, '0');
  return text + 'H';
}

std::string binText(std::uint16_t value, int digits) {
  std::string out(static_cast<std::size_t>(digits > 0 ? digits : 0), '0');
  for (int i = 0; i < digits && i < 16; ++i) {
    if (value & (1u << i)) out[static_cast<std::size_t>(digits - 1 - i)] = '1';
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::uint16_t parseHex(std::string_view text) {
  std::uint16_t v = 0;
  // The cast drops the high digits as it goes: "12345" gives 0x2345.
  for (char c : text) v = static_cast<std::uint16_t>(v * 16 + std::max(hexDigit(c), 0));
  return v;
}

std::optional<std::uint16_t> typedHex(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  // A blank between digits fails here, so "1 2" is refused.
  if (!std::ranges::all_of(text, [](char c) { return hexDigit(c) >= 0; })) return std::nullopt;
  return parseHex(text);
}

std::uint16_t parseBin(std::string_view text) {
  std::uint16_t v = 0;
  for (char c : text) v = static_cast<std::uint16_t>(v * 2 + (c == '1' ? 1 : 0));
  return v;
}

std::string padLeft(std::string_view text, std::size_t width) {
  std::string out;
  if (text.size() < width) out.assign(width - text.size(), ' ');
  out += text;
  return out;
}

std::string padRight(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string decText(long n, std::size_t width) {
  return padLeft(std::to_string(n), width);
}

std::uint16_t parseNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') base = 16, ++i;
  if (i == text.size()) return 0;
  std::uint32_t v = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    const int d = base == 16 ? hexDigit(c) : c >= '0' && c <= '9' ? c - '0' : -1;
    if (d < 0) return 0;
    // Masking at each digit keeps the product within 32 bits however long the text is.
    v = (v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d)) & 0xFFFF;
  }
  // Two's complement: "-1" gives 0xFFFF, and for "-0" the mask brings 0x10000 back to 0.
  return static_cast<std::uint16_t>(negative ? (0x10000 - v) & 0xFFFF : v);
}

}  // namespace kavri
