// The real serial path: the board on pseudo-terminals, reached through the host's serial device.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "board/pty_bridge.h"
#include "link/mem_link.h"
#include "link/run_link.h"
#include "link/serial_device.h"
#include "link/serial_ports.h"
#include "tests/link/fakes.h"
#include "tests/support/far_end.h"
#include "tests/support/opened.h"

namespace kavri {
namespace {

using testing::FarEnd;
using testing::isOpened;
using Bytes = std::vector<std::uint8_t>;

// Both links on attached devices (memory access on Com-Port 0, run control on 1), the line set
// up (Com-Port 1, divisor 12) and the reset handshake made.
struct Links {
  ::testing::AssertionResult connect(const std::string& runPath, const std::string& memPath) {
    if (!isOpened(ports.attach(0, memPath, false)) || !isOpened(ports.attach(1, runPath, false)))
      return ::testing::AssertionFailure() << "the devices could not be attached";
    run.setUp();
    if (!run.resetHandshake()) return ::testing::AssertionFailure() << "no reset handshake";
    return ::testing::AssertionSuccess();
  }
  UnconnectedPort none;
  SerialPorts ports{none, none};
  SystemClock clock;
  test::FakeUi ui;
  RunControlLink run{ports, ui, clock};
  MemoryAccessLink mem{ports, ui, clock};
};

// Reset handshake, a memory round trip and a step, with both links on attached devices.
void exercise(const std::string& runPath, const std::string& memPath) {
  Links links;
  ASSERT_TRUE(links.connect(runPath, memPath));
  RunControlLink& run = links.run;
  MemoryAccessLink& mem = links.mem;
  test::FakeUi& ui = links.ui;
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
  auto run = PtyBridge::open(board.runControl());
  ASSERT_TRUE(isOpened(run));
  auto mem = PtyBridge::open(board.memoryAccess());
  ASSERT_TRUE(isOpened(mem));
  exercise((*run)->path(), (*mem)->path());

  // A pseudo-terminal has no modem lines: DSR counts as present; divisor 0 is refused.
  auto dev = openSerialDevice((*run)->path(), false);
  ASSERT_TRUE(isOpened(dev));
  EXPECT_TRUE((*dev)->dsr());
  EXPECT_FALSE((*dev)->setUp(0));
  EXPECT_TRUE((*dev)->setUp(12));
}

TEST(Pty, AttachFailureLeavesNothingConnected) {
  UnconnectedPort none;
  SerialPorts ports(none, none);
  const auto attached = ports.attach(2, "/nonexistent/tty", false);
  EXPECT_FALSE(attached);
  EXPECT_NE(attached.reason().find("COM3"), std::string::npos) << attached.reason();
  EXPECT_FALSE(ports.attached(2));
  EXPECT_FALSE(ports.runControlPort(2).dsr());
  EXPECT_FALSE(ports.attach(3, "/dev/null", false));  // not a serial device
}

// The simulated board's side of a mirrored line: it answers each byte sent to it, but only once
// it is waited for, like a board whose thread has not yet run; `answers` false: never.
class LateBoard final : public SerialPort {
 public:
  bool setUp(std::uint16_t) override { return true; }
  void send(std::uint8_t b) override { sent.push_back(b); }
  bool byteWaiting() override { return false; }
  std::uint8_t receive() override {
    ++taken;
    return 0;
  }
  bool waitByte(std::uint32_t ms) override {
    waits.push_back(ms);
    return answers && taken < sent.size();
  }
  void setDtr(bool) override {}
  bool dsr() override { return true; }
  bool answers = true;
  Bytes sent;
  std::size_t taken = 0;
  std::vector<std::uint32_t> waits;
};

// With Compare Board on, the device's answer is taken once the simulated board has answered its
// copy too; one that does not answer is waited for once, then only looked at.
TEST(Pty, AMirroredLineKeepsTheSimulatedBoardInStep) {
  for (const bool answers : {true, false}) {
    FarEnd far;
    ASSERT_FALSE(far.path.empty());
    LateBoard board;
    board.answers = answers;
    UnconnectedPort none;
    SerialPorts ports(board, none);
    ASSERT_TRUE(isOpened(ports.attach(1, far.path, false)));
    ports.mirrorToBoard(true);
    SerialPort& line = ports.runControlPort(1);
    ASSERT_TRUE(line.setUp(12));
    for (int frame = 0; frame < 2; ++frame) {
      line.send(0x55);
      const std::uint8_t answer = 0xAA;
      ASSERT_EQ(::write(far.master, &answer, 1), 1);
      ASSERT_TRUE(line.waitByte(1000));
      EXPECT_EQ(line.receive(), 0xAA);
    }
    EXPECT_EQ(board.sent, Bytes({0x55, 0x55}));
    if (answers) {
      EXPECT_EQ(board.taken, 2U);
    } else {
      EXPECT_EQ(board.taken, 0U);
      EXPECT_EQ(board.waits, std::vector<std::uint32_t>({1000, 0}));
    }
  }
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST(Pty, HangUpIsALineFailureAndNoWaitSpins) {
  FarEnd far;
  ASSERT_FALSE(far.path.empty());
  UnconnectedPort none;
  SerialPorts ports(none, none);
  ASSERT_TRUE(isOpened(ports.attach(1, far.path, false)));
  SystemClock clock;
  test::FakeUi ui;
  RunControlLink run(ports, ui, clock);
  run.setUp();
  EXPECT_TRUE(ports.runControlPort(1).dsr());

  // The far end hangs up while the go wait runs; Esc would come after 25 passes of the wait.
  std::thread hangUp([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    far.hangUp();
  });
  RegisterBlock regs;
  regs.setPc(0x9000);
  regs.setSp(0x9FF0);
  ui.escAfter = 25;
  const auto t0 = std::chrono::steady_clock::now();
  const GoResult result = run.goExchange(regs, {});
  const double waited = secondsSince(t0);
  hangUp.join();
  // The wait ends by itself once the line is seen gone, said once; it did not spin before.
  EXPECT_EQ(result.outcome, GoOutcome::kLineLost);
  EXPECT_FALSE(result.stopConfirmed);
  EXPECT_FALSE(result.registersFetched);
  EXPECT_LT(ui.escPolls, 25) << "the wait went on after the hang-up";
  EXPECT_GE(waited, 0.14) << "the go wait ended before the hang-up";
  EXPECT_TRUE(run.failed());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].message, "Failure in RS232 interface");
  EXPECT_EQ(regs.pc(), 0x9000) << "the registers keep their last good values";

  // The line itself: DSR gone, and a wait takes its time.
  SerialPort& line = ports.runControlPort(1);
  EXPECT_FALSE(line.dsr());
  const auto t1 = std::chrono::steady_clock::now();
  EXPECT_FALSE(line.waitByte(100));
  EXPECT_GE(secondsSince(t1), 0.09);
}

#ifdef KAVRI_EXE
// `kavri board` as a child process, with the paths it prints.
struct BoardProcess {
  BoardProcess() {
    int out[2], err[2];
    if (pipe(out) != 0) return;
    if (pipe(err) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      close(out[0]);
      close(out[1]);
      close(err[0]);
      close(err[1]);
      execl(KAVRI_EXE, KAVRI_EXE, "board", "--clock", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    errFd = err[0];
    f = fdopen(out[0], "r");
    char line[512];
    for (int i = 0; i < 3 && fgets(line, sizeof line, f); ++i) {
      std::string s(line);
      if (!s.empty() && s.back() == '\n') s.pop_back();
      if (s.rfind("run-control: ", 0) == 0) runPath = s.substr(13);
      if (s.rfind("memory-access: ", 0) == 0) memPath = s.substr(15);
      if (s.rfind("console: ", 0) == 0) consolePath = s.substr(9);
    }
  }
  // Sends SIGTERM and waits up to `seconds` for the exit; a process still there is killed and
  // the answer is -1, otherwise the wait status.
  int terminate(double seconds) {
    kill(pid, SIGTERM);
    const auto t0 = std::chrono::steady_clock::now();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (secondsSince(t0) > seconds) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
  }
  // Everything written to standard error; call after terminate().
  std::string errors() {
    std::string all;
    char buf[256];
    for (ssize_t n; (n = ::read(errFd, buf, sizeof buf)) > 0;) all.append(buf, std::size_t(n));
    return all;
  }
  ~BoardProcess() {
    if (f) fclose(f);
    if (errFd >= 0) close(errFd);
  }
  pid_t pid = -1;
  FILE* f = nullptr;
  int errFd = -1;
  std::string runPath, memPath, consolePath;
};

TEST(Pty, KavriBoardCommand) {
  BoardProcess board;
  ASSERT_FALSE(board.runPath.empty());
  ASSERT_FALSE(board.memPath.empty());
  exercise(board.runPath, board.memPath);
  const int status = board.terminate(5);
  ASSERT_NE(status, -1) << "kavri board did not end on SIGTERM";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // After the paths it says which goes to which port number of the program.
  std::string after;
  char line[512];
  while (fgets(line, sizeof line, board.f)) after += line;
  EXPECT_NE(after.find("kavri --com1=" + board.memPath + " --com2=" + board.runPath),
            std::string::npos)
      << after;
}

TEST(Pty, KavriBoardEndsOnSigtermWithItsRepliesUnread) {
  BoardProcess board;
  ASSERT_FALSE(board.runPath.empty());
  auto opened = openSerialDevice(board.runPath, false);
  ASSERT_TRUE(isOpened(opened));
  auto& line = *opened;
  // A read of 64 KiB that nobody takes in: far more than the terminal holds.
  for (std::uint8_t b : Bytes{0x01, 0x03, 0x00, 0x00, 0xFF, 0xFF}) line->send(b);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int status = board.terminate(5);
  ASSERT_NE(status, -1) << "kavri board did not end on SIGTERM";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Pty, KavriBoardSaysWhenItAbandonsAFrame) {
  BoardProcess board;
  ASSERT_FALSE(board.memPath.empty());
  auto opened = openSerialDevice(board.memPath, false);
  ASSERT_TRUE(isOpened(opened));
  auto& line = *opened;
  // A block write announcing 300 bytes with 2 sent, then a read after a pause.
  for (std::uint8_t b : Bytes{0x0B, 0x00, 0x90, 0x2C, 0x01, 0x11, 0x22}) line->send(b);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (std::uint8_t b : Bytes{0x08, 0x00, 0x90}) line->send(b);
  ASSERT_TRUE(line->waitByte(2000));
  EXPECT_EQ(line->receive(), 0x11);
  ASSERT_NE(board.terminate(5), -1);
  EXPECT_EQ(board.errors(),
            "kavri board: memory-access frame abandoned: no byte for more than 40 ms\n");
}

// The console's third terminal: a program that echoes each key one higher, run free, answers a
// key typed there with the next character, and prints its greeting there first.
TEST(Pty, KavriBoardOffersTheConsoleOnAThirdTerminal) {
  BoardProcess board;
  ASSERT_FALSE(board.consolePath.empty());
  Links links;
  ASSERT_TRUE(links.connect(board.runPath, board.memPath));
  RunControlLink& run = links.run;
  MemoryAccessLink& mem = links.mem;
  const Bytes echo = {
      0x3E, 'O',  0xD3, 0x06, 0x3E, 'K',  0xD3, 0x06,  // 9000 print "OK"
      0xDB, 0x07, 0xE6, 0x01, 0x28, 0xFA,              // 9008 wait for a key
      0xDB, 0x06, 0x3C, 0xD3, 0x06,                    // 900E IN A,(06h) / INC A / OUT (06h),A
      0x18, 0xF3,                                      // 9013 JR 9008h
  };
  mem.writeMemoryBlock(0x9000, echo);
  auto opened = openSerialDevice(board.consolePath, false);
  ASSERT_TRUE(isOpened(opened));
  auto& console = *opened;
  run.realTimeStart(0x9000);
  std::string got;
  const auto read = [&](std::size_t n) {
    while (got.size() < n && console->waitByte(2000)) got += static_cast<char>(console->receive());
  };
  read(2);
  EXPECT_EQ(got, "OK");
  console->send('a');
  read(3);
  EXPECT_EQ(got, "OKb");
  EXPECT_FALSE(run.failed());
  ASSERT_NE(board.terminate(5), -1);
}

TEST(Pty, SteppingIntoPrefixesKeepsTheBoardAnswering) {
  BoardProcess board;
  ASSERT_FALSE(board.runPath.empty());
  Links links;
  ASSERT_TRUE(links.connect(board.runPath, board.memPath));
  RunControlLink& run = links.run;
  MemoryAccessLink& mem = links.mem;
  test::FakeUi& ui = links.ui;
  ui.enabled = true;

  for (std::uint8_t prefix : Bytes{0xDD, 0xFD}) {
    SCOPED_TRACE(prefix);
    // All of memory and every register is the prefix, so the chain never ends by itself.
    const std::vector<std::uint8_t> fill(0x8000, prefix);
    mem.writeMemoryBlock(0x0000, std::span(fill).first(0x7FFF));
    mem.writeMemoryBlock(0x7FFF, std::span(fill).first(0x7FFF));
    mem.writeMemoryBlock(0xFFFE, std::span(fill).first(2));
    RegisterBlock regs;
    regs.bytes.fill(prefix);
    regs.setSp(static_cast<std::uint16_t>(regs.sp() + 2));  // the target's copy is 2 less
    run.stepExchange(regs);
    EXPECT_FALSE(run.failed());
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(mem.readMemoryByte(regs.pc()), prefix);
    EXPECT_FALSE(mem.failed());
    if (HasFailure()) break;  // a frozen board would take every later byte at its time-out
  }
  const int status = board.terminate(5);
  ASSERT_NE(status, -1) << "kavri board did not end on SIGTERM";
  EXPECT_TRUE(WIFEXITED(status));
}
#endif

}  // namespace
}  // namespace kavri
