#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>

#include "base/numfmt.h"
#include "board/board.h"
#include "board/pty_bridge.h"
#include "tests/support/app_fixture.h"
#include "tests/support/opened.h"

namespace kavri {
namespace {

using testing::isOpened;

// The assembler, the files and the links as the program reaches them through its menus.
class WiringTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    useShippedDatabase();
    start();
    app->files().setSourceFileName((dir.path() / "PROG.MSA").string());
  }
};

TEST_F(WiringTest, F9CompilesTheProgram) {
  program({" ORG 100H", "_START LD A,5", " JP LATER", "LATER NOP", " END"});
  p.keys.press(key::kF9);
  runMainLoop();
  EXPECT_FALSE(app->lines().needsCompile());
  EXPECT_TRUE(app->objects().objectTransfer());
  EXPECT_EQ(app->lines().line(3).code(), "C30501");
  // Line number, address, ":" and code, then the instruction at column 30 of the page.
  EXPECT_EQ(text(2, 5, 40), padRight(padRight("   3 0102:C30501", 29) + "JP LATER", 40));
}

TEST_F(WiringTest, ACompileErrorShowsItsMessageOverTheCompilingWindow) {
  program({" ORG 100H", " NOP", " LD A,300", " NOP"});
  p.keys.press(key::kF9);
  runMainLoop();
  EXPECT_EQ(text(34, 19, 13), "║Num. range ║");
  EXPECT_EQ(text(30, 10, 21), "┌─────Compiling─────┐")
      << "the Compiling window stays behind the box";
}

TEST_F(WiringTest, EscOnACompileErrorMovesToItsLine) {
  program({" ORG 100H", " NOP", " LD A,300", " NOP"});
  // Keys typed ahead would interrupt Compile: the Esc comes a moment later.
  p.keys.press(key::kF9).after(1).press(key::kEsc);
  runMainLoop();
  EXPECT_EQ(app->lines().currentLine(), 3);
  EXPECT_TRUE(app->lines().needsCompile());
}

TEST_F(WiringTest, AKeyTypedAheadInterruptsCompile) {
  program({" ORG 100H", " NOP", " NOP"});
  p.keys.press({key::kF9, key::kEsc});
  runMainLoop();
  EXPECT_TRUE(app->lines().needsCompile());
  EXPECT_EQ(app->lines().line(3).address(), "0101") << "the first assembly pass still ran";
}

TEST_F(WiringTest, SaveLabelWritesBesideTheSource) {
  program({" ORG 100H", "_B NOP", "A NOP", "_A NOP"});
  p.keys.press(key::kF9).after(1).press({key::alt('f'), key::forChar('a'), key::kEnter});
  runMainLoop();
  EXPECT_EQ(dir.read("PROG.LBL"), "_A           = 0102H\r\n_B           = 0100H\r\n");
}

TEST_F(WiringTest, QuitSavesWhenAsked) {
  program({"START LD A,5 ;five"});
  app->lines().setModified(true);
  p.keys.press({key::kAltX, key::forChar('y'), key::kEnter});  // the offered name
  app->mainLoop();
  EXPECT_EQ(dir.read("PROG.MSA"), "START    LD A,5       ;five\r\n");
}

TEST_F(WiringTest, QuitStaysWhenTheSaveFails) {
  app->files().setSourceFileName((dir.path() / "no-such-dir" / "PROG.MSA").string());
  app->lines().setModified(true);
  // Any key but N and Esc is a yes; Enter takes the offered name; Esc leaves the "Dos Error".
  p.keys.press({key::kAltX, key::kEnter, key::kEnter, key::kEsc});
  runMainLoop();
  EXPECT_NE(app->menus().selected(), Command::kQuit) << "the program goes on after the Dos Error";
  EXPECT_TRUE(app->lines().modified());
}

TEST_F(WiringTest, ADeviceThatCannotBeOpenedIsReportedAtStartUp) {
  AppOptions o = options();
  o.comDevice[2] = "/dev/no-such-device";
  app = std::make_unique<App>(p, o);
  untilScriptEnds([&] { app->startUp(); });
  EXPECT_NE(text(1, 19, 80).find("COM3: "), std::string::npos) << text(1, 19, 80);
  EXPECT_NE(text(1, 19, 80).find("/dev/no-such-device"), std::string::npos);
  EXPECT_EQ(text(1, 2, 1), "╔") << "over the main screen";
}

// A device that cannot be opened is reported once at start, also when start-up initializes (the
// reset looks for missing devices again).
TEST_F(WiringTest, ADeviceMissingAtStartIsReportedOnceWhenStartUpInitializes) {
  Settings file;
  file.setLdPar(false);
  ASSERT_TRUE(file.saveFile(dir.path() / "KAVRI.CFG"));
  AppOptions o = options();
  o.comDevice[2] = (dir.path() / "no-such-tty").string();
  app = std::make_unique<App>(p, o);
  p.keys.press(key::kEsc);
  bool started = false;
  untilScriptEnds([&] { started = app->startUp(); });
  EXPECT_TRUE(started) << "a second box waited for a key";
  EXPECT_TRUE(app->menus().commandEnabled(Command::kStep)) << "start-up initialized";
}

// A device named with --comN that is missing at start, or goes away when the board is
// power-cycled, is opened again by its path at the next Reset (and Initialize, which resets).
TEST_F(WiringTest, ResetOpensANamedDeviceThatCameLateOrCameBack) {
  Board board;
  const std::filesystem::path link = dir.path() / "ttyBOARD";
  AppOptions o = options();
  o.comDevice[1] = link.string();  // COM2, the run-control link's default port
  app = std::make_unique<App>(p, o);
  p.keys.press(key::kEsc);  // the box: the device is not there yet
  ASSERT_TRUE(app->startUp());
  EXPECT_TRUE(p.keys.empty());

  {
    auto bridge = PtyBridge::open(board.runControl());
    ASSERT_TRUE(isOpened(bridge));
    std::filesystem::create_symlink((*bridge)->path(), link);
    bool answered = false;
    untilScriptEnds([&] { answered = app->runControl().targetReset(); });
    ASSERT_TRUE(answered) << "came late";
    std::filesystem::remove(link);
  }
  // Power-cycled: the old terminal is gone, the name comes back on a new one.
  auto bridge = PtyBridge::open(board.runControl());
  ASSERT_TRUE(isOpened(bridge));
  std::filesystem::create_symlink((*bridge)->path(), link);
  bool answered = false;
  untilScriptEnds([&] { answered = app->runControl().targetReset(); });
  EXPECT_TRUE(answered) << "came back";
  EXPECT_FALSE(screenShows("Failure in RS232 interface"));
}

TEST_F(WiringTest, TheEndSendsTheAttentionByteThroughTheDeviceOfItsPort) {
  int master = -1, slave = -1;
  char name[64];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  AppOptions o = options();
  o.comDevice[1] = name;  // COM2, the run-control link's default port
  app = std::make_unique<App>(p, o);
  p.keys.press(key::kAltX);
  EXPECT_EQ(app->run(), 0);
  std::uint8_t byte = 0;
  fcntl(master, F_SETFL, O_NONBLOCK);
  EXPECT_EQ(read(master, &byte, 1), 1);
  EXPECT_EQ(byte, 0x55);
  close(master);
  close(slave);
}

}  // namespace
}  // namespace kavri
