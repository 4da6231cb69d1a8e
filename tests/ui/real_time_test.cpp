#include <chrono>
#include <functional>
#include <thread>

#include "base/numfmt.h"
#include "link/monitor.h"
#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

// Scripted keys that each come a little real time after the program starts waiting, so that the
// board's thread runs the program meanwhile; `onRead` looks at the program as it waits.
class PacedKeys final : public KeySource {
 public:
  explicit PacedKeys(ScriptedKeys& keys) : keys_(keys) {}
  bool keyWaiting() override { return keys_.keyWaiting(); }
  KeyCode readKey() override {
    if (onRead) onRead();
    std::this_thread::sleep_for(std::chrono::milliseconds(kGapMs));
    return keys_.readKey();
  }
  static constexpr int kGapMs = 40;
  std::function<void()> onRead;

 private:
  ScriptedKeys& keys_;
};

// Real time on the built-in board. The program counts in HL, slowly enough (a DJNZ wait of 256
// turns per count) that HL never wraps while a test runs; B is 1 only when the run started at
// line 2, because line 3 jumps over the LD B,2 of line 4.
class RealTimeTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    useShippedDatabase();
    useShippedHelp();
    app = std::make_unique<App>(p.clock, paced, p.display, options());
    ASSERT_TRUE(app->startUp());
    app->runControl().initialize();
    program({" ORG 8000H", " LD B,1", " JR COUNT", " LD B,2", "COUNT LD HL,0", "LOOP INC HL",
             " LD C,0", "WAIT DEC C", " JR NZ,WAIT", " JP LOOP"});
    paced.onRead = [this] {
      std::string screen;
      for (int row = 1; row <= 25; ++row) screen += screenText(p.display.video(), 1, row, 80);
      seen.push_back({app->registers(), screenText(p.display.video(), 60, 16, 10),
                      screenText(p.display.video(), 1, 25, 80), screen});
    };
  }
  // What the program showed each time it waited for a key.
  struct Seen {
    RegisterBlock registers;
    std::string window;  // the Real-Time window's row
    std::string status;
    std::string screen;
  };

  PacedKeys paced{p.keys};
  std::vector<Seen> seen;
};

// Enter captures the registers of the running program: two captures show the count going on,
// and the register window shows what was captured. F7 is read and does nothing; F1 shows the
// page of Real time although F7 chose Step on the way. The run started at the cursor line, the
// execution line stays where the Step before left it, and after Esc the target steps again.
TEST_F(RealTimeTest, CapturesShowTheProgramRunning) {
  app->lines().setCurrentLine(4);
  run(Command::kStep);
  ASSERT_EQ(app->runControl().executionLine().line(), 5);
  app->lines().setCurrentLine(2);
  // Ctrl-F9 from the editor: the hot key sets the help context F1 shows.
  p.keys.press(key::kCtrlF9).after(200);
  p.keys.press({key::kEnter, key::kF7, key::kEnter, key::kF1, key::kEsc, key::kEsc});
  runMainLoop();
  ASSERT_TRUE(p.keys.empty());
  ASSERT_EQ(seen.size(), 8u) << "the editor's two keys and six in Real time";
  seen.erase(seen.begin());
  EXPECT_EQ(seen[0].window, " Running  ");
  EXPECT_EQ(seen[0].registers.pc(), 0x8000) << "the PC holds the start until a capture";
  EXPECT_NE(seen[0].status.find("Esc Exit"), std::string::npos) << seen[0].status;
  EXPECT_NE(seen[0].status.find("Capture"), std::string::npos) << seen[0].status;

  const RegisterBlock first = seen[1].registers, second = seen[3].registers;
  EXPECT_GT(first.hl(), 0) << "the program ran before the first capture";
  EXPECT_GT(second.hl(), first.hl()) << "and went on counting";
  EXPECT_EQ(second.bc() >> 8, 1) << "started at the cursor line, not the execution line";
  EXPECT_GE(second.pc(), 0x8006);
  EXPECT_LE(second.pc(), 0x800E);
  EXPECT_EQ(seen[2].registers, first) << "F7 stepped nothing";
  EXPECT_EQ(seen[2].window, " Running  ");
  EXPECT_NE(seen[4].screen.find("Starts the program at the address of the cursor line"),
            std::string::npos)
      << "F1: the page of Real time";
  EXPECT_EQ(app->registers(), second);
  EXPECT_NE(text(60, 6, 21).find("HL=" + hexText(second.hl(), 4)), std::string::npos)
      << text(60, 6, 21);
  EXPECT_NE(text(60, 14, 21).find("not current"), std::string::npos)
      << "the program ran on after the capture: " << text(60, 14, 21);
  EXPECT_TRUE(app->runControl().executionLine().known());
  EXPECT_EQ(app->runControl().executionLine().line(), 5);
  EXPECT_EQ(app->lines().currentLine(), 2);
  EXPECT_EQ(app->screen().openWindows(), 0u) << "the window closed";

  run(Command::kStep);
  EXPECT_EQ(app->registers().hl(), 0) << "the monitor is idle again and steps line 5";
  EXPECT_EQ(app->registers().pc(), 0x8009);
  EXPECT_EQ(app->runControl().executionLine().line(), 6);
}

// The target reset runs before the start when the monitor does not answer the check (its
// identification byte overwritten), and after Esc when Auto-Reset is on; the program runs in
// every case. A reset sets the object transfer flag, which writing the object had cleared.
TEST_F(RealTimeTest, ResetWhenTheMonitorIsSilentAndWithAutoReset) {
  struct Case {
    const char* name;
    bool silent, autoReset, reset;
  };
  for (const Case& k : {Case{"answering", false, false, false}, Case{"silent", true, false, true},
                        Case{"Auto-Reset", false, true, true}}) {
    SCOPED_TRACE(k.name);
    run(Command::kTransferObject);
    ASSERT_FALSE(app->objects().objectTransfer());
    if (k.silent) app->memoryLink().writeMemoryByte(0x0000, 0x00);
    app->settings().runOptions().field(Settings::kAutoReset).set = k.autoReset;
    app->lines().setCurrentLine(2);
    seen.clear();
    p.keys.press({key::kEnter, key::kEsc});
    run(Command::kRealTime);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_GT(seen[1].registers.hl(), 0) << "the program ran";
    EXPECT_EQ(app->objects().objectTransfer(), k.reset);
    EXPECT_EQ(app->memoryLink().readMemoryByte(0x0000), monitor::kIdByte);
  }
}

// A run-control line where nothing answers: the check times out, the reset loop asks for the
// reset button, and leaving it with Esc starts nothing (the loop of Real time never waits).
TEST_F(RealTimeTest, EscInTheResetLoopStartsNothing) {
  app = std::make_unique<App>(p.clock, paced, p.display, optionsWithSilentTarget());
  ASSERT_TRUE(app->startUp());
  app->menus().enableAllCommands();
  app->settings().configuration().field(Settings::kTimeOut).number = 40;
  program({" ORG 8000H", "LOOP JP LOOP"});
  app->lines().setCurrentLine(2);
  run(Command::kTransferObject);  // written first: the keys are for Real time
  ASSERT_FALSE(app->objects().objectTransfer());
  seen.clear();
  p.keys.press({key::kEsc, key::kEsc});  // the "TimeOut" box, then the reset loop
  run(Command::kRealTime);
  EXPECT_TRUE(p.keys.empty());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].screen.find("TimeOut"), std::string::npos);
  EXPECT_NE(seen[1].screen.find("Press Reset button of emulator"), std::string::npos);
  EXPECT_NE(seen[1].screen.find("Real-Time"), std::string::npos);
  EXPECT_EQ(seen[1].screen.find("Running"), std::string::npos) << "not yet running";
  EXPECT_EQ(app->screen().openWindows(), 0u);
}

}  // namespace
}  // namespace kavri
