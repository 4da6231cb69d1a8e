#include "base/numfmt.h"

#include <gtest/gtest.h>

#include <optional>

namespace kavri {
namespace {

TEST(NumberRoutines, Formatters) {
  struct Case {
    std::uint16_t value;
    int digits;
    const char* hex;
  };
  for (const Case& c : {Case{0x1234, 2, "34"}, Case{0x1234, 4, "1234"}, Case{0x1234, 6, "001234"},
                        Case{0x000A, 4, "000A"}, Case{0xBEEF, 0, ""}}) {
    EXPECT_EQ(hexText(c.value, c.digits), c.hex) << c.value << "/" << c.digits;
  }
  // As the assembler reads them: a leading 0 only before a letter, so it is not a label.
  EXPECT_EQ(hexLiteral(0xA000, 4), "0A000H");
  EXPECT_EQ(hexLiteral(0x8000, 4), "8000H");
  EXPECT_EQ(hexLiteral(0x00FF, 2), "0FFH");
  EXPECT_EQ(hexLiteral(0x0009, 2), "09H");
  EXPECT_EQ(binText(5, 8), "00000101");
  EXPECT_EQ(binText(0x1234, 16), "0001001000110100");
  EXPECT_EQ(binText(0xFFFF, 18), "001111111111111111");
  EXPECT_EQ(binText(7, 0), "");
}

TEST(NumberRoutines, Parsers) {
  EXPECT_EQ(parseHex("1A2B"), 0x1A2B);
  EXPECT_EQ(parseHex("12345"), 0x2345);
  EXPECT_EQ(parseHex(""), 0);
  EXPECT_EQ(parseHex("ff"), 0xFF);
  EXPECT_EQ(parseBin("101"), 5);
  EXPECT_EQ(parseBin("1X1"), 5);
  EXPECT_EQ(parseBin("11110000111100001"), 0xE1E1);
  EXPECT_EQ(parseBin(""), 0);
}

// Typed into a hex field: blanks around the digits are dropped; nothing left, or any character
// that is no hex digit, is no number at all.
TEST(NumberRoutines, TypedHexIsAllHexDigitsOrNothing) {
  struct Case {
    const char* text;
    std::optional<std::uint16_t> value;
  };
  for (const Case& c : {Case{"12", 0x12}, Case{" 12  ", 0x12}, Case{"beEF", 0xBEEF}, Case{"0", 0},
                        Case{"ZZ", std::nullopt}, Case{"12G4", std::nullopt},
                        Case{"1 2", std::nullopt}, Case{"", std::nullopt}, Case{"  ", std::nullopt},
                        Case{"-1", std::nullopt}, Case{"$1F", std::nullopt}}) {
    EXPECT_EQ(typedHex(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(NumberRoutines, DecimalNumbersOfTheConversionDialog) {
  struct Case {
    const char* text;
    std::uint16_t value;
  };
  for (const Case& c :
       {Case{"255", 255}, Case{"  300", 300}, Case{"-1", 0xFFFF}, Case{"+7", 7}, Case{"$1F", 0x1F},
        Case{"70000", 4464}, Case{"12x", 0}, Case{"", 0}, Case{"-", 0}, Case{"1 2", 0}}) {
    EXPECT_EQ(parseNumber(c.text), c.value) << c.text;
  }
}

}  // namespace
}  // namespace kavri
