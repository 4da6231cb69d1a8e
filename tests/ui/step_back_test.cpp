// Step Back in the program: on the built-in board every window goes back with the step (the
// registers, memory, ports, stack, the PC line and the T-state count); after a Go the run's last
// steps are there; on a board behind a device only the registers of the stops, as a box says.
#include <memory>
#include <string>
#include <vector>

#include "base/numfmt.h"
#include "tests/support/app_fixture.h"
#include "tests/support/board_on_ptys.h"

namespace kavri {
namespace {

// 8000 on: a store, an OUT, a PUSH and a block move of three bytes.
const std::vector<std::string> kProgram = {
    " ORG 8000H",    // 1
    " LD HL,9000H",  // 2
    " LD A,42H",     // 3
    " LD (HL),A",    // 4
    " OUT (40H),A",  // 5
    " PUSH HL",      // 6
    " LD BC,3",      // 7
    " LD DE,9010H",  // 8
    " LDIR",         // 9  three rounds
    " NOP",          // 10
    "STOP JR STOP",  // 11
};
constexpr int kSteps = 10;

// What the user sees of a stop.
struct Seen {
  RegisterBlock registers;
  int line;
  std::string memory, ports, stack, count;
  bool operator==(const Seen&) const = default;
};

class StepBackTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    useShippedDatabase();
  }
  void load(const std::vector<std::string>& text) {
    if (!app) start();
    Settings& s = app->settings();
    s.runOptions().field(Settings::kRefreshMemory).set = true;
    s.runOptions().field(Settings::kRefreshPort).set = true;
    app->runControl().initialize();
    app->views().memoryWindow().setStart(0x9000);
    app->views().portWindow().setStart(0x40);
    program(text);
    app->compiler().compile();
    ASSERT_FALSE(app->lines().needsCompile());
    run(Command::kTransferObject);
    app->lines().setCurrentLine(2);
  }
  std::string windowRow(const WindowRect& w, int row) const {
    return text(w.left + 1, w.top + row, w.right - w.left - 1);
  }
  Seen seen() const {
    return {app->registers(),
            app->lines().currentLine(),
            windowRow(MemoryWindow::kWindow, 1) + windowRow(MemoryWindow::kWindow, 3),
            windowRow(PortWindow::kWindow, 1),
            windowRow(StackWindow::kWindow, 1) + windowRow(StackWindow::kWindow, 2) +
                windowRow(StackWindow::kWindow, 3),
            text(RegisterWindow::kWindow.left + 1,
                 RegisterWindow::kWindow.top + RegisterWindow::kCountRow, 20)};
  }
  static std::string trimmed(const std::string& s) {
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
};

// Ten steps taken back one by one: each brings back what the windows showed before that step,
// with the editor on its line in the PC-line colour; the count row shows each step taken back
// with a minus and the total going back to 0. Then the history is empty and says so.
TEST_F(StepBackTest, EveryWindowGoesBackWithEachStep) {
  load(kProgram);
  run(Command::kStep);  // LD HL,9000H: from here on the windows show a stop
  std::vector<Seen> before(1);
  for (int i = 1; i < kSteps; ++i) {
    before.push_back(seen());
    run(Command::kStep);
  }
  ASSERT_EQ(app->lines().currentLine(), 10);
  ASSERT_EQ(app->memoryLink().readMemoryByte(0x9012), 0x00) << "LDIR copied 9000-9002";
  ASSERT_EQ(app->memoryLink().readMemoryByte(0x9010), 0x42);
  for (int i = kSteps - 1; i >= 1; --i) {
    SCOPED_TRACE("taking back step " + std::to_string(i + 1));
    run(Command::kStepBack);
    Seen now = seen();
    const Seen& want = before[static_cast<std::size_t>(i)];
    EXPECT_EQ(now.registers, want.registers);
    EXPECT_EQ(now.line, want.line);
    EXPECT_EQ(app->editor().lineColour(now.line), app->screen().colours().editorPcLine);
    EXPECT_EQ(now.memory, want.memory);
    EXPECT_EQ(now.ports, want.ports);
    EXPECT_EQ(now.stack, want.stack);
    EXPECT_EQ(trimmed(now.count).substr(0, 3), "T=-") << now.count;
  }
  run(Command::kStepBack);
  EXPECT_EQ(app->registers().pc(), 0x8000);
  EXPECT_EQ(app->lines().currentLine(), 2);
  EXPECT_EQ(trimmed(seen().count), "T=-10 0") << "LD HL,nn taken back last; nothing left counted";
  EXPECT_EQ(app->memoryLink().readMemoryByte(0x9000), 0x00);
  EXPECT_EQ(app->memoryLink().readMemoryByte(0x9010), 0x00);
  run(Command::kStepBack);
  EXPECT_TRUE(screenShows(RunControl::kNoHistory));
  // Stepped again from there, the program does what it did.
  p.keys.press(key::kEsc);
  run(Command::kStep);
  EXPECT_EQ(app->registers(), before[1].registers);
}

// After Go Fast to a breakpoint the history holds the run's last steps: three steps back give
// the registers three single steps had reached there.
TEST_F(StepBackTest, AfterAGoTheRunsLastStepsAreTakenBack) {
  load(kProgram);
  // Both runs start from the same registers.
  auto fromTheStart = [&] {
    app->views().clearRegisters();
    app->lines().setCurrentLine(2);
    run(Command::kProgReset);
  };
  fromTheStart();
  std::vector<RegisterBlock> stepped;
  for (int i = 0; i < kSteps; ++i) {
    run(Command::kStep);
    stepped.push_back(app->registers());
  }
  fromTheStart();
  ASSERT_TRUE(app->breakpointCommands().list().add(0x8011));  // the NOP
  run(Command::kGoFast);
  ASSERT_EQ(app->registers().pc(), stepped[kSteps - 1].pc());
  for (int back = 1; back <= 3; ++back) {
    run(Command::kStepBack);
    EXPECT_EQ(app->registers(), stepped[static_cast<std::size_t>(kSteps - 1 - back)]) << back;
  }
  EXPECT_EQ(app->lines().currentLine(), 9) << "back at the LDIR, on its line";
  EXPECT_EQ(app->registers().bc(), 3) << "before its first round";
}

// A board behind a device: Step Back puts back the registers of the stop before, says once that
// memory and ports stay, and finds nothing past the stops it holds.
TEST_F(StepBackTest, OnADeviceOnlyTheRegistersOfTheStopsComeBack) {
  testing::BoardOnPtys board;
  ASSERT_TRUE(board.opened());
  AppOptions o = AppFixture::options();
  board.nameIn(o);
  app = std::make_unique<App>(p, o);
  ASSERT_TRUE(app->startUp());
  load(kProgram);
  std::vector<RegisterBlock> stepped;
  for (int i = 0; i < 3; ++i) {
    stepped.push_back(app->registers());
    run(Command::kStep);
  }
  run(Command::kStepBack);  // LD (HL),A
  EXPECT_TRUE(screenShows(RunControl::kRegistersOnly.substr(0, 60)));
  EXPECT_EQ(app->registers(), stepped[2]);
  EXPECT_EQ(app->lines().currentLine(), 4);
  EXPECT_EQ(app->memoryLink().readMemoryByte(0x9000), 0x42) << "the board's memory stays";
  // No box waits for a key now (the script is empty: one would end it): said once after a run.
  app->menus().select(Command::kStepBack);
  EXPECT_NO_THROW(app->dispatcher().dispatch());
  EXPECT_EQ(app->registers(), stepped[1]);
  app->menus().select(Command::kStepBack);
  EXPECT_NO_THROW(app->dispatcher().dispatch());
  RegisterBlock first = stepped[0];
  first.setPc(0x8000);  // the first run started from the cursor line
  EXPECT_EQ(app->registers(), first);
  run(Command::kStepBack);
  EXPECT_TRUE(screenShows(RunControl::kNoHistory));
  app.reset();  // the program's devices close before the bridges
}

// With Refr.Memory and Refr.Port off a Step leaves the windows as they were, but a step taken
// back reads them again: what they show went back.
TEST_F(StepBackTest, TheWindowsAreReadAgainWithoutRefresh) {
  load(kProgram);
  app->settings().runOptions().field(Settings::kRefreshMemory).set = false;
  app->settings().runOptions().field(Settings::kRefreshPort).set = false;
  for (int i = 0; i < 4; ++i) run(Command::kStep);  // up to OUT (40H),A
  run(Command::kVisMemory);
  run(Command::kVisPort);
  ASSERT_EQ(windowRow(MemoryWindow::kWindow, 1).substr(0, 7), "9000:42");
  ASSERT_EQ(windowRow(PortWindow::kWindow, 1).substr(0, 5), "40:42");
  run(Command::kStepBack);  // the OUT
  EXPECT_EQ(windowRow(PortWindow::kWindow, 1).substr(0, 5), "40:FF");
  run(Command::kStepBack);  // LD (HL),A
  EXPECT_EQ(windowRow(MemoryWindow::kWindow, 1).substr(0, 7), "9000:00");
}

// History 0 in Run modes keeps no steps, and Step Back says why it takes none back.
TEST_F(StepBackTest, HistoryZeroKeepsNone) {
  start();
  app->settings().runOptions().field(Settings::kHistoryField).number = 0;
  load(kProgram);
  run(Command::kStep);
  run(Command::kStepBack);
  EXPECT_TRUE(screenShows(RunControl::kHistoryOff));
  EXPECT_EQ(app->registers().pc(), 0x8003);
}

}  // namespace
}  // namespace kavri
