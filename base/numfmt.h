#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavri {

// The program's number vocabulary: addresses and bytes as uppercase hex text everywhere.

// Exactly `digits` hex digits of the lowest 4 x digits bits of `value`, leading zeros.
std::string hexText(std::uint16_t value, int digits);
// `value` as the assembler reads a hex number: hexText(value, digits) with "H" after it, and a
// "0" before it when it starts with a letter (else it would read as a label), e.g. "0A000H".
std::string hexLiteral(std::uint16_t value, int digits);
// Exactly `digits` binary digits of the lowest bits of `value`.
std::string binText(std::uint16_t value, int digits);
// The value of a hex digit (a-f like A-F), -1 for any other character.
int hexDigit(char c);
// Sum of digit(c) x 16^(L-i) modulo 65536; never fails. Letters a-f count like A-F; any other
// character counts as the digit 0.
std::uint16_t parseHex(std::string_view text);
// Hex text as the user typed it into a hex field: the blanks around it dropped, then only hex
// digits (a-f like A-F), valued as parseHex does; nullopt when nothing is left or any other
// character remains, so that a typing error is never taken as a number.
std::optional<std::uint16_t> typedHex(std::string_view text);
// Sum of 2^(L-i) over the positions holding '1', modulo 65536; any other character counts as 0.
std::uint16_t parseBin(std::string_view text);

// `text` right-aligned in `width` columns (not cut when longer).
std::string padLeft(std::string_view text, std::size_t width);
// `text` padded with blanks on the right to `width` columns (not cut when longer).
std::string padRight(std::string_view text, std::size_t width);
// `n` in decimal right-aligned in `width` columns.
std::string decText(long n, std::size_t width);

// A whole number as the conversion dialog reads it: leading blanks, an optional sign, an
// optional '$' for hex digits; the low 16 bits are kept. Anything else reads as 0.
std::uint16_t parseNumber(std::string_view text);

}  // namespace kavri
