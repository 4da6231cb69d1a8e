// Compare Board: a board behind a device and the built-in board run the same object side by
// side; a planted fault (a stuck memory bit) is found at the first stop that shows it, with both
// values and the last instruction; a good board shows nothing.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/stuck_bit.h"
#include "tests/support/app_fixture.h"
#include "tests/support/board_on_ptys.h"

namespace kavri {
namespace {

const std::vector<std::string> kProgram = {
    " ORG 8000H",    // 1
    " LD HL,9000H",  // 2  8000
    " LD A,0FH",     // 3  8003
    " LD (HL),A",    // 4  8005: bit 3 stuck at 1 on the faulty board
    " INC A",        // 5  8006
    " NOP",          // 6  8007
};

class CompareBoardTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    useShippedDatabase();
  }
  // The program on a board behind pseudo-terminals, faulty when `fault` is given.
  void startOnBoard(std::optional<StuckBit::Fault> fault,
                    const std::vector<std::string>& source = kProgram) {
    if (fault) stuck.emplace(*fault);
    board = std::make_unique<testing::BoardOnPtys>([this](BoardMachine& m) {
      if (stuck) stuck->attachTo(m);
    });
    ASSERT_TRUE(board->opened());
    AppOptions o = AppFixture::options();
    board->nameIn(o);
    app = std::make_unique<App>(p, o);
    ASSERT_TRUE(app->startUp());
    app->menus().enableAllCommands();
    p.keys.press(key::kEsc);  // the box that says it is on
    run(Command::kCompareBoard);
    ASSERT_TRUE(app->comparison().on());
    app->runControl().initialize();
    app->views().memoryWindow().setStart(0x9000);
    app->views().portWindow().setStart(0x40);
    program(source);
    app->compiler().compile();
    app->lines().setCurrentLine(2);
  }
  // A Step that shows no box (one would wait for a key the script does not have).
  void quietStep() {
    app->menus().select(Command::kStep);
    EXPECT_NO_THROW(app->dispatcher().dispatch());
  }
  void TearDown() override {
    app.reset();  // the program's devices close before the bridges
    board.reset();
  }

  std::optional<StuckBit> stuck;
  std::unique_ptr<testing::BoardOnPtys> board;
};

TEST_F(CompareBoardTest, AStuckBitIsFoundAtTheStopThatShowsIt) {
  startOnBoard(StuckBit::Fault{.address = 0x9000, .bit = 3, .value = false});
  quietStep();  // LD HL,9000H: the object went to both boards, nothing differs
  quietStep();  // LD A,0FH
  EXPECT_EQ(app->registers().a(), 0x0F);
  run(Command::kStep);  // LD (HL),A: the faulty board keeps bit 3 clear
  EXPECT_TRUE(screenShows("memory 9000H is 07H on the board, 0FH on the"));
  EXPECT_TRUE(screenShows("last instruction 8005H LD (HL),A")) << dumpScreen(app->video(), {});
}

// Steps, then a Go Fast to a breakpoint (whose stop the host corrects in its own copy of the
// registers only): no box.
TEST_F(CompareBoardTest, AGoodBoardShowsNoDifference) {
  startOnBoard(std::nullopt);
  for (int i = 0; i < 4; ++i) quietStep();
  EXPECT_EQ(app->registers().pc(), 0x8007);
  app->lines().setCurrentLine(2);
  run(Command::kProgReset);
  ASSERT_TRUE(app->breakpointCommands().list().add(0x8007));
  app->menus().select(Command::kGoFast);
  EXPECT_NO_THROW(app->dispatcher().dispatch()) << dumpScreen(app->video(), {});
  EXPECT_EQ(app->registers().pc(), 0x8007);
}

// Esc stops a free run on each board wherever the stop byte finds it, so the two stand at
// different places of the loop: that stop is said not to be compared rather than shown as a
// difference of two good boards.
TEST_F(CompareBoardTest, AGoFastStoppedByEscIsNotCompared) {
  startOnBoard(std::nullopt, {" ORG 8000H", "LOOP INC A", " LD (9000H),A", " JR LOOP"});
  p.keys.press(key::kEsc);  // read by the run as soon as it has started
  run(Command::kGoFast);
  EXPECT_TRUE(screenShows(BoardComparison::kEscStop.substr(0, 60))) << dumpScreen(app->video(), {});
  EXPECT_FALSE(screenShows("on the built-in one")) << dumpScreen(app->video(), {});
}

// On the built-in board alone there is nothing to compare with: a box says so, it stays off.
TEST_F(CompareBoardTest, NeedsABoardBehindADevice) {
  start();
  app->menus().enableAllCommands();
  run(Command::kCompareBoard);
  EXPECT_TRUE(screenShows(BoardComparison::kNeedsDevice.substr(0, 50)));
  EXPECT_FALSE(app->comparison().on());
}

// The message names what differs, both values in hex and the last instruction.
TEST(CompareBoardMessage, NamesBothValues) {
  EXPECT_EQ(BoardComparison::message({"HL", 4, 0x9001, 0x9000}, "8005H INC HL"),
            "Compare Board: HL is 9001H on the board, 9000H on the built-in one; last "
            "instruction 8005H INC HL");
}

}  // namespace
}  // namespace kavri
