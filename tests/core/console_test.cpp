/*
 * Checks that console output wraps and scrolls within its window, read back from video memory, and
 * that invalid windows and cursor positions change nothing.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include "platform/headless.h"

namespace kavri {
namespace {

// con is declared last because it is built from the other three members.
struct Fixture {
  VideoMemory video;
  VirtualClock clock;
  Heap heap;
  Console con{video, clock, heap};
};

TEST(Console, WriteWrapsAndScrollsInsideTheWindow) {
  Fixture f;
  f.con.setWindow(3, 2, 6, 3);  // 4 x 2 cells
  f.con.setTextAttr(0x1F);
  f.con.clearWindow();
  f.con.write("abcdefg");
  EXPECT_EQ(screenRow(f.video, 1).substr(0, 8), "  abcd  ");
  EXPECT_EQ(screenRow(f.video, 2).substr(0, 8), "  efg   ");
  f.con.write("h");  // filling the last cell moves the cursor on: the window scrolls
  EXPECT_EQ(screenRow(f.video, 1).substr(2, 4), "efgh");
  EXPECT_EQ(screenRow(f.video, 2).substr(2, 4), "    ");
  // The cursor is on the lower row after the scroll, so "ij" goes there and the line feed scrolls
  // it up.
  f.con.write("ij\r\nk");
  EXPECT_EQ(screenRow(f.video, 1).substr(2, 4), "ij  ");
  EXPECT_EQ(screenRow(f.video, 2).substr(2, 4), "k   ");
  EXPECT_EQ(f.video.at(2, 2).attr, 0x1F);
  EXPECT_EQ(f.video.at(1, 2).attr, 0x07);
}

TEST(Console, RejectedWindowsAndPositionsAreIgnored) {
  Fixture f;
  f.con.setWindow(10, 5, 20, 8);
  f.con.setWindow(0, 1, 5, 5);
  f.con.setWindow(5, 5, 4, 6);
  f.con.setWindow(1, 1, 81, 25);
  // The word holds the row above the column, both from zero: 10,5 becomes 0409h.
  EXPECT_EQ(f.con.windowMin().word(), 0x0409);
  EXPECT_EQ(f.con.windowMax().word(), 0x0713);
  f.con.gotoXY(3, 2);
  f.con.gotoXY(12, 1);
  EXPECT_EQ(f.con.whereX(), 3);
  EXPECT_EQ(f.con.whereY(), 2);
}

}  // namespace
}  // namespace kavri
