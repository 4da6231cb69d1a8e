#include "platform/term_model.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace kavri::term {
namespace {

TEST(TermStyle, CgaColoursInAnsiOrder) {
  struct Case {
    int cga;
    int ansi;
  };
  // CGA: black blue green cyan red magenta brown grey; ANSI: black red green yellow blue
  // magenta cyan white.
  const Case cases[] = {{0, 0}, {1, 4},  {2, 2},   {3, 6},   {4, 1},  {5, 5},   {6, 3},   {7, 7},
                        {8, 8}, {9, 12}, {10, 10}, {11, 14}, {12, 9}, {13, 13}, {14, 11}, {15, 15}};
  for (const Case& c : cases) {
    EXPECT_EQ(ansiColour(c.cga), c.ansi) << "CGA " << c.cga;
    // Foreground in the low nibble, background in the high one, on a 16-colour terminal.
    TermStyle fg = styleFor(static_cast<std::uint8_t>(c.cga), 16);
    TermStyle bg = styleFor(static_cast<std::uint8_t>(c.cga << 4), 16);
    EXPECT_EQ(fg, (TermStyle{c.ansi, 0, false, false})) << "fg CGA " << c.cga;
    EXPECT_EQ(bg, (TermStyle{0, c.ansi, false, false})) << "bg CGA " << c.cga;
  }
}

TEST(TermStyle, FewerColours) {
  struct Case {
    std::uint8_t attr;
    int colours;
    TermStyle expected;
  };
  const Case cases[] = {
      {0x1F, 256, {15, 4, false, false}},  // 256 colours use the first 16 as they are
      {0x1F, 8, {7, 4, true, false}},      // bright white on blue: bold grey
      {0x1E, 8, {3, 4, true, false}},      // yellow: bold brown
      {0xCE, 8, {3, 1, true, false}},      // bright background: its dim form
      {0x70, 8, {0, 7, false, false}},
      {0x70, 0, {-1, -1, false, true}},  // no colours: light background is reverse video
      {0x0F, 0, {-1, -1, true, false}},
      {0x07, 0, {-1, -1, false, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(styleFor(c.attr, c.colours), c.expected)
        << "attr " << int{c.attr} << " colours " << c.colours;
  }
}

TEST(Glyphs, Utf8ShowsCodePage437AndAsciiHasLookAlikes) {
  struct Case {
    std::uint8_t ch;
    char32_t unicode;
    char ascii;
  };
  const Case cases[] = {
      {0xC9, U'╔', '+'}, {0xCD, U'═', '='}, {0xBB, U'╗', '+'}, {0xBA, U'║', '|'}, {0xDA, U'┌', '+'},
      {0xC4, U'─', '-'}, {0xBF, U'┐', '+'}, {0xB3, U'│', '|'}, {0xD9, U'┘', '+'}, {0xB0, U'░', '#'},
      {0xDB, U'█', '#'}, {0xF0, U'≡', '='}, {0x18, U'↑', '^'}, {0x19, U'↓', 'v'}, {0x11, U'◄', '<'},
      {0x10, U'►', '>'}, {0x00, U' ', ' '}, {'A', U'A', 'A'},  {0x82, U'é', 'e'}, {0x7F, U'⌂', '^'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glyphFor(c.ch, true), c.unicode) << int{c.ch};
    EXPECT_EQ(glyphFor(c.ch, false), static_cast<char32_t>(c.ascii)) << int{c.ch};
  }
  // Every byte shows something printable in both forms: nothing vanishes or moves the cursor.
  for (int b = 0; b < 256; ++b) {
    const char a = asciiGlyph(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << b;
    EXPECT_GE(glyphFor(static_cast<std::uint8_t>(b), true), U' ') << b;
  }
}

TEST(ShadowScreen, ReportsOnlyChangedRuns) {
  ShadowScreen shadow;
  VideoMemory v;
  // The first update sends everything, row by row.
  auto first = shadow.update(v);
  ASSERT_EQ(first.size(), 25u);
  EXPECT_EQ(first[24], (CellRun{24, 0, 80}));
  EXPECT_TRUE(shadow.update(v).empty());

  // A highlight moving down a pull-down: two runs of 15 cells change their attribute.
  for (int col = 10; col < 25; ++col) {
    v.at(col, 5).attr = 0x70;
  }
  shadow.update(v);
  for (int col = 10; col < 25; ++col) {
    v.at(col, 5).attr = 0x07;
    v.at(col, 6).attr = 0x70;
  }
  EXPECT_EQ(shadow.update(v), (std::vector<CellRun>{{5, 10, 15}, {6, 10, 15}}));

  // Separate changes in one row are separate runs; a character change counts like an attribute.
  v.at(0, 0).ch = 'x';
  v.at(79, 0).ch = 'y';
  v.at(40, 0).attr = 0x1F;
  v.at(41, 0).attr = 0x1F;
  EXPECT_EQ(shadow.update(v), (std::vector<CellRun>{{0, 0, 1}, {0, 40, 2}, {0, 79, 1}}));
  EXPECT_EQ(shadow.shown().at(79, 0).ch, 'y');

  shadow.invalidate();
  EXPECT_EQ(shadow.update(v).size(), 25u);
}

}  // namespace
}  // namespace kavri::term
