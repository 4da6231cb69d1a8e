// The real serial path: the board on pseudo-terminals, reached through the host's serial device.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "board/board.h"
#include "board/pty_bridge.h"
#include "link/mem_link.h"
#include "link/run_link.h"
#include "link/serial_device.h"
#include "tests/link/fakes.h"

namespace kavri {
namespace {

// Reset handshake, a memory round trip and a step, with both links on attached devices.
void exercise(const std::string& runPath, const std::string& memPath) {
  UnconnectedPort none;
  SerialPorts ports(none, none);
  ASSERT_EQ(ports.attach(0, memPath, false), "");
  ASSERT_EQ(ports.attach(1, runPath, false), "");
  SystemClock clock;
  test::FakeUi ui;
  RunControlLink run(ports, ui, clock);
  MemoryAccessLink mem(ports, ui, clock);
  run.setUp();  // Com-Port 1, divisor 12
  ASSERT_TRUE(run.resetHandshake());
  ui.enabled = true;

  const std::vector<std::uint8_t> code = {0x3E, 0x42, 0x00};  // LD A,42h / NOP
  mem.writeMemoryBlock(0x9000, code);
  std::vector<std::uint8_t> back(code.size());
  mem.readMemoryBlock(0x9000, back);
  EXPECT_EQ(back, code);
  EXPECT_EQ(run.readTargetByte(0x9001), 0x42);

  RegisterBlock regs;
  regs.setPc(0x9000);
  regs.setSp(0x9FF0);
  run.stepExchange(regs);
  EXPECT_EQ(regs.pc(), 0x9002);
  EXPECT_EQ(regs.a(), 0x42);
  EXPECT_EQ(regs.sp(), 0x9FF0);
  EXPECT_FALSE(run.failed());
  EXPECT_FALSE(mem.failed());
  EXPECT_TRUE(ui.boxes.empty());
}

TEST(Pty, BoardChannelsThroughTheSerialDevice) {
  BoardOptions options;
  options.clockMhz = 0;
  Board board(options);
  std::string error;
  auto run = PtyBridge::open(board.runControl(), error);
  ASSERT_TRUE(run) << error;
  auto mem = PtyBridge::open(board.memoryAccess(), error);
  ASSERT_TRUE(mem) << error;
  exercise(run->path(), mem->path());

  // A pseudo-terminal has no modem lines: DSR counts as present; divisor 0 is refused.
  auto dev = SerialDevice::open(run->path(), false, error);
  ASSERT_TRUE(dev) << error;
  EXPECT_TRUE(dev->dsr());
  EXPECT_FALSE(dev->setUp(0));
  EXPECT_TRUE(dev->setUp(12));
}

TEST(Pty, AttachFailureLeavesNothingConnected) {
  UnconnectedPort none;
  SerialPorts ports(none, none);
  const std::string msg = ports.attach(2, "/nonexistent/tty", false);
  EXPECT_NE(msg.find("COM3"), std::string::npos) << msg;
  EXPECT_FALSE(ports.attached(2));
  EXPECT_FALSE(ports.runControlPort(2).dsr());
  EXPECT_FALSE(ports.attach(3, "/dev/null", false).empty());  // not a serial device
}

#ifdef KAVRI_EXE
TEST(Pty, KavriBoardCommand) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl(KAVRI_EXE, KAVRI_EXE, "board", "--clock", "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  FILE* f = fdopen(out[0], "r");
  char line[512];
  std::string runPath, memPath;
  for (int i = 0; i < 2 && fgets(line, sizeof line, f); ++i) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    if (s.rfind("run-control: ", 0) == 0) runPath = s.substr(13);
    if (s.rfind("memory-access: ", 0) == 0) memPath = s.substr(15);
  }
  ASSERT_FALSE(runPath.empty());
  ASSERT_FALSE(memPath.empty());
  exercise(runPath, memPath);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  fclose(f);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
}  // namespace kavri
