// The built-in board's timer, NMI and console as the user meets them: a Step into an IM 2 timer
// routine says which interrupt brought it there, NMI from the Run menu, the Console window with
// what the program printed, and keys typed there and in Real time reaching the program.
#include "base/numfmt.h"
#include "config/field_record.h"
#include "debug/register_window.h"
#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

class BoardDevicesTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    useShippedDatabase();
  }
  // The settings given, the windows opened by Initialize (whose reset sets up the devices), the
  // program compiled and written, the cursor on line 2.
  void load(const std::vector<std::string>& text, double timerPeriod = 0) {
    if (!app) start();
    Form& config = app->settings().configuration();
    config.field(Settings::kTimerPeriod).real = realBytes(timerPeriod);
    config.field(Settings::kInterruptBus).hex = 0xFE;
    app->runControl().initialize();
    program(text);
    app->compiler().compile();
    ASSERT_FALSE(app->lines().needsCompile());
    run(Command::kTransferObject);
    app->lines().setCurrentLine(2);
  }
  // The bottom edge of the register window, where its frame notes are.
  std::string registerFrameNote() const {
    return text(RegisterWindow::kWindow.left, RegisterWindow::kWindow.bottom, 22);
  }
  std::string lineLabel() const { return app->lines().line(app->lines().currentLine()).label(); }
};

// IM 2 with I = 90h and FEh on the bus: the vector at 90FEh leads to TICK, which counts.
const std::vector<std::string> kTimerProgram = {
    " ORG 9000H", " LD A,90H",  " LD I,A",      " IM 2",         " EI",    "LOOP JR LOOP",
    " ORG 90FEH", " DEFW TICK", "TICK PUSH AF", " LD A,(COUNT)", " INC A", " LD (COUNT),A",
    " POP AF",    " EI",        " RETI",        "COUNT DEFB 0"};

TEST_F(BoardDevicesTest, AStepIntoTheTimerRoutineShowsTheInterrupt) {
  load(kTimerProgram, 100);
  int steps = 0;
  while (lineLabel() != "TICK" && steps < 40) {
    run(Command::kStep);
    ++steps;
    if (lineLabel() != "TICK") {
      EXPECT_EQ(registerFrameNote().find("INT"), std::string::npos);
    }
  }
  ASSERT_EQ(lineLabel(), "TICK") << "the timer's interrupt was taken by a step";
  EXPECT_GT(steps, 5) << "not before the period had passed";
  EXPECT_EQ(app->registers().pc(), 0x9100);
  EXPECT_NE(registerFrameNote().find(" INT IM 2 9100 "), std::string::npos) << registerFrameNote();
  for (int i = 0; i < 7; ++i) run(Command::kStep);  // the routine, up to its RETI
  EXPECT_EQ(lineLabel(), "LOOP") << "RETI went back into the loop";
  EXPECT_EQ(registerFrameNote().find("INT"), std::string::npos) << "the next stop clears it";
  EXPECT_EQ(app->memoryLink().readMemoryByte(0x910C), 1) << "COUNT";
}

// Go Fast with the timer on stops at a breakpoint in the routine, each time the next tick comes;
// Go slow's steps take the interrupt as Step does.
TEST_F(BoardDevicesTest, GoFastAndGoSlowWithTheTimerOn) {
  load(kTimerProgram, 500);
  app->breakpointCommands().list().add(0x9100);
  for (int tick = 1; tick <= 2; ++tick) {
    SCOPED_TRACE(tick);
    run(Command::kGoFast);
    EXPECT_EQ(app->registers().pc(), 0x9100);
    EXPECT_EQ(lineLabel(), "TICK");
    EXPECT_EQ(app->memoryLink().readMemoryByte(0x910C), tick - 1);
  }
  app->breakpointCommands().list().clear();
  app->runControl().progReset();
  app->lines().setCurrentLine(2);
  app->settings().runOptions().field(Settings::kSpeed).number = 1;
  p.keys.after(2000).press(key::kEsc);  // Go slow ends on a key
  run(Command::kGoSlow);
  EXPECT_GT(app->memoryLink().readMemoryByte(0x910C), 1) << "the ticks went on being counted";
}

// NMI while stopped is taken by one Step, to 0066h, which the frame names; on a board behind a
// device it cannot be raised, and a box says so.
TEST_F(BoardDevicesTest, NmiFromTheRunMenu) {
  load({" ORG 9000H", " LD A,1", " NOP", " NOP"});
  run(Command::kStep);
  run(Command::kRaiseNmi);
  EXPECT_EQ(app->registers().pc(), 0x0066);
  EXPECT_NE(registerFrameNote().find(" NMI 0066 "), std::string::npos) << registerFrameNote();
  EXPECT_FALSE(app->runControl().executionLine().known()) << "0066h is outside the source";
  run(Command::kReset);
  EXPECT_EQ(registerFrameNote().find("NMI"), std::string::npos) << "a reset clears the note";

  app.reset();
  startWithNothingBehindPort(Settings().link().comPort);
  run(Command::kRaiseNmi);
  EXPECT_TRUE(screenShows("NMI reaches only the built-in board"));
}

// Scripted keys that note the screen's text each time the program waits for a key.
class WatchedKeys final : public KeySource {
 public:
  WatchedKeys(ScriptedKeys& keys, const MemoryDisplay& display) : keys_(keys), display_(display) {}
  bool keyWaiting() override { return keys_.keyWaiting(); }
  KeyCode readKey() override {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) rows.push_back(screenText(display_.video(), 1, row, 80));
    screens.push_back(rows);
    return keys_.readKey();
  }
  // Each screen as rows 1 to 25.
  std::vector<std::vector<std::string>> screens;

 private:
  ScriptedKeys& keys_;
  const MemoryDisplay& display_;
};

// The program prints HELLO and stops; the Console window shows it. A key typed there waits for
// the program, which reads it at its next run and prints it back.
TEST_F(BoardDevicesTest, TheConsoleWindowShowsWhatTheProgramPrintedAndTakesKeys) {
  WatchedKeys watched(p.keys, p.display);
  app = std::make_unique<App>(p.clock, watched, p.display, options());
  ASSERT_TRUE(app->startUp());
  load({" ORG 9000H", " LD HL,TEXT", "NEXT LD A,(HL)", " OR A", " JR Z,DONE", " OUT (06H),A",
        " INC HL", " JR NEXT", "DONE RST 08H", "WAIT IN A,(07H)", " AND 01H", " JR Z,WAIT",
        " IN A,(06H)", " OUT (06H),A", " LD (9100H),A", " RST 08H", "TEXT DEFM 'HELLO'",
        " DEFB 0"});
  run(Command::kGoFast);
  EXPECT_EQ(app->registers().pc(), 0x900C) << "stopped at the first RST 08H";
  const auto row = [](const std::vector<std::string>& screen, int n) {
    return screen.at(static_cast<std::size_t>(n - 1));
  };
  constexpr int kTop = ConsoleWindow::kWindow.top;
  p.keys.type("x").press(key::kEsc);
  watched.screens.clear();
  run(Command::kConsole);
  ASSERT_EQ(watched.screens.size(), 2u);
  const std::vector<std::string>& shown = watched.screens[0];
  EXPECT_NE(row(shown, kTop).find(" Console "), std::string::npos) << row(shown, kTop);
  EXPECT_EQ(row(shown, kTop + 1).substr(0, 9), "║HELLO ");
  EXPECT_NE(row(shown, 25).find("Keys to program"), std::string::npos) << row(shown, 25);
  EXPECT_EQ(app->screen().openWindows(), 0u) << "Esc closed it";

  run(Command::kProgReset);
  app->lines().setCurrentLine(10);  // WAIT
  run(Command::kGoFast);
  EXPECT_EQ(app->memoryLink().readMemoryByte(0x9100), 'x') << "the key reached the program";
  p.keys.press(key::kEsc);
  watched.screens.clear();
  run(Command::kConsole);
  ASSERT_EQ(watched.screens.size(), 1u);
  EXPECT_EQ(row(watched.screens[0], kTop + 1).substr(0, 10), "║HELLOx ");
}

// In Real time a character that is no command is typed to the program; a program that does not
// read it leaves it waiting for the next one that does.
TEST_F(BoardDevicesTest, RealTimeTypesKeysToTheProgram) {
  load({" ORG 9000H", "SPIN JR SPIN", "WAIT IN A,(07H)", " AND 01H", " JR Z,WAIT", " IN A,(06H)",
        " LD (9100H),A", " RST 08H"});
  p.keys.type("q").press(key::kEsc);
  run(Command::kRealTime);
  app->lines().setCurrentLine(3);
  run(Command::kGoFast);
  EXPECT_EQ(app->memoryLink().readMemoryByte(0x9100), 'q');
}

}  // namespace
}  // namespace kavri
