// The links' fixed pauses: kept on a line that needs pacing, skipped on one that does not, with
// the same bytes in the same order either way.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "board/board.h"
#include "link/mem_link.h"
#include "link/run_link.h"
#include "link/serial_device.h"
#include "tests/link/fakes.h"
#include "tests/support/far_end.h"
#include "tests/support/opened.h"

namespace kavri {
namespace {

using Sent = test::RecordingLine::Sent;
using testing::isOpened;

// Both links on the built-in board behind recording lines that answer needsPacing() with
// `paced`, on virtual time: the clock moves only by the links' pauses.
struct Rig {
  explicit Rig(bool paced)
      : runLine(board.runControl(), 'R', log, paced),
        memLine(board.memoryAccess(), 'M', log, paced) {}
  Board board;
  std::vector<Sent> log;
  test::RecordingLine runLine, memLine;
  SerialPorts ports{runLine, memLine};
  VirtualClock clock;
  test::FakeUi ui;
  RunControlLink run{ports, ui, clock};
  MemoryAccessLink mem{ports, ui, clock};
};

// Every operation of both links that pauses or waits, in a session a user could have, with the
// milliseconds each one pauses on a paced line and on an unpaced one.
struct Operation {
  const char* name;
  std::function<void(Rig&)> op;
  std::uint32_t pacedMs, unpacedMs;
};

std::vector<Operation> session() {
  // 9000: LD B,3 / INC A / DJNZ 9002 / NOP / JR 9000
  static const std::uint8_t kCode[] = {0x06, 0x03, 0x3C, 0x10, 0xFD, 0x00, 0x18, 0xF8};
  static const std::uint8_t kOut[] = {0x5A, 0xA5};
  auto startAt = [](std::uint16_t pc) {
    RegisterBlock regs;
    regs.setPc(pc);
    regs.setSp(0x9FF0);
    return regs;
  };
  return {
      // The reset attempt keeps its pause on every line: it paces the reset loop.
      {"reset handshake", [](Rig& r) { EXPECT_TRUE(r.run.resetHandshake()); }, 50, 50},
      {"write memory block", [](Rig& r) { r.mem.writeMemoryBlock(0x9000, kCode); }, 2, 0},
      {"write memory byte", [](Rig& r) { r.mem.writeMemoryByte(0xA000, 0x77); }, 2, 0},
      {"read memory byte", [](Rig& r) { EXPECT_EQ(r.mem.readMemoryByte(0xA000), 0x77); }, 0, 0},
      {"control lines", [](Rig& r) { r.mem.controlLines(); }, 14, 0},
      // Three byte writes (6), one mailbox pass (14 + 5 + 14), 5 before the data is read.
      {"read ports",
       [](Rig& r) {
         std::uint8_t dest[3];
         EXPECT_TRUE(r.mem.readPorts(0x10, dest));
       },
       44, 0},
      // Two byte writes, the data block and the command (8), one mailbox pass (33).
      {"write ports", [](Rig& r) { EXPECT_TRUE(r.mem.writePorts(0x20, kOut)); }, 41, 0},
      {"write port", [](Rig& r) { r.mem.writePort(0x22, 0x33); }, 43, 0},
      {"read port", [](Rig& r) { EXPECT_EQ(r.mem.readPort(0x22), 0x33); }, 44, 0},
      {"step exchange",
       [=](Rig& r) {
         RegisterBlock regs = startAt(0x9000);
         r.run.stepExchange(regs);
         EXPECT_EQ(regs.pc(), 0x9002);
       },
       0, 0},
      {"go to a breakpoint",
       [=](Rig& r) {
         RegisterBlock regs = startAt(0x9000);
         const std::uint16_t at[] = {0x9005};
         EXPECT_EQ(r.run.goExchange(regs, at).outcome, GoOutcome::kBreakpoint);
         EXPECT_EQ(regs.pc(), 0x9005);
       },
       0, 0},
      {"real time check", [](Rig& r) { EXPECT_TRUE(r.run.realTimeCheck()); }, 100, 0},
      {"real time start", [](Rig& r) { r.run.realTimeStart(0x9000); }, 51, 0},
      {"capture",
       [](Rig& r) {
         RegisterBlock regs;
         r.run.capture(regs);
         EXPECT_GE(regs.pc(), 0x9000);
         EXPECT_LE(regs.pc(), 0x9007);
       },
       50, 0},
      {"real time end", [](Rig& r) { r.run.realTimeEnd(); }, 0, 0},
  };
}

// Runs the session; answers the pauses, one per operation.
std::vector<std::uint32_t> runSession(Rig& r) {
  std::vector<std::uint32_t> paused;
  for (const Operation& o : session()) {
    SCOPED_TRACE(o.name);
    const std::uint64_t t0 = r.clock.nowMs();
    o.op(r);
    EXPECT_FALSE(r.run.failed());
    EXPECT_FALSE(r.mem.failed());
    paused.push_back(static_cast<std::uint32_t>(r.clock.nowMs() - t0));
  }
  return paused;
}

TEST(Pacing, TheSameBytesWithAndWithoutPauses) {
  Rig paced(true), unpaced(false);
  runSession(paced);
  runSession(unpaced);
  ASSERT_FALSE(paced.log.empty());
  EXPECT_EQ(paced.log, unpaced.log);
}

TEST(Pacing, APacedLinePausesAndAnUnpacedOneOnlyInTheResetAttempt) {
  for (const bool isPaced : {true, false}) {
    SCOPED_TRACE(isPaced ? "paced" : "unpaced");
    Rig r(isPaced);
    const std::vector<std::uint32_t> paused = runSession(r);
    const std::vector<Operation> ops = session();
    ASSERT_EQ(paused.size(), ops.size());
    for (std::size_t i = 0; i < ops.size(); ++i) {
      EXPECT_EQ(paused[i], isPaced ? ops[i].pacedMs : ops[i].unpacedMs) << ops[i].name;
    }
  }
}

// Who needs pacing: a host serial device does, the built-in board's channels do not, and the
// memory-access link follows whatever is behind its port number.
TEST(Pacing, DevicesArePacedTheBoardIsNot) {
  Board board;
  EXPECT_FALSE(board.runControl().needsPacing());
  EXPECT_FALSE(board.memoryAccess().needsPacing());
  EXPECT_TRUE(UnconnectedPort().needsPacing());

  const testing::FarEnd far;
  ASSERT_FALSE(far.path.empty());
  const std::string& path = far.path;
  {
    auto device = openSerialDevice(path, true);
    ASSERT_TRUE(isOpened(device));
    EXPECT_TRUE((*device)->needsPacing());
  }

  SerialPorts ports(board.runControl(), board.memoryAccess());
  VirtualClock clock;
  test::FakeUi ui;
  MemoryAccessLink mem(ports, ui, clock);
  mem.writeMemoryByte(0xA000, 1);
  EXPECT_EQ(clock.nowMs(), 0u) << "the board: no byte delay";
  ASSERT_TRUE(isOpened(ports.attach(MemoryAccessLink::kPortNumber, path, true)));
  mem.writeMemoryByte(0xA000, 1);
  EXPECT_EQ(clock.nowMs(), MemoryAccessLink::kByteDelayMs) << "a device: the byte delay";
}

}  // namespace
}  // namespace kavri
