// Step Over, Step Out and Run to Cursor on the built-in board, the T-state count of the register
// window, and the values a stop changed drawn in the changed colour.
#include <memory>

#include "base/numfmt.h"
#include "tests/support/app_fixture.h"
#include "tests/support/board_on_ptys.h"

namespace kavri {
namespace {

class MovesTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    useShippedDatabase();
  }
  // The windows open on the built-in board, the program compiled and written, the cursor on
  // `line`: a key typed next is for the run, not for the Compile a run would start with.
  void load(const std::vector<std::string>& text, int line = 2) {
    if (!app) start();
    app->runControl().initialize();
    program(text);
    app->compiler().compile();
    ASSERT_FALSE(app->lines().needsCompile());
    run(Command::kTransferObject);
    ASSERT_FALSE(app->objects().objectTransfer());
    app->lines().setCurrentLine(line);
  }
  std::uint16_t address(int line) const {
    return static_cast<std::uint16_t>(parseHex(app->lines().line(line).address()));
  }
  int current() const { return app->lines().currentLine(); }
  // The register window's count row.
  std::string countRow() const {
    return text(RegisterWindow::kWindow.left + 1,
                RegisterWindow::kWindow.top + RegisterWindow::kCountRow, 20);
  }
  std::string countText() const {
    const std::string row = countRow();
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }
  std::uint8_t targetByte(std::uint16_t a) { return app->memoryLink().readMemoryByte(a); }
  void steps(int n) {
    for (int i = 0; i < n; ++i) run(Command::kStep);
  }
};

// A routine that itself calls, with data pushed and popped inside, after a main line.
const std::vector<std::string> kNested = {
    " ORG 8000H",      // 1
    "MAIN CALL SUB1",  // 2  8000
    " NOP",            // 3  8003
    "STOP JR STOP",    // 4  8004
    "SUB1 CALL SUB2",  // 5  8006
    " INC A",          // 6  8009
    " RET",            // 7  800A
    "SUB2 PUSH HL",    // 8  800B
    " LD HL,0",        // 9  800C
    " POP HL",         // 10 800F
    " INC B",          // 11 8010
    " RET",            // 12 8011
};

// Step Over a CALL whose routine calls another: it stops on the line after the CALL with the
// stack as before, the routines having run, in exactly the T-states they take; the byte after the
// CALL is the program's again.
TEST_F(MovesTest, StepOverRunsARoutineThatCallsAnother) {
  load(kNested);
  app->registers().setHl(0x1234);
  const std::uint16_t sp = app->registers().sp();
  run(Command::kStepOver);
  EXPECT_EQ(current(), 3);
  EXPECT_EQ(app->registers().pc(), 0x8003);
  EXPECT_EQ(app->registers().sp(), sp);
  EXPECT_EQ(app->registers().a(), 1);
  EXPECT_EQ(app->registers().bc() >> 8, 1);
  EXPECT_EQ(app->registers().hl(), 0x1234);
  EXPECT_EQ(app->editor().lineColour(3), app->screen().colours().editorPcLine);
  EXPECT_TRUE(app->target().runLink().patches().empty());
  EXPECT_EQ(targetByte(0x8003), 0x00) << "the NOP, not RST 08h";
  // CALL 17, CALL 17, PUSH 11, LD HL 10, POP 10, INC B 4, RET 10, INC A 4, RET 10
  EXPECT_EQ(countText(), "T=93 93");
}

// The cases where Step Over is a Step, and those where it runs through: a CALL cc not taken
// steps, taken runs the routine; an RST runs the monitor's vector and comes back, RST 08h (the
// monitor's breakpoint) is stepped; a DJNZ runs its loop to the end, on its last round it steps;
// LDIR copies the whole block. Each with the T-states it took.
struct OverCase {
  const char* name;
  std::vector<std::string> program;
  int stepsBefore;  // Steps from line 2 before the Step Over
  int stopLine;     // where it stops; 0: outside the source, at stopPc
  std::uint16_t stopPc;
  int pushed;  // bytes on the stack at the stop
  const char* count;
};
const OverCase kOverCases[] = {
    {"CALL cc not taken",
     {" ORG 8000H", " XOR A", " CALL NZ,SUB", " NOP", "SUB INC B", " RET"},
     1,
     4,
     0,
     0,
     "T=10 14"},
    {"CALL cc taken",
     {" ORG 8000H", " XOR A", " CALL Z,SUB", " NOP", "SUB INC B", " RET"},
     1,
     4,
     0,
     0,
     "T=31 35"},
    {"RST", {" ORG 8000H", " RST 10H", " NOP"}, 0, 3, 0, 0, "T=21 21"},
    {"RST 08h", {" ORG 8000H", " RST 08H", " NOP"}, 0, 0, 0x0008, 2, "T=11 11"},
    {"DJNZ looping",
     {" ORG 8000H", " LD B,3", "L INC A", " DJNZ L", " NOP"},
     2,
     5,
     0,
     0,
     "T=42 53"},
    {"DJNZ on its last round",
     {" ORG 8000H", " LD B,1", "L INC A", " DJNZ L", " NOP"},
     2,
     5,
     0,
     0,
     "T=8 19"},
    {"LDIR",
     {" ORG 8000H", " LD HL,8000H", " LD DE,9100H", " LD BC,3", " LDIR", " NOP"},
     3,
     6,
     0,
     0,
     "T=58 88"},
};

TEST_F(MovesTest, StepOverStepsOrRunsThrough) {
  for (const OverCase& c : kOverCases) {
    SCOPED_TRACE(c.name);
    app.reset();
    load(c.program);
    steps(c.stepsBefore);
    run(Command::kStepOver);
    if (c.stopLine != 0) {
      EXPECT_EQ(current(), c.stopLine);
      EXPECT_EQ(app->registers().pc(), address(c.stopLine));
    } else {
      EXPECT_EQ(app->registers().pc(), c.stopPc);
    }
    EXPECT_EQ(app->registers().sp(), app->settings().stackPointer() - c.pushed);
    EXPECT_EQ(countText(), c.count);
    EXPECT_TRUE(app->target().runLink().patches().empty());
  }
  // The LDIR copied its three bytes.
  EXPECT_EQ(targetByte(0x9100), 0x21);
  EXPECT_EQ(targetByte(0x9102), 0x80);
}

// A user breakpoint inside the routine stops Step Over there; the temporary breakpoint after the
// CALL is gone all the same.
TEST_F(MovesTest, StepOverStopsAtABreakpointInsideTheRoutine) {
  load(kNested);
  ASSERT_TRUE(app->breakpointCommands().list().add(address(11)));
  run(Command::kStepOver);
  EXPECT_EQ(current(), 11);
  EXPECT_EQ(app->registers().pc(), address(11));
  EXPECT_TRUE(app->target().runLink().patches().empty());
  EXPECT_EQ(targetByte(0x8003), 0x00);
  EXPECT_EQ(targetByte(address(11)), 0x04) << "INC B";
}

// Step Over the CALL inside a routine that calls itself: the deeper call returns to the
// instruction after that CALL first, with the stack deeper; the move goes on until the level it
// started on comes back there.
TEST_F(MovesTest, StepOverARecursiveCallStopsAtItsOwnLevel) {
  load({" ORG 8000H", " LD C,3", " CALL REC", " NOP", "REC DEC C", " JR Z,DONE", " CALL REC",
        "DONE RET"});
  steps(4);  // LD C,3; CALL REC; DEC C; JR Z not taken: on the inner CALL REC with C = 2
  ASSERT_EQ(current(), 7);
  const std::uint16_t sp = app->registers().sp();
  run(Command::kStepOver);
  EXPECT_EQ(current(), 8);
  EXPECT_EQ(app->registers().sp(), sp) << "not the deeper level's stop at DONE";
  EXPECT_EQ(app->registers().bc() & 0xFF, 0);
}

// Step Out from a routine that pushed data: POP takes the stack above where it was but is no
// return; the RET is, and the move stops on the line after the CALL, one level up. From there a
// second Step Out runs the rest of SUB1 back to MAIN.
TEST_F(MovesTest, StepOutFromANestedRoutine) {
  load(kNested);
  const std::uint16_t sp = app->registers().sp();
  steps(3);  // CALL SUB1, CALL SUB2, PUSH HL
  ASSERT_EQ(current(), 9);
  run(Command::kStepOut);
  EXPECT_EQ(current(), 6);
  EXPECT_EQ(app->registers().sp(), sp - 2);
  EXPECT_EQ(app->registers().bc() >> 8, 1);
  EXPECT_EQ(countText(), "T=34 79") << "LD HL 10, POP 10, INC B 4, RET 10";
  run(Command::kStepOut);
  EXPECT_EQ(current(), 3);
  EXPECT_EQ(app->registers().sp(), sp);
  EXPECT_EQ(app->registers().a(), 1);
  EXPECT_EQ(countText(), "T=14 93");
}

// Step Out from SUB1's first line runs the CALL inside it at full speed; a breakpoint the
// stepping reaches stops it; a HALT ends it with a box.
TEST_F(MovesTest, StepOutRunsCallsThroughAndStopsAtBreakpointsAndHalt) {
  load(kNested);
  run(Command::kStep);
  ASSERT_EQ(current(), 5);
  run(Command::kStepOut);
  EXPECT_EQ(current(), 3);
  EXPECT_EQ(app->registers().bc() >> 8, 1) << "SUB2 ran";
  EXPECT_EQ(countText(), "T=76 93");

  run(Command::kProgReset);
  app->lines().setCurrentLine(2);
  ASSERT_TRUE(app->breakpointCommands().list().add(address(7)));
  steps(1);
  run(Command::kStepOut);
  EXPECT_EQ(current(), 7) << "the RET of SUB1 holds a breakpoint";

  app.reset();
  load({" ORG 8000H", " CALL SUB", " NOP", "SUB INC A", " HALT", " RET"});
  steps(2);
  untilScriptEnds([&] { app->runControl().stepOut(); });
  EXPECT_TRUE(screenShows(RunControl::kStoppedAtHalt));
  EXPECT_EQ(app->registers().pc(), address(5));
}

// Run to Cursor: a first run starts at the program's first instruction and stops at the cursor
// line; a later one goes on from the execution line. A line with no address says so and runs
// nothing.
TEST_F(MovesTest, RunToCursor) {
  load({" ORG 8000H", " LD A,1", " INC A", " INC A", " INC A", " NOP", " END", " NOP"}, 5);
  run(Command::kRunToCursor);
  EXPECT_EQ(current(), 5);
  EXPECT_EQ(app->registers().a(), 3);
  EXPECT_EQ(countText(), "T=15 15");
  EXPECT_TRUE(app->target().runLink().patches().empty());
  EXPECT_EQ(targetByte(address(5)), 0x3C);

  app->lines().setCurrentLine(6);
  run(Command::kRunToCursor);
  EXPECT_EQ(current(), 6);
  EXPECT_EQ(app->registers().a(), 4);

  const RegisterBlock before = app->registers();
  app->lines().setCurrentLine(8);
  ASSERT_TRUE(app->lines().line(8).address().empty());
  run(Command::kRunToCursor);  // the box waits for a key: the script ends there
  EXPECT_TRUE(screenShows(RunControl::kNoCursorAddress));
  EXPECT_EQ(app->registers(), before);
  EXPECT_EQ(countText(), "T=4 19") << "nothing ran";
}

// Esc stops each move in a program that never gets where it goes: the registers are read, the
// windows current, the temporary breakpoint's byte the program's again.
TEST_F(MovesTest, EscStopsEveryMove) {
  for (const Command move : {Command::kStepOver, Command::kStepOut, Command::kRunToCursor}) {
    SCOPED_TRACE(commandInfo(move).helpTopic);
    app.reset();
    load({" ORG 8000H", " CALL SUB", " NOP", "SUB JR SUB", " NOP"});
    if (move == Command::kStepOut) steps(1);
    if (move == Command::kRunToCursor) app->lines().setCurrentLine(5);
    const std::size_t windows = app->screen().openWindows();
    p.keys.press(key::kEsc);
    run(move);
    EXPECT_EQ(app->registers().pc(), address(4));
    EXPECT_TRUE(app->views().registersCurrent());
    EXPECT_TRUE(app->target().runLink().patches().empty());
    EXPECT_EQ(targetByte(address(3)), 0x00);
    EXPECT_EQ(targetByte(address(5)), 0x00);
    EXPECT_EQ(app->screen().openWindows(), windows) << "no box left";
  }
}

// The T-states of a Step, taken and not taken, as the register window shows them: the last run
// and the total since the reset, which Zero T-states starts again; a reset clears the row.
struct TimingCase {
  int line;
  std::uint8_t f;
  std::uint16_t bc;
  std::uint8_t atHl;
  std::uint64_t tStates;
};
const std::vector<std::string> kTimed = {
    " ORG 8000H",    " NOP",        " LD A,5",   " JR Z,L", " JP NZ,L",
    " CALL Z,L",     " RET C",      " DJNZ L",   " LDIR",   " LD (IX+5),A",
    " BIT 0,(IY+2)", " EX (SP),HL", " INC (HL)", " CPIR",   "L NOP"};
const TimingCase kTimings[] = {
    {2, 0x00, 0, 0, 4},   {3, 0x00, 0, 0, 7},   {4, 0x40, 0, 0, 12},      {4, 0x00, 0, 0, 7},
    {5, 0x00, 0, 0, 10},  {5, 0x40, 0, 0, 10},  {6, 0x40, 0, 0, 17},      {6, 0x00, 0, 0, 10},
    {7, 0x01, 0, 0, 11},  {7, 0x00, 0, 0, 5},   {8, 0x00, 0x0200, 0, 13}, {8, 0x00, 0x0100, 0, 8},
    {9, 0x00, 2, 0, 21},  {9, 0x00, 1, 0, 16},  {10, 0x00, 0, 0, 19},     {11, 0x00, 0, 0, 20},
    {12, 0x00, 0, 0, 19}, {13, 0x00, 0, 0, 11}, {14, 0x00, 2, 0x22, 21},  {14, 0x00, 2, 0x11, 16},
};

class TimingTest : public MovesTest {
 protected:
  // Each case stepped from its line with its flags, BC and byte at HL (A is 11h).
  void stepTheTable() {
    std::uint64_t total = 0;
    for (const TimingCase& c : kTimings) {
      SCOPED_TRACE(kTimed[static_cast<std::size_t>(c.line - 1)] + " F=" + hexText(c.f, 2));
      run(Command::kProgReset);
      app->lines().setCurrentLine(c.line);
      RegisterBlock& r = app->registers();
      r.setAf(static_cast<std::uint16_t>(0x1100 | c.f));
      r.setBc(c.bc);
      r.setDe(0x9100);
      r.setHl(0x9000);
      r.setIx(0x9000);
      r.setIy(0x9000);
      r.setSp(0x9FF0);
      app->memoryLink().writeMemoryByte(0x9000, c.atHl);
      run(Command::kStep);
      total += c.tStates;
      EXPECT_EQ(countText(), "T=" + std::to_string(c.tStates) + " " + std::to_string(total));
    }
  }
};

TEST_F(TimingTest, TheBuiltInBoardCountsEachInstructionExactly) {
  load(kTimed);
  stepTheTable();
  p.keys.press(key::kCtrlF3).press(key::kEsc);  // the register window's status line
  run(Command::kEdRegisters);
  EXPECT_EQ(countText(), "T=16 0");
  p.keys.press(key::kF7).after(100).press(key::kCtrlF3);  // the menu item's hot key
  runMainLoop();
  EXPECT_EQ(countText(), "T=4 0") << "L NOP, then the total zeroed";
  run(Command::kReset);
  EXPECT_EQ(countText(), "") << "a reset: nothing counted";
}

// A board on a serial device (here the simulated board behind pseudo-terminals, reached as any
// device is): a Step counts the instruction's documented timing, a Go is not known and makes
// the total a lower bound.
TEST_F(TimingTest, OnADeviceStepsAreTimedByTheTableAndGoIsNotKnown) {
  testing::BoardOnPtys board;
  ASSERT_TRUE(board.opened());
  AppOptions o = AppFixture::options();
  board.nameIn(o);
  app = std::make_unique<App>(p, o);
  ASSERT_TRUE(app->startUp());
  ASSERT_FALSE(app->target().builtInTStates()) << "the run-control line reaches a device";
  load(kTimed);
  stepTheTable();
  app->lines().setCurrentLine(2);
  run(Command::kProgReset);
  ASSERT_TRUE(app->breakpointCommands().list().add(address(4)));
  run(Command::kGoFast);
  EXPECT_EQ(current(), 4);
  EXPECT_EQ(countText(), "T=? 257+");
  const int jr = (app->registers().f() & 0x40) ? 12 : 7;
  run(Command::kStep);
  EXPECT_EQ(countText(), "T=" + std::to_string(jr) + " " + std::to_string(257 + jr) + "+")
      << "JR Z timed; the total stays a lower bound";
  app.reset();  // the program's devices close before the bridges
}

// A device named for the run-control port that could not be opened leaves nothing behind it,
// not the built-in board: no count is taken from the board then.
TEST_F(TimingTest, ANamedDeviceThatDidNotOpenIsNoBuiltInBoard) {
  startWithNothingBehindPort(1);
  app->target().runLink().setConfig(app->settings().link());
  app->target().runLink().setUp();
  ASSERT_EQ(app->target().runLink().portNumber(), 1);
  EXPECT_FALSE(app->target().builtInTStates());
}

// The count row's text: nothing before the first run, "?" for a run not counted and "+" on a
// total that is then a lower bound, a run still going shown with the total, and counts that do
// not fit rounded down, the larger first, with their unit.
TEST(TStateCountText, WhatTheRowSays) {
  TStateCount count;
  EXPECT_EQ(count.text(20), "");
  count.zero();
  EXPECT_EQ(count.text(20), "T=- 0");
  count.add({17, true});
  EXPECT_EQ(count.text(20), "T=17 17");
  EXPECT_EQ(count.text(20, RunTStates{100, true}), "T=100 117");
  count.add({0, false});
  EXPECT_EQ(count.text(20), "T=? 17+");
  count.add({5, true});
  EXPECT_EQ(count.text(20), "T=5 22+");
  count.zero();
  EXPECT_EQ(count.text(20), "T=5 0");
  count.reset();
  count.add({123456789012, true});
  EXPECT_EQ(count.text(20), "T=123456789k 123456M");
  count.add({999, true});
  EXPECT_EQ(count.text(12), "T=999 123G") << "123 456 790 011, rounded down";
  // Steps taken back: a minus before the step, the total back by it, below 0 past a zero.
  count.reset();
  count.add({10, true});
  count.add({4, true});
  count.takeBack({4, true});
  EXPECT_EQ(count.text(20), "T=-4 10");
  count.zero();
  count.takeBack({7, true});
  EXPECT_EQ(count.text(20), "T=-7 -7");
  count.takeBack({0, false});
  EXPECT_EQ(count.text(20), "T=-? -7+");
}

// What a stop changed shows in the changed colour of the scheme, in both schemes: the registers
// a Step changed, a byte it wrote in the memory window and the bytes it pushed on the stack; the
// next stop draws what it left alone plain again, also in a memory window it did not read.
TEST_F(MovesTest, TheValuesAStopChangedAreHighlighted) {
  for (const bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "monochrome");
    app.reset();
    start();
    app->settings().setColour(colour);
    app->screen().setColourScheme(colour);
    app->settings().runOptions().field(Settings::kRefreshMemory).set = true;
    load({" ORG 8000H", " LD HL,9000H", " LD A,42H", " LD (HL),A", " PUSH HL", " NOP", " NOP"});
    app->views().memoryWindow().setStart(0x9000);
    steps(2);
    const Colours& c = app->screen().colours();
    ASSERT_NE(c.registersChanged, c.registersText);
    ASSERT_NE(c.memoryChanged, c.memoryText);
    ASSERT_NE(c.stackChanged, c.stackText);
    const int mem = MemoryWindow::kWindow.left + 6, memRow = MemoryWindow::kWindow.top + 1;
    run(Command::kStep);  // LD (HL),A
    EXPECT_EQ(text(mem, memRow, 2), "42");
    EXPECT_EQ(attr(mem, memRow), c.memoryChanged);
    EXPECT_EQ(attr(mem + 3, memRow), c.memoryText);
    EXPECT_EQ(attr(73, 9), c.registersChanged) << "PC";
    EXPECT_EQ(attr(63, 3), c.registersText) << "AF: LD (HL),A leaves it";
    EXPECT_EQ(attr(63, 6), c.registersText) << "HL";

    app->settings().runOptions().field(Settings::kRefreshMemory).set = false;
    run(Command::kStep);  // PUSH HL: SP and the two bytes below the old SP change
    EXPECT_EQ(attr(mem, memRow), c.memoryText) << "not read: nothing shown as changed";
    EXPECT_EQ(attr(63, 9), c.registersChanged) << "SP";
    EXPECT_EQ(attr(63, 6), c.registersText) << "HL";
    const int stack = StackWindow::kWindow.left + 6, spRow = StackWindow::kWindow.top + 5;
    EXPECT_EQ(text(stack - 5, spRow, 7), "9FEE:00");
    EXPECT_EQ(attr(stack, spRow), c.stackPointerChanged) << "the SP row, low byte of 9000h";
    EXPECT_EQ(attr(stack, spRow + 1), c.stackChanged) << "the high byte";
    EXPECT_EQ(attr(stack, spRow + 2), c.stackText) << "below: not pushed";
    run(Command::kStep);  // NOP
    EXPECT_EQ(attr(stack, spRow), c.stackPointerLine);
    EXPECT_EQ(attr(63, 9), c.registersText);
  }
}

}  // namespace
}  // namespace kavri
