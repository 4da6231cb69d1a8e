// Every host operation against the simulated board, and its effect there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <utility>

#include "board/board.h"
#include "link/mem_link.h"
#include "link/run_link.h"
#include "tests/link/fakes.h"

namespace kavri {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What the board reports on its thread: port writes and abandoned frames.
struct PortLog {
  std::mutex mu;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> writes;
  std::vector<int> abandoned;  // channels
  auto observer() {
    return [this](std::uint8_t p, std::uint8_t v) {
      std::lock_guard lk(mu);
      writes.emplace_back(p, v);
    };
  }
  auto abandonObserver() {
    return [this](int channel) {
      std::lock_guard lk(mu);
      abandoned.push_back(channel);
    };
  }
  std::vector<int> takeAbandoned() {
    std::lock_guard lk(mu);
    return std::exchange(abandoned, {});
  }
};

struct OnBoard : ::testing::Test {
  PortLog log;
  Board board{{.clockMhz = 0,
               .onPortWrite = log.observer(),
               .onFrameAbandoned = log.abandonObserver(),
               .onMailbox = {}}};
  VirtualClock clock;
  SerialPorts ports{board.runControl(), board.memoryAccess()};
  test::FakeUi ui;
  RunControlLink run{ports, ui, clock};
  MemoryAccessLink mem{ports, ui, clock};

  void SetUp() override {
    run.setUp();
    ASSERT_TRUE(run.resetHandshake());
    ui.enabled = true;
  }
  void load(std::uint16_t addr, const Bytes& code) { mem.writeMemoryBlock(addr, code); }
  Bytes read(std::uint16_t addr, std::size_t n) {
    Bytes b(n);
    EXPECT_EQ(mem.readMemoryBlock(addr, b), n);
    return b;
  }
  RegisterBlock startAt(std::uint16_t pc) {
    RegisterBlock r;
    r.setPc(pc);
    r.setSp(0x9FF0);
    return r;
  }
  void expectNoFailure() {
    EXPECT_FALSE(run.failed());
    EXPECT_FALSE(mem.failed());
    EXPECT_TRUE(ui.boxes.empty());
  }
};

TEST_F(OnBoard, ResetLeavesTheMonitorAtZero) {
  EXPECT_EQ(run.readTargetByte(0x0000), monitor::kIdByte);
  EXPECT_FALSE(ui.boxes.size());
  // A reset puts the image back over whatever a program wrote there.
  mem.writeMemoryByte(0x0000, 0x00);
  EXPECT_TRUE(run.resetHandshake());
  EXPECT_FALSE(ui.errorBoxesEnabled());  // the reset loop switches them on again
  EXPECT_EQ(mem.readMemoryByte(0x0000), monitor::kIdByte);
}

TEST_F(OnBoard, MemoryFramesOnBothLinks) {
  Bytes data(300);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  mem.writeMemoryBlock(0x9000, data);
  Bytes viaRun(300);
  run.readTargetBlock(0x9000, viaRun);
  EXPECT_EQ(viaRun, data);
  EXPECT_EQ(run.readTargetByte(0x9005), data[5]);

  run.writeTargetBlock(0xA000, data);
  run.writeTargetByte(0xA001, 0xEE);
  data[1] = 0xEE;
  EXPECT_EQ(read(0xA000, 300), data);
  EXPECT_EQ(mem.readMemoryByte(0xA001), 0xEE);

  // Addresses wrap at 64 KiB.
  mem.writeMemoryBlock(0xFFFF, Bytes{0x11, 0x22});
  EXPECT_EQ(run.readTargetByte(0xFFFF), 0x11);
  EXPECT_EQ(run.readTargetByte(0x0000), 0x22);
  expectNoFailure();
}

TEST_F(OnBoard, RegisterBlockRoundTripWithTheStackConvention) {
  load(0x9000, {0x00});  // NOP
  RegisterBlock regs = startAt(0x9000);
  const std::uint16_t values[] = {0x1122, 0x3344, 0x5566, 0x7788, 0x99AA,
                                  0xBBCC, 0xDDEE, 0x0F1E, 0x2D3C, 0x4B5A};
  const std::size_t offs[] = {RegisterBlock::kAfAlt, RegisterBlock::kBcAlt, RegisterBlock::kDeAlt,
                              RegisterBlock::kHlAlt, RegisterBlock::kDe,    RegisterBlock::kHl,
                              RegisterBlock::kIx,    RegisterBlock::kIy,    RegisterBlock::kAf,
                              RegisterBlock::kBc};
  for (std::size_t i = 0; i < 10; ++i) regs.setWord(offs[i], values[i]);
  regs.setI(0x04);
  regs.setR(0x80);
  const RegisterBlock before = regs;
  run.stepExchange(regs);
  expectNoFailure();
  RegisterBlock expected = before;
  expected.setPc(0x9001);
  expected.setR(0x81);  // one M1 cycle; bit 7 stays
  EXPECT_EQ(regs, expected);
  // On the target the block's SP is two less, with the PC stored there.
  const Bytes blk = read(0x8105, 26);
  EXPECT_EQ(blk[2] | (blk[3] << 8), 0x9FEE);
  EXPECT_EQ(read(0x9FEE, 2), (Bytes{0x01, 0x90}));
}

TEST_F(OnBoard, StepsOneInstructionEach) {
  struct Case {
    const char* name;
    Bytes code;  // at 9000h
    std::function<void(RegisterBlock&)> setup;
    std::function<void(const RegisterBlock&, OnBoard&)> check;
  };
  const Case cases[] = {
      {"LD A,n",
       {0x3E, 0x42},
       nullptr,
       [](const RegisterBlock& r, OnBoard&) {
         EXPECT_EQ(r.a(), 0x42);
         EXPECT_EQ(r.pc(), 0x9002);
       }},
      {"JP nn",
       {0xC3, 0x34, 0x92},
       nullptr,
       [](const RegisterBlock& r, OnBoard&) { EXPECT_EQ(r.pc(), 0x9234); }},
      {"CALL nn",
       {0xCD, 0x34, 0x92},
       nullptr,
       [](const RegisterBlock& r, OnBoard& t) {
         EXPECT_EQ(r.pc(), 0x9234);
         EXPECT_EQ(r.sp(), 0x9FEE);
         EXPECT_EQ(t.read(0x9FEE, 2), (Bytes{0x03, 0x90}));
       }},
      {"RET",
       {0xC9},
       [](RegisterBlock& r) { r.setSp(0x9F00); },
       [](const RegisterBlock& r, OnBoard&) {
         EXPECT_EQ(r.pc(), 0x9456);
         EXPECT_EQ(r.sp(), 0x9F02);
       }},
      {"DJNZ taken",
       {0x10, 0xFE},
       [](RegisterBlock& r) { r.setBc(0x0200); },
       [](const RegisterBlock& r, OnBoard&) {
         EXPECT_EQ(r.bc(), 0x0100);
         EXPECT_EQ(r.pc(), 0x9000);
       }},
      {"DJNZ falls through",
       {0x10, 0xFE},
       [](RegisterBlock& r) { r.setBc(0x0100); },
       [](const RegisterBlock& r, OnBoard&) { EXPECT_EQ(r.pc(), 0x9002); }},
      {"LD A,(IX+1)",
       {0xDD, 0x7E, 0x01},
       [](RegisterBlock& r) { r.setIx(0x9500); },
       [](const RegisterBlock& r, OnBoard&) {
         EXPECT_EQ(r.a(), 0x5B);
         EXPECT_EQ(r.pc(), 0x9003);
       }},
      {"SET 0,(IX+5)",
       {0xDD, 0xCB, 0x05, 0xC6},
       [](RegisterBlock& r) { r.setIx(0x9500); },
       [](const RegisterBlock& r, OnBoard& t) {
         EXPECT_EQ(r.pc(), 0x9004);
         EXPECT_EQ(t.read(0x9505, 1), Bytes{0x01});
       }},
      {"EX AF,AF'",
       {0x08},
       [](RegisterBlock& r) {
         r.setAf(0x1234);
         r.setAfAlt(0xABCD);
       },
       [](const RegisterBlock& r, OnBoard&) {
         EXPECT_EQ(r.af(), 0xABCD);
         EXPECT_EQ(r.afAlt(), 0x1234);
         EXPECT_EQ(r.pc(), 0x9001);
       }},
      {"HALT steps to itself",
       {0x76},
       nullptr,
       [](const RegisterBlock& r, OnBoard&) { EXPECT_EQ(r.pc(), 0x9000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(0x9000, c.code);
    load(0x9500, {0x00, 0x5B, 0, 0, 0, 0x00});
    load(0x9F00, {0x56, 0x94});
    RegisterBlock regs = startAt(0x9000);
    if (c.setup) c.setup(regs);
    run.stepExchange(regs);
    expectNoFailure();
    c.check(regs, *this);
  }
  // A HALT stays steppable: the next step is the HALT again, then the instruction after a jump.
  load(0x9000, {0x76});
  RegisterBlock regs = startAt(0x9000);
  run.stepExchange(regs);
  load(0x9000, {0x00});
  run.stepExchange(regs);
  EXPECT_EQ(regs.pc(), 0x9001);
}

TEST_F(OnBoard, GoStopsAtABreakpointAndRestoresEveryByte) {
  // 9000: LD A,1 / INC A / NOP / NOP / JR 9002
  const Bytes code = {0x3E, 0x01, 0x3C, 0x00, 0x00, 0x18, 0xFB};
  load(0x9000, code);
  RegisterBlock regs = startAt(0x9000);
  const std::uint16_t bps[] = {0x9004, 0x9003, 0x9004};  // 9004 listed twice
  EXPECT_EQ(run.goExchange(regs, bps).outcome, GoOutcome::kBreakpoint);
  expectNoFailure();
  EXPECT_EQ(regs.pc(), 0x9003);
  EXPECT_EQ(regs.a(), 0x02);
  EXPECT_EQ(regs.sp(), 0x9FF0);
  EXPECT_EQ(read(0x9000, code.size()), code);
  EXPECT_EQ(board.state(), Board::State::kIdle);

  // Starting on a breakpoint steps off it first; the next stop is the same address, one loop on.
  const std::uint16_t one[] = {0x9003};
  EXPECT_EQ(run.goExchange(regs, one).outcome, GoOutcome::kBreakpoint);
  EXPECT_EQ(regs.pc(), 0x9003);
  EXPECT_EQ(regs.a(), 0x03);
  EXPECT_EQ(read(0x9000, code.size()), code);
}

TEST_F(OnBoard, GoWithoutBreakpointsEndsByEsc) {
  struct Case {
    const char* name;
    Bytes code;
    std::uint16_t stopPc;
  };
  const Case cases[] = {{"endless loop", {0x18, 0xFE}, 0x9000}, {"HALT", {0x00, 0x76}, 0x9001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(0x9000, c.code);
    RegisterBlock regs = startAt(0x9000);
    ui.escPolls = 0;
    ui.escAfter = 3;
    EXPECT_EQ(run.goExchange(regs, {}).outcome, GoOutcome::kStopped);
    EXPECT_EQ(regs.pc(), c.stopPc);
    EXPECT_EQ(regs.sp(), 0x9FF0);
    EXPECT_TRUE(ui.errorBoxesEnabled());
    expectNoFailure();
    EXPECT_EQ(board.state(), Board::State::kIdle);
    EXPECT_EQ(read(0x9000, c.code.size()), c.code);
  }
}

TEST_F(OnBoard, RealTimeCaptureAndMemoryWhileRunning) {
  // 9000: LD HL,A000 / INC (HL) / JR 9003
  load(0x9000, {0x21, 0x00, 0xA0, 0x34, 0x18, 0xFD});
  EXPECT_TRUE(run.realTimeCheck());
  run.realTimeStart(0x9000);
  EXPECT_EQ(read(0x8120, 2), (Bytes{0x00, 0x90}));

  // The counter moves while the program runs, seen through the memory-access link.
  const std::uint8_t first = mem.readMemoryByte(0xA000);
  bool moved = false;
  for (int i = 0; i < 1000 && !moved; ++i) moved = mem.readMemoryByte(0xA000) != first;
  EXPECT_TRUE(moved);
  EXPECT_EQ(board.state(), Board::State::kRealTime);

  RegisterBlock regs;
  run.capture(regs);
  EXPECT_EQ(regs.hl(), 0xA000);
  EXPECT_GE(regs.pc(), 0x9003);
  EXPECT_LE(regs.pc(), 0x9005);
  EXPECT_EQ(regs.sp(), 0x9FF0);  // the reset's stack, as the host shows it
  EXPECT_EQ(board.state(), Board::State::kRealTime);

  run.realTimeEnd();
  EXPECT_EQ(board.state(), Board::State::kIdle);
  const std::uint8_t settled = mem.readMemoryByte(0xA000);
  EXPECT_EQ(mem.readMemoryByte(0xA000), settled);
  expectNoFailure();
}

TEST_F(OnBoard, PortsThroughTheMailbox) {
  // Every port but the serial channel is a latch, FFh at power-on.
  std::uint8_t three[3];
  EXPECT_TRUE(mem.readPorts(0x20, three));
  EXPECT_EQ(Bytes(three, three + 3), (Bytes{0xFF, 0xFF, 0xFF}));
  const std::uint8_t values[] = {0x10, 0x20, 0x30};
  EXPECT_TRUE(mem.writePorts(0x20, values));
  EXPECT_TRUE(mem.readPorts(0x20, three));
  EXPECT_EQ(Bytes(three, three + 3), (Bytes{0x10, 0x20, 0x30}));
  mem.writePort(0x41, 0x5A);
  EXPECT_EQ(mem.readPort(0x41), 0x5A);
  {
    std::lock_guard lk(log.mu);
    EXPECT_EQ(log.writes, (std::vector<std::pair<std::uint8_t, std::uint8_t>>{
                              {0x20, 0x10}, {0x21, 0x20}, {0x22, 0x30}, {0x41, 0x5A}}));
  }
  EXPECT_EQ(mem.readMemoryByte(0x7F90), 0x00);

  // Reading port 04h takes the board's received byte away; a caller that skips 04h..07h
  // leaves it for the program.
  const std::uint8_t rx[] = {0x77};
  board.serialInput(rx);
  std::uint8_t low[4], high[4];
  mem.readPorts(0x00, low);
  mem.readPorts(0x08, high);
  EXPECT_EQ(mem.readPort(0x04), 0x77);
  EXPECT_EQ(mem.readPort(0x04), 0x00);
  expectNoFailure();
}

TEST_F(OnBoard, ControlLinesServeTheMailboxOnARisingEdge) {
  mem.writeMemoryByte(0x7F91, 0x30);
  mem.writeMemoryByte(0x7F92, 1);
  mem.writeMemoryByte(0x7D00, 0x99);
  mem.writeMemoryByte(0x7F90, 0xFD);
  mem.setControlBit(0, true);
  mem.controlLines();  // 0 -> 1: served
  EXPECT_EQ(mem.readMemoryByte(0x7F90), 0x00);
  mem.writeMemoryByte(0x7F90, 0xFD);
  mem.controlLines();  // stays 1: not served
  EXPECT_EQ(mem.readMemoryByte(0x7F90), 0xFD);
  EXPECT_EQ(mem.controlBits(), 0x09);
  std::lock_guard lk(log.mu);
  EXPECT_EQ(log.writes.size(), 1u);
}

TEST_F(OnBoard, MalformedBytesAreIgnored) {
  for (std::uint8_t b : Bytes{0x99, 0xFF, 0x02, 0x01, 0x07})
    board.runControl().send(b);  // 01 07: bad
  for (std::uint8_t b : Bytes{0x99, 0x00, 0xFF}) board.memoryAccess().send(b);
  EXPECT_TRUE(run.resetHandshake());
  EXPECT_EQ(mem.readMemoryByte(0x0000), monitor::kIdByte);
}

TEST_F(OnBoard, AFrameCutShortIsAbandonedAfterAPause) {
  // Block writes announcing 300 bytes, of which only 10 come, on both channels.
  auto cutShort = [](SerialPort& ch, const Bytes& header) {
    for (std::uint8_t b : header) ch.send(b);
    for (std::uint8_t i = 0; i < 10; ++i) ch.send(i);
  };
  cutShort(board.runControl(), {0x01, 0x00, 0x00, 0x90, 0x2C, 0x01});
  cutShort(board.memoryAccess(), {0x0B, 0x00, 0x90, 0x2C, 0x01});

  // The reset loop gets through within a few attempts (each waits for its reply first).
  bool reset = false;
  for (int attempt = 0; attempt < 3 && !reset; ++attempt) reset = run.resetHandshake();
  EXPECT_TRUE(reset);
  ui.enabled = true;
  ui.boxes.clear();
  EXPECT_EQ(mem.readMemoryByte(0x0000), monitor::kIdByte);
  // The reset request itself clears the memory-access frame.
  EXPECT_EQ(log.takeAbandoned(), std::vector<int>{BoardMachine::kRunControl});

  // Without a reset, a pause alone ends the broken frame: the next frame is served.
  cutShort(board.memoryAccess(), {0x0B, 0x00, 0x90, 0x2C, 0x01});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  mem.writeMemoryByte(0x9200, 0x5A);
  EXPECT_EQ(mem.readMemoryByte(0x9200), 0x5A);
  EXPECT_EQ(log.takeAbandoned(), std::vector<int>{BoardMachine::kMemoryAccess});
  expectNoFailure();
}

// A board channel's descriptor polls readable exactly while a reply waits, whichever way the
// reply is taken.
TEST_F(OnBoard, ChannelDescriptorIsReadableWhileRepliesWait) {
  SerialPort& line = board.memoryAccess();
  const int fd = line.readableFd();
  ASSERT_GE(fd, 0);
  const auto readable = [fd](int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
  };
  load(0x9000, {0x12, 0x34});
  EXPECT_FALSE(readable(0));
  for (const bool bySome : {false, true}) {
    SCOPED_TRACE(bySome ? "receiveSome" : "receive");
    for (const std::uint8_t lo : {std::uint8_t{0x00}, std::uint8_t{0x01}}) {
      line.send(monitor::kReadByte);
      line.send(lo);
      line.send(0x90);
    }
    ASSERT_TRUE(readable(2000));
    std::uint8_t got[2] = {};
    if (bySome) {
      std::size_t n = 0;
      while (n < 2 && line.waitByte(2000)) n += line.receiveSome(std::span(got).subspan(n));
      ASSERT_EQ(n, 2u);
    } else {
      got[0] = line.receive();
      ASSERT_TRUE(line.waitByte(2000));
      EXPECT_TRUE(readable(0));  // one reply is still there
      got[1] = line.receive();
    }
    EXPECT_EQ(got[0], 0x12);
    EXPECT_EQ(got[1], 0x34);
    EXPECT_FALSE(readable(0));
    EXPECT_FALSE(line.byteWaiting());
  }
}

// The links' user whose keys arrive on a pipe, read as a terminal reads them: everything there
// at once, then one key a call.
struct PipeKeysUi : test::FakeUi {
  int fds[2] = {-1, -1};
  std::deque<std::uint8_t> typed;
  PipeKeysUi() { EXPECT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0); }
  ~PipeKeysUi() override {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  void type(std::string_view keys) {
    EXPECT_EQ(::write(fds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  int keyFd() const override { return fds[0]; }
  bool escPressed() override {
    ++escPolls;
    std::uint8_t buf[16];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
      typed.insert(typed.end(), buf, buf + n);
    if (typed.empty()) return false;
    const std::uint8_t k = typed.front();
    typed.pop_front();
    return k == 0x1B;
  }
};

// With the line and the keyboard both waited on, the host wakes for the stop and for the keys,
// not every 20 ms: a paced run of about 0.85 s asks for Esc a handful of times, where polling
// would ask some 40 times; and a key still stops the run, also behind another key read with it.
TEST(GoWait, WakesForTheStopReplyAndForEscOnly) {
  Board board{BoardOptions{}};  // 4 MHz
  VirtualClock clock;
  SerialPorts ports{board.runControl(), board.memoryAccess()};
  PipeKeysUi ui;
  RunControlLink run{ports, ui, clock};
  MemoryAccessLink mem{ports, ui, clock};
  run.setUp();
  ASSERT_TRUE(run.resetHandshake());
  // 9000: LD D,2 / LD BC,FFFF / DEC BC / LD A,B / OR C / JR NZ,9005 / DEC D / JR NZ,9002 / NOP:
  // 3.4 M T-states to 900D.
  const Bytes code = {0x16, 0x02, 0x01, 0xFF, 0xFF, 0x0B, 0x78,
                      0xB1, 0x20, 0xFB, 0x15, 0x20, 0xF5, 0x00};
  mem.writeMemoryBlock(0x9000, code);
  RegisterBlock regs;
  regs.setPc(0x9000);
  regs.setSp(0x9FF0);
  const std::uint16_t bp[] = {0x900D};
  ASSERT_EQ(run.goExchange(regs, bp).outcome, GoOutcome::kBreakpoint);
  EXPECT_EQ(regs.pc(), 0x900D);
  EXPECT_LE(ui.escPolls, 12);

  // Real time the same way: its wait for a stop by itself wakes for the stop, not every 20 ms.
  ui.escPolls = 0;
  const Bytes trap = {0xCF};  // RST 08h at 900Dh ends the run as a breakpoint does
  mem.writeMemoryBlock(0x900D, trap);
  run.realTimeStart(0x9000);
  bool stopped = false;
  while (!stopped && !ui.escPressed()) stopped = run.stoppedByItself(20);
  EXPECT_TRUE(stopped);
  EXPECT_LE(ui.escPolls, 12);

  for (const std::string_view keys : {std::string_view("\x1b"), std::string_view("x\x1b")}) {
    SCOPED_TRACE(keys.size());
    const Bytes loop = {0x18, 0xFE};
    mem.writeMemoryBlock(0x9000, loop);
    regs.setPc(0x9000);
    ui.type(keys);
    EXPECT_EQ(run.goExchange(regs, {}).outcome, GoOutcome::kStopped);
    EXPECT_EQ(regs.pc(), 0x9000);
    EXPECT_TRUE(ui.typed.empty());
  }
  EXPECT_FALSE(run.failed());
  EXPECT_TRUE(ui.boxes.empty());
}

}  // namespace
}  // namespace kavri
