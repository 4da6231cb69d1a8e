#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

class RunControlTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    useShippedDatabase();
  }
  // The program in the editor, every command enabled; the first run compiles it and writes it
  // into the board.
  void load(const std::vector<std::string>& text) {
    start();
    app->menus().enableAllCommands();
    program(text);
  }
  int current() const { return app->lines().currentLine(); }
};

// The target reset on the built-in board answers at once; the SP comes from the configuration
// and the object is to be sent again. The menu bar's Reset runs the same loop.
TEST_F(RunControlTest, TargetResetOnTheBoard) {
  start();
  EXPECT_TRUE(app->runControl().targetReset());
  EXPECT_EQ(app->registers().sp(), 0x9FF0);
  EXPECT_TRUE(app->objects().objectTransfer());
  app->registers().setSp(0);
  run(Command::kReset);
  EXPECT_EQ(app->registers().sp(), 0x9FF0) << "Reset (23) ran the reset";
}

// A configuration whose PBufReg or Addr Rtg the built-in board's monitor does not use is named
// at the reset; with the board's own addresses nothing is shown.
TEST_F(RunControlTest, TheBuiltInBoardNamesTheAddressesItsMonitorNeeds) {
  start();
  EXPECT_TRUE(app->runControl().targetReset());
  EXPECT_FALSE(screenShows("Built-in board"));
  for (const int field : {Settings::kPBufReg, Settings::kAddrRtg}) {
    SCOPED_TRACE(field);
    start();
    app->settings().configuration().field(field).hex = 0x9000;
    untilScriptEnds([&] { app->runControl().targetReset(); });  // the script ends at the box
    EXPECT_TRUE(screenShows("Built-in board: its monitor needs PBufReg 8105 and Addr Rtg 8120"));
  }
}

// A target that never answers: the window asks for the reset button, a key other than Esc is
// swallowed and the loop goes on, Esc ends it; the object transfer flag is set all the same.
TEST_F(RunControlTest, EscEndsTheResetLoopOtherKeysAreSwallowed) {
  app = std::make_unique<App>(p, optionsWithSilentTarget());
  ASSERT_TRUE(app->startUp());
  app->settings().configuration().field(Settings::kTimeOut).number = 40;
  p.keys.press(key::forChar('x')).press(key::kEsc);
  EXPECT_FALSE(app->runControl().targetReset());
  EXPECT_TRUE(p.keys.empty()) << "both keys were read by the loop";
  EXPECT_EQ(screenText(p.display.video(), 23, 10, 35), "╔═════════════ Reset ═════════════╗");
  EXPECT_EQ(screenText(p.display.video(), 24, 11, 30), "Press Reset button of emulator");
  EXPECT_TRUE(app->objects().objectTransfer());
  EXPECT_TRUE(app->lines().line(1).instruction().empty()) << "the x never reached the editor";
}

// The execution line: the first Step runs the cursor line, the next ones continue from where
// the run stopped wherever the cursor is; Prog Reset goes back to the cursor; a PC outside the
// source (Auto-Decompile off) clears the flag so the next Step starts at the cursor again.
TEST_F(RunControlTest, ExecutionLineFollowsTheSteps) {
  load({" ORG 8000H", " LD A,5", " LD B,6", " NOP", " JP 9000H", " NOP"});
  app->lines().setCurrentLine(2);
  run(Command::kStep);
  EXPECT_EQ(current(), 3);
  EXPECT_EQ(app->registers().a(), 5);
  EXPECT_TRUE(app->runControl().executionLine().known());
  EXPECT_EQ(app->editor().lineColour(3), app->screen().colours().editorPcLine);
  EXPECT_NE(app->editor().lineColour(2), app->screen().colours().editorPcLine);

  app->lines().setCurrentLine(6);
  run(Command::kStep);
  EXPECT_EQ(current(), 4) << "continued from the execution line";
  EXPECT_EQ(app->registers().bc() >> 8, 6);

  run(Command::kProgReset);
  EXPECT_FALSE(app->runControl().executionLine().known());
  EXPECT_NE(app->editor().lineColour(4), app->screen().colours().editorPcLine);
  app->lines().setCurrentLine(3);
  run(Command::kStep);
  EXPECT_EQ(current(), 4) << "from the cursor line after Prog Reset";

  app->lines().setCurrentLine(5);
  run(Command::kProgReset);
  run(Command::kStep);
  EXPECT_EQ(app->registers().pc(), 0x9000);
  EXPECT_EQ(current(), 6) << "outside the source: the search ends at the last line";
  EXPECT_FALSE(app->runControl().executionLine().known());
  app->lines().setCurrentLine(2);
  run(Command::kStep);
  EXPECT_EQ(current(), 3) << "the next Step starts at the cursor";
}

// The road of one Step from the keyboard: F7 in the editor compiles, writes the object, steps,
// and the editor shows the new line in the PC-line colour; Ctrl-F2 is Prog Reset.
TEST_F(RunControlTest, F7FromTheEditorStepsAndShowsThePcLine) {
  load({" ORG 8000H", " LD A,9", " NOP", " NOP"});
  app->lines().setCurrentLine(2);
  // The second F7 comes later: a key typed ahead while the program is compiled and written
  // is read by those windows and thrown away.
  p.keys.press(key::kF7).after(100).press(key::kF7);
  runMainLoop();
  EXPECT_EQ(current(), 4);
  EXPECT_EQ(app->registers().a(), 9);
  EXPECT_FALSE(app->objects().objectTransfer()) << "the object was written";
  EXPECT_EQ(text(7, 6, 4), "8003") << "line 4 on row 6";
  EXPECT_EQ(attr(7, 6), app->screen().colours().editorPcLine);
  EXPECT_EQ(attr(7, 5), app->screen().colours().editorText);
  p.keys.press(key::kCtrlF2);
  runMainLoop();
  EXPECT_FALSE(app->runControl().executionLine().known());
  EXPECT_EQ(attr(7, 6), app->screen().colours().editorText);
}

// The cursor moved away from the execution line: the next F7 runs from the execution line and
// the page stays where it was (line 1 on the first row), the PC line on its own row.
TEST_F(RunControlTest, ContinuingFromTheExecutionLineKeepsThePage) {
  load({" ORG 8000H", " LD A,9", " NOP", " NOP", " NOP", " NOP"});
  app->lines().setCurrentLine(2);
  p.keys.press(key::kF7).after(100).press(key::kDown).press(key::kDown).press(key::kF7);
  runMainLoop();
  EXPECT_EQ(current(), 4);
  EXPECT_EQ(text(1, 3, 6), "║   1 ") << "the page did not move";
  EXPECT_EQ(text(7, 6, 4), "8003");
  EXPECT_EQ(attr(7, 6), app->screen().colours().editorPcLine) << "line 4 on row 6";
}

// Auto-Decompile: a Step out of the source disassembles the instruction at the PC into the last
// line, which becomes the current line and the execution line; the flag stays set.
TEST_F(RunControlTest, AutoDecompileWritesThePcLineAtTheEnd) {
  load({" ORG 8000H", " JP 9000H", ""});
  app->settings().runOptions().field(Settings::kAutoDecompile).set = true;
  app->memoryLink().writeMemoryByte(0x9000, 0x3E);
  app->memoryLink().writeMemoryByte(0x9001, 0x07);
  app->lines().setCurrentLine(2);
  run(Command::kStep);
  EXPECT_EQ(current(), 3);
  EXPECT_EQ(app->lines().line(3).address(), "9000");
  EXPECT_EQ(app->lines().line(3).code(), "3E07");
  EXPECT_EQ(text(1, 3, 6), "║   1 ") << "the page stays, with the new line on it";
  EXPECT_EQ(attr(7, 5), app->screen().colours().editorPcLine);
  EXPECT_TRUE(app->runControl().executionLine().known());
  EXPECT_TRUE(app->lines().modified());
  run(Command::kStep);
  EXPECT_EQ(app->registers().a(), 7) << "the next Step runs the new line";
}

// A last line that holds work (the jump Load-Intel writes there, edited) is kept: the PC's line
// goes after it, and is the current line.
TEST_F(RunControlTest, AutoDecompileKeepsALastLineThatHoldsWork) {
  load({" ORG 8000H", " JP 9000H"});
  ASSERT_EQ(app->lines().lineCount(), 2);
  app->settings().runOptions().field(Settings::kAutoDecompile).set = true;
  app->memoryLink().writeMemoryByte(0x9000, 0x3E);
  app->memoryLink().writeMemoryByte(0x9001, 0x07);
  app->lines().setCurrentLine(2);
  run(Command::kStep);
  EXPECT_EQ(app->lines().line(2).instruction(), "JP L1") << "the jump stays, to the new line";
  EXPECT_EQ(app->lines().line(3).label(), "L1");
  EXPECT_EQ(current(), 3);
  EXPECT_EQ(app->lines().line(3).address(), "9000");
  EXPECT_EQ(app->lines().line(3).code(), "3E07");
}

// Go slow steps Speed ms apart and stops by itself at the last line of the source.
TEST_F(RunControlTest, GoSlowStopsAtTheLastLine) {
  load({" ORG 8000H", " LD A,1", " INC A", " INC A", " INC A", " NOP"});
  app->lines().setCurrentLine(2);
  const std::uint64_t t0 = p.clock.nowMs();
  run(Command::kGoSlow);
  EXPECT_EQ(current(), 6);
  EXPECT_EQ(app->registers().a(), 4);
  EXPECT_EQ(app->registers().pc(), 0x8005);
  EXPECT_GE(p.clock.nowMs() - t0, 4u * 200) << "four steps, Speed 200 ms apart";
  EXPECT_EQ(app->runControl().executionLine().line(), 6);
}

// A HALT keeps the PC on its line; a key ends the run there and is not passed on.
TEST_F(RunControlTest, GoSlowOnAHaltEndsOnAKey) {
  load({" ORG 8000H", " LD A,1", " HALT", " NOP", " NOP"});
  app->lines().setCurrentLine(2);
  p.keys.after(1500).press(key::forChar('q'));
  run(Command::kGoSlow);
  EXPECT_TRUE(p.keys.empty());
  EXPECT_EQ(current(), 3);
  EXPECT_EQ(app->keyboard().lastKey(), 0) << "the key that stopped the run is used up";
}

// Go Fast without breakpoints loads Id Board into I and runs until Esc; with breakpoints I is
// left alone, the run stops at the first one reached, and every patched byte is back, also for
// an address listed twice.
TEST_F(RunControlTest, GoFastIdBoardAndBreakpoints) {
  load({" ORG 8000H", " LD A,1", " INC A", " INC A", "STOP JP STOP"});
  app->lines().setCurrentLine(2);
  app->registers().setI(0x77);
  run(Command::kTransferObject);  // written first: the Esc is for the run
  ASSERT_FALSE(app->objects().objectTransfer());
  p.keys.press(key::kEsc);
  run(Command::kGoFast);
  EXPECT_EQ(app->registers().i(), app->settings().idBoard());
  EXPECT_EQ(app->registers().pc(), 0x8004) << "stopped in the loop";
  EXPECT_EQ(current(), 5);

  run(Command::kProgReset);
  app->lines().setCurrentLine(2);
  app->registers().setI(0x77);
  ASSERT_TRUE(app->breakpointCommands().list().add(0x8003));
  ASSERT_TRUE(app->breakpointCommands().list().add(0x8003));
  run(Command::kGoFast);
  EXPECT_EQ(app->registers().i(), 0x77);
  EXPECT_EQ(app->registers().pc(), 0x8003);
  EXPECT_EQ(app->registers().a(), 2);
  EXPECT_EQ(current(), 4);
  EXPECT_EQ(app->memoryLink().readMemoryByte(0x8003), 0x3C) << "INC A is back";
  EXPECT_EQ(app->editor().lineColour(4), app->screen().colours().editorPcLine);
}

// Keys typed while a run compiles the program and writes it into the board wait for their turn:
// F7 typed three times at once steps three times, whether the first Step had to compile or
// only to write the object.
TEST_F(RunControlTest, KeysTypedWhileARunCompilesAreKept) {
  for (const bool compiledBefore : {false, true}) {
    SCOPED_TRACE(compiledBefore ? "compiled before" : "compiled by the Step");
    load({" ORG 8000H", " LD A,1", " INC A", " INC A", " INC A", " NOP"});
    if (compiledBefore) {
      run(Command::kCompile);
      ASSERT_FALSE(app->lines().needsCompile());
      ASSERT_TRUE(app->objects().objectTransfer()) << "the Step still writes the object";
    }
    app->lines().setCurrentLine(2);
    p.keys.press({key::kF7, key::kF7, key::kF7});
    runMainLoop();
    EXPECT_EQ(app->registers().pc(), 0x8004);
    EXPECT_EQ(app->registers().a(), 3);
    EXPECT_EQ(current(), 5);
  }
}

// A key pressed during Compile (F9) stops it and is kept: F7 typed right after F9 then steps,
// compiling by itself; a character lands in the editor once.
TEST_F(RunControlTest, TheKeyThatStopsCompileActsAfterIt) {
  load({" ORG 8000H", " LD A,1", " NOP"});
  app->lines().setCurrentLine(2);
  p.keys.press({key::kF9, key::kF7});
  runMainLoop();
  EXPECT_FALSE(app->lines().needsCompile());
  EXPECT_EQ(app->registers().pc(), 0x8002);
  EXPECT_EQ(app->registers().a(), 1);

  load({" ORG 8000H", " NOP", ""});
  app->lines().setCurrentLine(3);
  p.keys.press(key::kF9).type("x").press(key::kUp);  // Up stores the field
  runMainLoop();
  EXPECT_TRUE(app->lines().needsCompile()) << "the x stopped Compile";
  EXPECT_EQ(app->lines().line(3).label(), "X");
}

}  // namespace
}  // namespace kavri
