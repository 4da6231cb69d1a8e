/*
 * Tests the two line editors of the keyboard class on a bare screen, without the rest of the
 * program. inputLine() reads its first key from the queue, while inputField() starts with the key
 * handed over by putKey() and goes on with the queue. Both treat the first key differently from
 * later ones, so most cases turn on which key comes first. Keys are queued before the call, and
 * the last one has to be a key that ends the input.
 */
#include <gtest/gtest.h>

#include "platform/headless.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace kavri {
namespace {

struct InputFixture : ::testing::Test {
  HeadlessPlatform p;
  VideoMemory video;
  Heap heap;
  // Members are built in the order they are declared: the console needs the video memory and heap
  // above it, the screen needs the console, and the keyboard needs the screen.
  Console con{video, p.clock, heap};
  Screen screen{con};
  Keyboard kb{p.keys, p.display, screen};

  std::string text(int col, int row, int n) const { return screenText(video, col, row, n); }
  std::string line(std::string_view t, int n, bool upper = false, bool* changed = nullptr) {
    return kb.inputLine(3, 2, t, n, upper, changed);
  }
};

TEST_F(InputFixture, InputLineFirstKeyRules) {
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
    const char* given;
    const char* result;
  };
  const KeyCode x = key::forChar('x');
  // The field holds 5 characters. Leading refused keys do not count as the first key, so the x
  // after them still replaces "AB". Enter as first key returns the blanks of "AB  ", but after an
  // Esc the text counts as edited and they are dropped. In the full "ABCDE" an x at the start
  // overwrites the A, as there is no room to insert.
  const std::vector<Case> cases = {
      {"Enter first returns the text untouched", {key::kEnter}, "AB  ", "AB  "},
      {"a printable first key replaces the text", {x, key::kEnter}, "OLD", "x"},
      {"End first keeps the text", {key::kEnd, x, key::kEnter}, "AB", "ABx"},
      {"Right first keeps the text", {key::kRight, x, key::kEnter}, "AB", "AxB"},
      {"Esc first keeps it, Enter then accepts", {key::kEsc, key::kEnter}, "AB  ", "AB"},
      {"Esc first keeps it, Esc then cancels", {key::kEsc, x, key::kEsc}, "AB  ", "AB  "},
      {"Backspace removes before the cursor",
       {key::kEnd, key::kBackspace, key::kEnter},
       "ABC",
       "AB"},
      {"insert mode overwrites a full text", {key::kHome, x, key::kEnter}, "ABCDE", "xBCDE"},
      {"a key behind a full text is dropped", {key::kEnd, x, key::kEnter}, "ABCDE", "ABCDE"},
      {"Ins switches to overwrite", {key::kHome, key::kIns, x, key::kEnter}, "ABC", "xBC"},
      {"braces, bar, tilde and high characters are refused",
       {key::forChar('{'), key::forChar('|'), key::forChar('~'), 0x00E1, x, key::kEnter},
       "AB",
       "x"},
  };
  for (const Case& c : cases) {
    for (KeyCode k : c.keys) p.keys.press(k);
    bool changed = false;
    EXPECT_EQ(line(c.given, 5, false, &changed), c.result) << c.name;
    // An empty queue shows that the input did not end before its last key.
    EXPECT_TRUE(p.keys.empty()) << c.name;
  }
}

TEST_F(InputFixture, InputLineShowsBlanksUpperCasesAndRestoresTheCursor) {
  screen.setInsertMode(false);
  p.keys.press(key::forChar('a'));
  p.keys.after(1).type("b1 ").press(key::kEnter);
  bool changed = false;
  // The a replaces "OLD" and "b1 " follows it. The result is put in capitals and loses its last
  // blank only on return, so the field on the screen still reads "ab1".
  EXPECT_EQ(line("OLD", 5, true, &changed), "AB1");
  EXPECT_TRUE(changed);
  EXPECT_EQ(kb.lastKey(), key::kEnter);
  EXPECT_FALSE(screen.insertMode()) << "the insert mode is put back";
  EXPECT_FALSE(screen.presentedCursor().visible());
  EXPECT_EQ(text(3, 2, 6), "ab1   ") << "typed text is shown as typed, over the blanked field";
  EXPECT_EQ(video.at(2, 1).attr, screen.colours().inputEdit);
}

TEST_F(InputFixture, InputFieldHandlesThePendingKeyAndLeavesOnForeignKeys) {
  con.setWindow(1, 1, 40, 5);
  int pos = 3;
  bool changed = false;
  kb.putKey(key::forChar('X'));
  p.keys.press({key::forChar('~'), key::kEnd});
  // Insert mode is off, so the X at position 3 replaces the C and the '~' replaces the D. That
  // leaves the cursor at 5, behind the text; inserting would have given "ABX~CD".
  std::string s = kb.inputField(5, 1, "ABCD", 10, pos, true, &changed, 0x1F);
  EXPECT_EQ(s, "ABX~") << "pending key first, then '~' which the field accepts (overwriting)";
  EXPECT_EQ(kb.lastKey(), key::kEnd) << "End ends the field after the first key";
  EXPECT_EQ(pos, 5);
  EXPECT_TRUE(changed);

  // Right at the end (as a later key) ends the field; as the first key it only waits.
  pos = 1;
  kb.putKey(key::kEnd);
  p.keys.press({key::kRight});
  kb.inputField(5, 1, "AB", 10, pos, false, &changed, 0x1F);
  EXPECT_EQ(kb.lastKey(), key::kRight);
  // The flag is still true from the call before, so this also shows that the field resets it.
  EXPECT_FALSE(changed);
  kb.putKey(key::kLeft);
  pos = 1;
  // The pending Left finds the cursor at position 1 and is ignored; the second Left, as a later
  // key, ends the field.
  p.keys.press({key::kLeft});
  kb.inputField(5, 1, "AB", 10, pos, false, &changed, 0x1F);
  EXPECT_EQ(kb.lastKey(), key::kLeft);
  EXPECT_EQ(pos, 1);
}

TEST_F(InputFixture, InputFieldScrollsSideways) {
  con.setWindow(1, 1, 10, 3);  // 10 columns
  int pos = 1;
  kb.putKey(key::kEnd);
  // F1 means nothing to the field and ends it, which leaves the scrolled text on the screen to be
  // read.
  p.keys.press(key::kF1);
  kb.inputField(3, 1, "ABCDEFGHIJKL", 20, pos, false, nullptr, 0x1F);
  // The field starts in column 3 of 10 and so has 8 cells. With the cursor at 13, behind the 12
  // letters, they show F to L and one blank for the cursor. Its column counts from 0, so 9 is the
  // window's last.
  EXPECT_EQ(pos, 13);
  // The cursor sits at the right edge; the text scrolled left to show the end.
  EXPECT_EQ(text(3, 1, 8), "FGHIJKL ");
  EXPECT_EQ(con.cursor().col, 9);

  pos = 13;
  kb.putKey(key::kHome);
  p.keys.press(key::kF1);
  kb.inputField(3, 1, "ABCDEFGHIJKL", 20, pos, false, nullptr, 0x1F);
  EXPECT_EQ(text(3, 1, 8), "ABCDEFGH") << "drawn from the start again, cut at the edge";

  // Typing in the middle of a long text redraws only up to the window edge.
  pos = 2;
  kb.putKey(key::forChar('z'));
  p.keys.press(key::kF1);
  screen.setInsertMode(true);
  // The text grows to 13 characters, within the limit of 20, but only the first 8 are drawn.
  // Column 11, just past the window, has to stay blank.
  EXPECT_EQ(kb.inputField(3, 1, "ABCDEFGHIJKL", 20, pos, false, nullptr, 0x1F), "AzBCDEFGHIJKL");
  EXPECT_EQ(text(1, 1, 11), "  AzBCDEFG ");
  EXPECT_EQ(text(11, 1, 1), " ") << "nothing spills past the window";
}

}  // namespace
}  // namespace kavri
