/*
 * Drives a Screen through a Console that writes into plain video memory, then compares characters,
 * attributes and cursor state with what a user would see. Opening and closing work as a stack: a
 * close takes no argument and acts on the newest window, and the one below takes the focus back.
 * Window and text coordinates count from 1, while the video cells and the presented cursor count
 * from 0.
 */
#include "ui/screen.h"

#include <gtest/gtest.h>

#include "platform/headless.h"

namespace kavri {
namespace {

// Members are built in this order, and the order matters: con takes references to video, clock and
// heap, and screen takes one to con.
struct ScreenFixture : ::testing::Test {
  VideoMemory video;
  VirtualClock clock;
  Heap heap;
  Console con{video, clock, heap};
  Screen screen{con};

  // A background with a distinct character and attribute in every cell.
  void paintBackground() {
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) {
        video.at(c, r) = {static_cast<std::uint8_t>('A' + (r * 80 + c) % 26),
                          static_cast<std::uint8_t>((r + c) % 128)};
      }
    }
  }
  std::string row(int r) const { return screenRow(video, r - 1); }  // 1-based row
  std::string text(int col, int r, int n) const { return screenText(video, col, r, n); }
  // Takes screen columns and rows from 1, as text does, and subtracts 1 because video.at counts
  // from 0.
  std::uint8_t attr(int col, int r) const { return video.at(col - 1, r - 1).attr; }
};

// Each snapshot is taken after the window's interior is filled and before the next one opens, so a
// close must bring back both the covered cells and the active frame of the window below.
TEST_F(ScreenFixture, ClosingWindowsInReverseRestoresEveryCell) {
  paintBackground();
  const VideoMemory before = video;
  screen.openWindow(5, 3, 40, 12, " One ", 0x1E, 0x17);
  con.setTextAttr(0x17);
  con.clearWindow();
  const VideoMemory withOne = video;
  screen.openWindow(20, 6, 60, 16, " Two ", 0x2E, 0x27);
  con.setTextAttr(0x27);
  con.clearWindow();
  const VideoMemory withTwo = video;
  // The first window lost the focus: single frame, title in the frame colour.
  EXPECT_EQ(text(5, 3, 3), "┌──");
  // Column 21 lies inside the title: " One " is centred in the 34 columns between the corners at 5
  // and 40. The title had 0x1E while its window was active.
  EXPECT_EQ(attr(21, 3), 0x17);
  screen.openWindow(10, 10, 70, 20, " Three ", 0x3E, 0x37);
  con.setTextAttr(0x37);
  con.clearWindow();
  EXPECT_EQ(text(10, 10, 2), "╔═");

  screen.closeWindow();
  EXPECT_EQ(video.cells(), withTwo.cells()) << "double frame and title colour of Two are back";
  screen.closeWindow();
  EXPECT_EQ(video.cells(), withOne.cells());
  screen.closeWindow();
  EXPECT_EQ(video.cells(), before.cells());
  EXPECT_EQ(screen.openWindows(), 0u);
  EXPECT_EQ(heap.usedBytes(), 0u) << "every record, title and save area given back";
  screen.closeWindow();  // an empty stack: nothing happens
  EXPECT_EQ(video.cells(), before.cells());
}

TEST_F(ScreenFixture, ClosedPaneLeavesItsContentsAndReactivatesTheWindowBelow) {
  screen.openWindow(1, 1, 50, 20, " Base ", 0x1E, 0x17);
  screen.openPane(10, 5, 30, 10, " Pane ", 0x2E, 0x27);
  // Position 1,1 is the first cell inside the pane's frame, which is screen column 11, row 6.
  screen.writeText(1, 1, "kept", 0x2F);
  screen.closePane();
  EXPECT_EQ(text(11, 6, 4), "kept");
  EXPECT_EQ(text(10, 5, 2), "┌─") << "the pane stays, drawn inactive";
  EXPECT_EQ(text(1, 1, 2), "╔═") << "the window below is active again";
  EXPECT_EQ(attr(23, 1), 0x1E);
}

// The full-screen window covers the pop-up completely. Closing it must not give the pop-up the
// double frame that an ordinary window gets when it becomes active again.
TEST_F(ScreenFixture, APopUpUnderAClosedWindowKeepsItsSingleFrame) {
  screen.openPopup(5, 2, 20, 8, "", 0x70, 0x70);
  screen.openWindow(1, 1, 80, 24, " Help ", 0x30, 0x30);
  screen.closeWindow();
  EXPECT_EQ(text(5, 2, 2), "┌─");
  screen.closePopup();
}

TEST_F(ScreenFixture, WriteTextAndFillRunAreClippedToOneRowOfTheWindow) {
  con.setWindow(11, 5, 20, 7);  // 10 columns wide
  // Columns 8 to 10 are the last three of the window, so "abc" is written and "def" is dropped
  // instead of wrapping.
  screen.writeText(8, 1, "abcdef", 0x1F);
  // A start column outside 1 to 10 writes nothing, even though the tail of "zero" would reach into
  // the window.
  screen.writeText(0, 2, "zero", 0x1F);
  screen.writeText(11, 2, "right", 0x1F);
  screen.writeText(1, 4, "below", 0x1F);
  // Of five cells from column 9, only columns 9 and 10 fit. The next call has a count of 0 and
  // leaves row 2 blank.
  screen.fillRun(9, 3, 5, '#', 0x2F);
  screen.fillRun(1, 2, 0, '#', 0x2F);
  EXPECT_EQ(row(5).substr(10, 11), "       abc ");
  EXPECT_EQ(row(6).substr(10, 11), "           ");
  EXPECT_EQ(row(7).substr(10, 11), "        ## ");
  EXPECT_EQ(row(8).substr(10, 10), "          ");
  EXPECT_EQ(attr(20, 5), 0x1F);
  EXPECT_EQ(attr(21, 5), 0x07);
}

TEST_F(ScreenFixture, TitlesAreCentredAndCut) {
  screen.openWindow(1, 1, 10, 4, " A very long title ", 0x1E, 0x17);
  // The frame leaves 8 columns between its corners, so the title keeps its first 8 characters. The
  // eleventh column read here is just outside the window.
  EXPECT_EQ(text(1, 1, 11), "╔ A very ╗ ");
  screen.closeWindow();
  screen.openWindow(1, 1, 10, 4, "", 0x1E, 0x17);
  EXPECT_EQ(text(1, 1, 11), "╔════════╗ ");
  screen.closeWindow();
  screen.openWindow(1, 1, 12, 4, " Hi ", 0x1E, 0x17);
  EXPECT_EQ(text(1, 1, 13), "╔═══ Hi ═══╗ ");
}

TEST_F(ScreenFixture, CursorShapesAndHiding) {
  screen.setColourScheme(true);
  screen.showCursor(true);
  screen.setInsertMode(true);
  screen.updateCursor();
  EXPECT_TRUE(con.cursor().tall());
  screen.setInsertMode(false);
  screen.updateCursor();
  EXPECT_EQ(con.cursor().startLine, 12);
  EXPECT_FALSE(con.cursor().tall());
  screen.setColourScheme(false);
  screen.setInsertMode(true);
  screen.updateCursor();
  EXPECT_EQ(con.cursor().startLine, 5);

  con.gotoXY(7, 3);
  screen.showCursor(false);
  EXPECT_FALSE(screen.presentedCursor().visible());
  EXPECT_EQ(screen.presentedCursor().col, 6);
  // Hidden stays hidden wherever the console's cursor goes, until it is shown again.
  screen.restoreState(screen.saveState());
  con.gotoXY(2, 2);
  // Opening a window moves the console to a new area. The close must return the cursor to 2,2,
  // which the last two checks see as 1,1 counted from 0.
  screen.openWindow(10, 10, 20, 12, "", 0x1E, 0x17);
  screen.updateCursor();
  EXPECT_FALSE(screen.presentedCursor().visible());
  screen.closeWindow();
  screen.showCursor(true);
  EXPECT_TRUE(screen.presentedCursor().visible());
  EXPECT_EQ(screen.presentedCursor().col, 1);
  EXPECT_EQ(screen.presentedCursor().row, 1);
}

TEST_F(ScreenFixture, ColourSchemeSwitchesEveryRoleButTheChoiceRoles) {
  screen.setColourScheme(false);
  EXPECT_EQ(screen.colours().menuNormal, 0x07);
  EXPECT_EQ(screen.colours().editorBreakpoint, 0x0F);
  EXPECT_EQ(screen.colours().choiceFrame, 0x47);
  // The same 0x31 is expected under both schemes, whereas menuNormal changes from 0x07 to 0x70.
  EXPECT_EQ(screen.colours().choiceText, 0x31);
  screen.setColourScheme(true);
  EXPECT_EQ(screen.colours().menuNormal, 0x70);
  EXPECT_EQ(screen.colours().stackPointerLine, 0x2F);
  EXPECT_EQ(screen.colours().choiceText, 0x31);
}

}  // namespace
}  // namespace kavri
