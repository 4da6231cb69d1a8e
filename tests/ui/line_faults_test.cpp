// The debugger on a failing line, through the whole program: the real links and the built-in
// board with a line in front of each channel that cuts, garbles, floods and hangs up.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <thread>

#include "tests/support/app_fixture.h"
#include "tests/support/faulty_line.h"

namespace kavri {
namespace {

using Fault = testing::FaultyLine::Fault;

class LineFaultsTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    useShippedDatabase();
    AppOptions o = options();
    o.boardLines = [this](BoardChannel which, SerialPort& channel) -> SerialPort& {
      auto& line = which == BoardChannel::kRunControl ? runLine : memLine;
      line = std::make_unique<testing::FaultyLine>(channel);
      return *line;
    };
    app = std::make_unique<App>(p, o);
    ASSERT_TRUE(app->startUp());
    app->runControl().initialize();  // the debugger windows open, every command enabled
    // A loop counting at 9000h; the NOP after it is never reached.
    program({" ORG 8000H", " LD HL,9000H", "LOOP INC (HL)", " LD A,(HL)", " JR LOOP", " NOP"});
    // Compiled before any key is typed: a key waiting would stop the Compile a run starts with.
    app->compiler().compile();
    ASSERT_FALSE(app->lines().needsCompile());
    app->lines().setCurrentLine(2);
  }
  void TearDown() override { app.reset(); }

  // Cuts the run-control line as the Go byte follows the last breakpoint patch.
  void cutAfterGo() {
    runLine->beforeSend = [this, last = std::uint8_t{0}](std::uint8_t b) mutable {
      if (last == 0xCF && b == 0x06) runLine->set(Fault::kCut);
      last = b;
    };
  }
  bool inEditor() const { return text(1, 25, 17) == " F1 Help  F2 Save"; }
  std::string memoryRow(int row) const { return text(2, MemoryWindow::kWindow.top + row, 28); }
  std::uint8_t targetByte(std::uint16_t address) {
    return app->memoryLink().readMemoryByte(address);
  }

  std::unique_ptr<testing::FaultyLine> runLine, memLine;
};

// Cut during Go Fast with a breakpoint placed, Esc: the stop gets no answer and the user is told
// the program may still run. With the line back, the first memory read puts the original byte
// back before anything else: the window shows it, not the breakpoint opcode.
TEST_F(LineFaultsTest, CutDuringGoFastThenTheMemoryWindowShowsTheOriginalBytes) {
  app->breakpointCommands().list().add(0x8007);
  cutAfterGo();
  p.keys.press({key::kCtrlF7, key::kEsc});  // Esc in the go wait
  p.keys.press(key::kEsc);                  // the TimeOut of the stop
  runMainLoop();
  EXPECT_TRUE(screenShows("The program may still run: press the board's reset button"));
  EXPECT_FALSE(app->target().runLink().patches().empty());
  EXPECT_FALSE(app->views().registersCurrent());
  EXPECT_NE(
      text(RegisterWindow::kWindow.left, RegisterWindow::kWindow.bottom, 22).find("not current"),
      std::string::npos);

  runLine->set(Fault::kNone);
  p.keys.press(key::kEsc);  // the note
  runMainLoop();
  EXPECT_TRUE(inEditor()) << "one box for the stop, one note";
  app->views().memoryWindow().setStart(0x8000);
  run(Command::kVisMemory);
  EXPECT_TRUE(app->target().runLink().patches().empty());
  EXPECT_EQ(memoryRow(1), "8000:21 00 90 34 7E 18 FC 00");
}

// After the same cut, a Reset puts the byte back too, and a second Go Fast on the good line takes
// the original, never the opcode the failed run left, as the byte to restore.
TEST_F(LineFaultsTest, AfterACutGoFastNeverSavesTheBreakpointOpcodeAsTheOriginal) {
  app->breakpointCommands().list().add(0x8003);
  app->lines().setCurrentLine(5);  // JR LOOP: the run reaches INC (HL) at once
  runLine->beforeSend = [this, last = std::uint8_t{0}](std::uint8_t b) mutable {
    if (last == 0xCF && b == 0x06) runLine->set(Fault::kCut);
    last = b;
  };
  p.keys.press({key::kCtrlF7, key::kEsc, key::kEsc, key::kEsc});
  runMainLoop();
  EXPECT_EQ(app->target().runLink().patches().pending().size(), 1u);

  runLine->beforeSend = nullptr;
  runLine->set(Fault::kNone);
  run(Command::kReset);
  EXPECT_TRUE(app->target().runLink().patches().empty()) << "the reset put the byte back";
  EXPECT_EQ(targetByte(0x8003), 0x34);

  app->lines().setCurrentLine(2);
  app->runControl().progReset();
  run(Command::kGoFast);
  EXPECT_EQ(app->registers().pc(), 0x8003) << "stopped at the breakpoint";
  EXPECT_EQ(targetByte(0x8003), 0x34) << "INC (HL), not RST 08h";
}

// Cut while F7 writes the object: the upload is not verified, so the step does not run and the
// object stays to be sent. With the line back, F7 writes it again and the target holds it.
TEST_F(LineFaultsTest, CutDuringTheUploadThenStepWritesTheProgramAgain) {
  // Eight bytes into the block write: its header and three bytes of code go, the rest is lost.
  memLine->beforeSend = [this, cutAt = memLine->sentCount() + 8](std::uint8_t) {
    if (memLine->sentCount() == cutAt) memLine->set(Fault::kCut);
  };
  p.keys.press({key::kF7, key::kEsc});
  runMainLoop();
  EXPECT_TRUE(inEditor()) << "one box";
  EXPECT_TRUE(app->objects().objectTransfer());
  EXPECT_FALSE(app->runControl().executionLine().known()) << "no step ran";

  memLine->beforeSend = nullptr;
  memLine->set(Fault::kNone);
  // The line comes back later than the monitor waits for the rest of a frame: the cut one is
  // abandoned.
  std::this_thread::sleep_for(std::chrono::milliseconds(BoardMachine::kFramePauseMs + 20));
  run(Command::kStep);
  EXPECT_FALSE(app->objects().objectTransfer());
  EXPECT_EQ(app->registers().hl(), 0x9000);
  EXPECT_EQ(targetByte(0x8000), 0x21);
  EXPECT_EQ(targetByte(0x8005), 0x18);
}

// A board answering garbage or flooding the line: one box, the registers keep their last good
// values, the windows say they are not current, and the object is to be sent again.
TEST_F(LineFaultsTest, GarbageOrFloodOnAStepKeepsTheLastGoodRegisters) {
  for (const Fault fault : {Fault::kGarbage, Fault::kFlood}) {
    SCOPED_TRACE(static_cast<int>(fault));
    run(Command::kStep);  // the object written, the first line run
    const RegisterBlock before = app->registers();
    runLine->set(fault, fault == Fault::kFlood ? 0xAA : 0x15);
    p.keys.press({key::kF7, key::kEsc});
    runMainLoop();
    EXPECT_TRUE(inEditor()) << "one box";
    RegisterBlock expected = before;
    expected.setPc(app->registers().pc());  // the start of the run, as every run sets it
    EXPECT_EQ(app->registers().bytes, expected.bytes);
    EXPECT_EQ(app->registers().sp(), before.sp());
    EXPECT_FALSE(app->views().registersCurrent());
    EXPECT_TRUE(app->objects().objectTransfer());
    runLine->set(Fault::kNone);
    app->runControl().progReset();
    // Compiled before any key is typed: a key waiting would stop the Compile a run starts with.
    app->compiler().compile();
    ASSERT_FALSE(app->lines().needsCompile());
    app->lines().setCurrentLine(2);
  }
}

// A dead line: one F7 gives one box, and Go Fast's wait ends by itself when the board goes away
// while the program runs (one box for the line, one note that the program may still run).
TEST_F(LineFaultsTest, ADeadLineIsSaidOnceAtOnce) {
  runLine->set(Fault::kHangUp);
  memLine->set(Fault::kHangUp);
  p.keys.press({key::kF7, key::kEsc});
  runMainLoop();
  EXPECT_TRUE(inEditor());

  runLine->set(Fault::kNone);
  memLine->set(Fault::kNone);
  runLine->beforeSend = [this](std::uint8_t b) {
    if (b == 0x07) runLine->set(Fault::kHangUp);  // the board goes as the program starts
  };
  p.keys.press({key::kCtrlF7, key::kEsc, key::kEsc});
  runMainLoop();
  EXPECT_TRUE(inEditor()) << "the wait ended by itself: two boxes, no Esc taken by the wait";
  EXPECT_FALSE(app->views().registersCurrent());
}

// Initialize on a board that never answers: the reset loop, left with Esc, then one box for
// the windows' reads, not one per window.
TEST_F(LineFaultsTest, InitializeOnASilentBoardSaysItOnce) {
  runLine->set(Fault::kCut);
  memLine->set(Fault::kCut);
  p.keys.press({key::alt('o'), key::forChar('i')});
  p.keys.press({key::kEsc, key::kEsc});  // the reset loop, then the box
  runMainLoop();
  EXPECT_TRUE(inEditor());
  EXPECT_EQ(text(2, MemoryWindow::kWindow.top + 1, 7), "0000:--") << "no value shown as read";
}

// Real time on a board that has gone: each Capture says so once, takes no registers (SP stays),
// and the window says "No answer"; when Real time ends every window is as it was drawn.
TEST_F(LineFaultsTest, CaptureOnAGoneBoardTakesNothingAndTheWindowsStayWhole) {
  p.keys.press(key::kCtrlF9);
  runLine->beforeSend = [this](std::uint8_t b) {
    if (b == 0x04) runLine->set(Fault::kHangUp);  // gone as soon as the program runs
  };
  const std::uint16_t sp = app->registers().sp();
  for (int i = 0; i < 3; ++i) p.keys.press({key::kEnter, key::kEsc});
  runMainLoop();
  EXPECT_TRUE(screenShows("No answer"));
  EXPECT_EQ(app->registers().sp(), sp);
  EXPECT_FALSE(app->views().registersCurrent());

  runLine->beforeSend = nullptr;
  p.keys.press(key::kEsc);  // ends Real time; its stop byte finds no line (said already)
  runMainLoop();
  EXPECT_TRUE(inEditor());
  EXPECT_EQ(text(1, MemoryWindow::kWindow.top, 41), "┌─────────────── Memory ────────────────┐");
  EXPECT_EQ(text(StackWindow::kWindow.left, StackWindow::kWindow.top, 10), "┌ Stack ─┐");
}

// A signal that ends the program during Go Fast: the running program is stopped and the
// breakpoint byte put back before the program ends; nothing is left for the next start.
TEST_F(LineFaultsTest, ASignalDuringGoFastPutsTheBytesBackBeforeTheEnd) {
  app->breakpointCommands().list().add(0x8007);
  p.keys.press(key::kCtrlF7).endBySignal(SIGTERM);
  EXPECT_THROW(app->mainLoop(), TerminationRequested);
  EXPECT_TRUE(app->target().runLink().programMayRun());
  app->endOnSignal();
  EXPECT_FALSE(app->target().runLink().programMayRun()) << "stopped";
  EXPECT_TRUE(app->target().runLink().patches().empty());
  EXPECT_EQ(targetByte(0x8007), 0x00);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / Target::kNoteFile));
}

// The same on a cut line: what cannot be put back is written to a note, which the next start
// takes (and says so), so its first exchange that gets through puts the byte back.
TEST_F(LineFaultsTest, ASignalOnACutLineLeavesANoteTheNextStartTakes) {
  app->breakpointCommands().list().add(0x8007);
  cutAfterGo();
  p.keys.press(key::kCtrlF7).endBySignal(SIGHUP);
  EXPECT_THROW(app->mainLoop(), TerminationRequested);
  app->endOnSignal();
  EXPECT_EQ(dir.read(Target::kNoteFile), "KAVRI breakpoint bytes to put back\r\n8007 00\r\n");

  app.reset();
  app = std::make_unique<App>(p, options());
  untilScriptEnds([&] { app->startUp(); });  // the script ends at the note's box
  EXPECT_TRUE(screenShows(std::string(Target::kNoteMessage)));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / Target::kNoteFile));
  ASSERT_EQ(app->target().runLink().patches().pending().size(), 1u);
  EXPECT_EQ(app->target().runLink().patches().pending()[0].address, 0x8007);
  EXPECT_TRUE(app->runControl().targetReset());
  EXPECT_TRUE(app->target().runLink().patches().empty()) << "the reset put it back";
}

// run() passes the request on once the target is safe, so main ends as the signal would.
TEST_F(LineFaultsTest, RunPassesTheRequestToEndOn) {
  app.reset();
  app = std::make_unique<App>(p, options());
  p.keys.endBySignal(SIGINT);
  try {
    app->run();
    ADD_FAILURE() << "run() returned";
  } catch (const TerminationRequested& t) {
    EXPECT_EQ(t.signal, SIGINT);
  }
}

}  // namespace
}  // namespace kavri
