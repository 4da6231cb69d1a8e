// Watchpoints and conditional breakpoints as the user meets them: runs on the built-in board
// that a watch stops with its note, breakpoints that let the program go on until their condition
// holds for the Nth time, and the windows that edit both.
#include "base/numfmt.h"
#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

class StopsTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    useShippedDatabase();
    start();
    app->menus().enableAllCommands();
  }
  int current() const { return app->lines().currentLine(); }
  std::vector<Watchpoint> watches() const {
    const auto l = app->watchpointCommands().list();
    return {l.begin(), l.end()};
  }
  // The program of the watch tests: RESULT (800Ah) is written by the LD (HL),A at 8005h.
  void loadStore() {
    program({" ORG 8000H", " LD HL,RESULT", " LD A,5", " LD (HL),A", " INC A", "STOP JP STOP",
             "RESULT DEFB 0"});
    app->lines().setCurrentLine(2);
  }
  static constexpr std::string_view kStoreNote =
      "Watchpoint 1: 800A written 00->05 by the instruction at PC 8005";
};

// Go Fast, Go slow and Real time each stop right after the LD (HL),A: the PC is the next
// instruction's, the editor's PC line is the INC A, the execution line is set, and the note
// names the address, both bytes and the instruction. Without the watch each would run on.
TEST_F(StopsTest, AWatchStopsGoFastGoSlowAndRealTime) {
  for (const Command c : {Command::kGoFast, Command::kGoSlow, Command::kRealTime}) {
    SCOPED_TRACE(commandInfo(c).helpTopic);
    start();
    app->menus().enableAllCommands();
    loadStore();
    ASSERT_TRUE(app->watchpointCommands().set({{0x800A, 0x800A, kWatchWrite}}));
    run(c);  // the script ends in the note's box
    EXPECT_EQ(app->registers().pc(), 0x8006);
    EXPECT_EQ(app->registers().a(), 5);
    EXPECT_EQ(current(), 5);
    EXPECT_EQ(app->editor().lineColour(5), app->screen().colours().editorPcLine);
    EXPECT_TRUE(app->runControl().executionLine().known());
    EXPECT_EQ(app->runControl().executionLine().line(), 5);
    EXPECT_TRUE(screenShows(kStoreNote));
    EXPECT_FALSE(screenShows("Real-Time")) << "the run's window is closed";
  }
  // After the box the next Go Fast goes on from the INC A, with nothing more written to the
  // range: Esc stops it in the loop.
  start();
  app->menus().enableAllCommands();
  loadStore();
  ASSERT_TRUE(app->watchpointCommands().set({{0x800A, 0x800A, kWatchWrite}}));
  p.keys.press(key::kEsc);
  run(Command::kGoFast);
  ASSERT_EQ(app->registers().pc(), 0x8006);
  p.keys.after(300).press(key::kEsc);
  run(Command::kGoFast);
  EXPECT_EQ(app->registers().pc(), 0x8007) << "in the loop, stopped by Esc";
  EXPECT_EQ(app->registers().a(), 6);
  EXPECT_FALSE(screenShows("Watchpoint 1"));
}

// A Step that touches the range shows no note, and the next run does not take its access for
// its own; a watch on an address the program does not touch lets Go Fast run to the breakpoint.
TEST_F(StopsTest, AStepsAccessIsNotTheNextRunsStop) {
  loadStore();
  ASSERT_TRUE(app->watchpointCommands().set({{0x800A, 0x800A, kWatchWrite}}));
  app->lines().setCurrentLine(4);
  app->registers().setHl(0x800A);
  run(Command::kStep);
  EXPECT_EQ(current(), 5);
  EXPECT_FALSE(screenShows("Watchpoint"));
  ASSERT_TRUE(app->breakpointCommands().list().add(0x8007));
  run(Command::kGoFast);
  EXPECT_EQ(app->registers().pc(), 0x8007);
  EXPECT_FALSE(screenShows("Watchpoint"));
}

// The hits of the first instruction count too when a run starts on a breakpoint, which the run
// steps off by itself.
TEST_F(StopsTest, ARunThatStartsOnABreakpointStopsAtItsFirstInstructionsAccess) {
  loadStore();
  ASSERT_TRUE(app->watchpointCommands().set({{0x800A, 0x800A, kWatchWrite}}));
  ASSERT_TRUE(app->breakpointCommands().list().add(0x8005));
  ASSERT_TRUE(app->breakpointCommands().list().add(0x8007));  // a run that misses it ends here
  run(Command::kGoFast);
  ASSERT_EQ(app->registers().pc(), 0x8005) << "at the breakpoint";
  EXPECT_FALSE(screenShows("Watchpoint"));
  run(Command::kGoFast);
  EXPECT_EQ(app->registers().pc(), 0x8006);
  EXPECT_TRUE(screenShows(kStoreNote));
}

// The loop reaches its breakpoint on DEC B with B = 5, 4, 3, 2, 1; a condition and a count
// choose the stop, a condition never true runs to the breakpoint at the end, and one that
// cannot be worked out stops at once and says why.
TEST_F(StopsTest, ConditionsAndCountsChooseTheStop) {
  program({" ORG 8000H", " LD B,5", "LOOP DEC B", " JR NZ,LOOP", "STOP JP STOP", "DATA DEFB 7"});
  struct Case {
    const char* condition;
    std::uint16_t pc;
    std::uint8_t b;
    const char* note;
  };
  const Case cases[] = {
      {"", 0x8002, 5, nullptr},
      {"B=2", 0x8002, 2, nullptr},
      {"b<4 #2", 0x8002, 2, nullptr},
      {"#3", 0x8002, 3, nullptr},
      {"(DATA)=7 AND B=1 OR B=9", 0x8002, 1, nullptr},
      {"NZ AND B=4", 0x8002, 4, nullptr},
      {"B=9", 0x8005, 0, nullptr},
      {"B=1 #2", 0x8005, 0, nullptr},
      {"HL=_missing", 0x8002, 5, "Break-Point 8002 stopped: the name _missing is not known"},
  };
  BreakpointList& list = app->breakpointCommands().list();
  ASSERT_TRUE(list.add(0x8002));
  ASSERT_TRUE(list.add(0x8005));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    list.setCondition(0, c.condition);
    run(Command::kProgReset);
    app->lines().setCurrentLine(2);
    run(Command::kGoFast);
    EXPECT_EQ(app->registers().pc(), c.pc);
    EXPECT_EQ(hi(app->registers().bc()), c.b);
    if (c.note) {
      EXPECT_TRUE(screenShows(c.note));
      p.keys.press(key::kEsc);
      runMainLoop();
    }
  }
  // The count starts again with every run: a second Go Fast from the stop goes two more hits.
  list.setCondition(0, "#2");
  run(Command::kProgReset);
  app->lines().setCurrentLine(2);
  run(Command::kGoFast);
  EXPECT_EQ(hi(app->registers().bc()), 4);
  run(Command::kGoFast);
  EXPECT_EQ(hi(app->registers().bc()), 2) << "B=3 was the first hit of this run";
}

// A breakpoint in a tight loop whose condition is never true: Esc still ends the run, at the
// breakpoint. The Compile before it keeps the condition with its breakpoint.
TEST_F(StopsTest, EscEndsARunPastAConditionNeverTrue) {
  program({" ORG 8000H", "LOOP INC A", " JR LOOP"});
  app->lines().setCurrentLine(2);
  BreakpointList& list = app->breakpointCommands().list();
  ASSERT_TRUE(list.add(0x8000));
  list.setCondition(0, "A=0FFH AND B=1");
  run(Command::kTransferObject);  // written first: the Esc is for the run
  p.keys.press(key::kEsc);
  run(Command::kGoFast);
  EXPECT_TRUE(p.keys.empty());
  EXPECT_EQ(app->registers().pc(), 0x8000);
  EXPECT_EQ(app->keyboard().lastKey(), 0);
  EXPECT_EQ(list.condition(0), "A=0FFH AND B=1");
}

// F2 in the Break-Points window edits the row's condition: a malformed one is refused with its
// column and comes back to be put right, a good one shows on the row (cut with the mark when
// long), Esc keeps the old one, and an empty line removes it. Each script ends with the window
// open.
TEST_F(StopsTest, TheBreakPointsWindowEditsConditions) {
  struct Case {
    const char* name;
    std::string before;          // the condition the entry has
    std::vector<KeyCode> keys;   // after F2
    std::string typed;           // typed after the keys
    std::vector<KeyCode> after;  // after the text
    std::string condition;       // then
    std::string row;             // the row, or a message on the screen
  };
  const Case cases[] = {
      {"refused with the column",
       "",
       {},
       "A=300",
       {key::kEnter},
       "",
       "Condition: a byte is compared with a number above 255 (0FFH) at column 3"},
      {"shown on the row", "", {}, "b=2 #3", {key::kEnter}, "b=2 #3", " 1:8002 b=2 #3"},
      {"cut with the mark",
       "",
       {},
       "(9000H)>=3 AND HL=_table",
       {key::kEnter},
       "(9000H)>=3 AND HL=_table",
       " 1:8002 (9000H)>=3\u00bb"},
      {"Esc keeps the old one", "B=2", {}, "Z", {key::kEsc}, "B=2", " 1:8002 B=2"},
      {"an empty line removes it", "B=2", {key::kDel}, "", {key::kEnter}, "", " 1:8002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    app->menus().enableAllCommands();
    BreakpointList& list = app->breakpointCommands().list();
    ASSERT_TRUE(list.add(0x8002));
    list.setCondition(0, c.before);
    p.keys.press(key::kF2);
    for (const KeyCode k : c.keys) p.keys.press(k);
    p.keys.type(c.typed);
    for (const KeyCode k : c.after) p.keys.press(k);
    run(Command::kEditBreakpoints);
    EXPECT_EQ(list.condition(0), c.condition);
    if (c.row.rfind(" 1:", 0) == 0) {
      EXPECT_EQ(text(31, 3, 19), padRight(c.row, 19));
    } else {
      EXPECT_TRUE(screenShows(c.row));
    }
  }
}

// After the refusal's box the condition line holds what was typed, to be put right there.
TEST_F(StopsTest, ARefusedConditionComesBackAsTyped) {
  ASSERT_TRUE(app->breakpointCommands().list().add(0x8002));
  p.keys.press(key::kF2).type("A=300").press(key::kEnter).press(key::kEsc);
  run(Command::kEditBreakpoints);
  EXPECT_TRUE(screenShows("A=300")) << "the typed text is back in the line";
  EXPECT_FALSE(screenShows("Condition: a byte"));
  start();
  app->menus().enableAllCommands();
  ASSERT_TRUE(app->breakpointCommands().list().add(0x8002));
  p.keys.press(key::kF2).type("A=300").press(key::kEnter).press(key::kEsc);
  p.keys.press({key::kEnd, key::kBackspace, key::kBackspace, key::kBackspace}).type("5");
  p.keys.press(key::kEnter);
  run(Command::kEditBreakpoints);
  EXPECT_EQ(app->breakpointCommands().list().condition(0), "A=5");
}

// The Watchpoints window: Enter types a row, a malformed one is refused with its column and
// comes back, Del removes a row; every change reaches the board at once.
TEST_F(StopsTest, TheWatchpointsWindowEditsTheList) {
  p.keys.press(key::kEnter).type("9000-").press(key::kEnter);
  run(Command::kWatchpoints);
  EXPECT_TRUE(screenShows("Watchpoint: a hex address or a known name is expected at column 6"));

  start();
  app->menus().enableAllCommands();
  p.keys.press(key::kEnter).type("9000-").press(key::kEnter).press(key::kEsc);
  p.keys.type("800a w").press(key::kEnter);
  p.keys.press(key::kDown).press(key::kEnter).type("80 o").press(key::kEnter);
  run(Command::kWatchpoints);
  EXPECT_EQ(watches(),
            (std::vector<Watchpoint>{{0x800A, 0x800A, kWatchWrite}, {0x80, 0x80, kWatchOut}}));
  EXPECT_TRUE(screenShows(" 1: 800A W"));
  EXPECT_TRUE(screenShows(" 2: 80 O"));

  start();
  app->menus().enableAllCommands();
  ASSERT_TRUE(
      app->watchpointCommands().set({{0x800A, 0x800A, kWatchWrite}, {0x80, 0x80, kWatchOut}}));
  p.keys.press(key::kDel).press(key::kEsc);
  run(Command::kWatchpoints);
  EXPECT_EQ(watches(), (std::vector<Watchpoint>{{0x80, 0x80, kWatchOut}}));
  EXPECT_FALSE(screenShows(" Watchpoints ")) << "closed";
  // What the board got: OUT (80h),A stops Go Fast, the write to 800Ah no more.
  program({" ORG 8000H", " LD A,42H", " LD (800AH),A", " OUT (80H),A", "STOP JP STOP"});
  app->lines().setCurrentLine(2);
  run(Command::kGoFast);
  EXPECT_EQ(app->registers().pc(), 0x8007);
  EXPECT_TRUE(screenShows("Watchpoint 1: OUT port 80 written 42 by the instruction at PC 8005"));
}

// An external board's monitor cannot watch: the window is refused with the reason and nothing
// is set.
TEST_F(StopsTest, AnExternalBoardRefusesWatchpoints) {
  app.reset();
  app = std::make_unique<App>(p, optionsWithSilentTarget());
  ASSERT_TRUE(app->startUp());
  app->menus().enableAllCommands();
  app->target().runLink().setConfig(app->settings().link());
  app->target().runLink().setUp();
  ASSERT_FALSE(app->target().builtIn());
  run(Command::kWatchpoints);
  EXPECT_TRUE(screenShows(WatchpointCommands::kExternalBoard));
  EXPECT_FALSE(screenShows(" Watchpoints "));
  p.keys.press(key::kEsc);
  EXPECT_FALSE(app->watchpointCommands().set({{0x9000, 0x9000, kWatchWrite}}));
  EXPECT_TRUE(watches().empty());
}

}  // namespace
}  // namespace kavri
