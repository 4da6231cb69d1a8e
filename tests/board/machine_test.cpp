// The board machine driven without a thread: bytes at chosen times, the CPU by T-states.
#include "board/machine.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/board/machine_fixture.h"

namespace kavri {
namespace {

using Machine = testing::MachineFixture;
using Bytes = Machine::Bytes;
[[maybe_unused]] constexpr int kRun = Machine::kRun, kMem = Machine::kMem;

TEST_F(Machine, RunsByTStates) {
  // 9000: LD HL,A000 (10 T) / loop: INC (HL) (11 T) / JR loop (12 T)
  load(0x9000, {0x21, 0x00, 0xA0, 0x34, 0x18, 0xFD});
  load(0x8120, {0x00, 0x90});
  send(kRun, {0x04});  // real time from the address at 8120h
  EXPECT_EQ(m.state(), BoardMachine::State::kRealTime);
  EXPECT_EQ(m.run(0), 0u);
  EXPECT_EQ(m.run(10), 10u);
  EXPECT_EQ(m.memory()[0xA000], 0);
  EXPECT_EQ(m.run(5 * 23), 115u);
  EXPECT_EQ(m.memory()[0xA000], 5);
  EXPECT_EQ(m.run(1), 11u);  // whole instructions: the INC
  EXPECT_EQ(m.memory()[0xA000], 6);
  EXPECT_EQ(m.tStates(), 136u);
  EXPECT_EQ(m.instructions(), 12u);

  send(kRun, {0x05});  // capture
  EXPECT_EQ(block().pc(), 0x9004);
  EXPECT_EQ(block().hl(), 0xA000);
  send(kRun, {0x03});  // stop
  EXPECT_EQ(replies[kRun], Bytes{0x06});
  EXPECT_EQ(m.state(), BoardMachine::State::kIdle);
  EXPECT_EQ(m.run(1000), 0u);
}

// A run ends on instruction boundaries: a slice whose T-states run out just after an index
// prefix finishes the instruction, so a stop there keeps it whole (LD IX,nn, not LD HL,nn with
// the PC inside the instruction). Between two prefixes of a chain it may end: the second
// overrides the first, so nothing is lost.
TEST_F(Machine, ARunNeverEndsInsideAnInstruction) {
  // 9000: LD IX,1234h (DD 21 34 12: 4 T for the prefix, 10 for the rest) / DD DD NOP / JR 9000
  load(0x9000, {0xDD, 0x21, 0x34, 0x12, 0xDD, 0xDD, 0x00, 0x18, 0xF7});
  load(0x8120, {0x00, 0x90});
  send(kRun, {0x04});
  EXPECT_EQ(m.run(4), 14u) << "the prefix's 4 T-states, then the rest of LD IX,1234h";
  send(kRun, {0x03});  // stop
  EXPECT_EQ(block().pc(), 0x9004);
  EXPECT_EQ(block().ix(), 0x1234);
  EXPECT_EQ(block().hl(), 0x0000);

  load(0x8120, {0x04, 0x90});
  send(kRun, {0x04});  // from 9004: DD DD NOP
  EXPECT_EQ(m.run(4), 4u) << "ends between the two prefixes";
  EXPECT_EQ(m.run(1), 8u) << "then the overriding prefix with its NOP";
}

TEST_F(Machine, ABreakpointEndsTheRun) {
  load(0x9000, {0x3E, 0x01, 0xCF});  // LD A,1 (7 T) / RST 08h (11 T)
  RegisterBlock r;
  r.setPc(0x9000);
  r.setSp(0x9FEE);
  setBlock(r);
  send(kRun, {0x06});
  EXPECT_EQ(m.run(100000), 18u);
  EXPECT_EQ(replies[kRun], Bytes{0x06});
  EXPECT_EQ(m.state(), BoardMachine::State::kIdle);
  EXPECT_EQ(block().pc(), 0x9003);
  EXPECT_EQ(block().a(), 0x01);
}

TEST_F(Machine, AStepRunsABoundedChainOfPrefixes) {
  // Redundant prefixes in a short chain: still one instruction. DD FD 21 34 12 = LD IY,1234h.
  load(0x9000, {0xDD, 0xFD, 0x21, 0x34, 0x12});
  RegisterBlock r;
  r.setPc(0x9000);
  r.setSp(0x9FEE);
  setBlock(r);
  send(kRun, {0x03});
  EXPECT_EQ(block().pc(), 0x9005);
  EXPECT_EQ(block().iy(), 0x1234);

  // Memory and registers all DD: the chain never ends, the step does, on the next prefix.
  for (std::size_t a = 0; a < 0x10000; ++a) m.memory()[a] = 0xDD;
  replies[kRun].clear();
  const std::uint64_t t0 = m.tStates();
  send(kRun, {0x03});
  EXPECT_EQ(replies[kRun], Bytes{0x06});
  EXPECT_EQ(block().pc(), 0xDDDD + BoardMachine::kMaxPrefixesPerStep);
  EXPECT_EQ(m.tStates() - t0, 4u * BoardMachine::kMaxPrefixesPerStep);
  send(kRun, {0x03});
  EXPECT_EQ(block().pc(), 0xDDDD + 2 * BoardMachine::kMaxPrefixesPerStep);
}

TEST_F(Machine, AFrameIsAbandonedAfterAPauseBetweenItsBytes) {
  struct Case {
    int channel;
    Bytes cutShort;  // announces 300 bytes, sends 2
    Bytes read;      // a read of 9000h
    std::uint64_t pause;
    bool abandoned;
  };
  const std::uint64_t p = BoardMachine::kFramePauseMs;
  const Case cases[] = {
      {kMem, {0x0B, 0x00, 0x90, 0x2C, 0x01, 0x11, 0x22}, {0x08, 0x00, 0x90}, p, false},
      {kMem, {0x0B, 0x00, 0x90, 0x2C, 0x01, 0x11, 0x22}, {0x08, 0x00, 0x90}, p + 1, true},
      {kRun, {0x01, 0x00, 0x00, 0x90, 0x2C, 0x01, 0x11, 0x22}, {0x01, 0x01, 0x00, 0x90}, p, false},
      {kRun,
       {0x01, 0x00, 0x00, 0x90, 0x2C, 0x01, 0x11, 0x22},
       {0x01, 0x01, 0x00, 0x90},
       p + 1,
       true},
  };
  std::uint64_t now = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "channel " << c.channel << ", pause " << c.pause);
    replies = {};
    abandoned.clear();
    send(c.channel, c.cutShort, now);
    now += c.pause;
    send(c.channel, c.read, now);
    EXPECT_EQ(abandoned, c.abandoned ? std::vector<int>{c.channel} : std::vector<int>{});
    EXPECT_EQ(replies[c.channel], c.abandoned ? Bytes{0x11} : Bytes{});
    now += 1000;  // whatever is left of a frame is abandoned before the next case
    send(c.channel, {0x99}, now);
    now += 1000;
  }
  // A byte that arrives in time continues the frame however long the frame has taken in all.
  send(kMem, {0x0B, 0x00, 0x91, 0x03, 0x00}, now);
  for (std::uint8_t b : Bytes{0x01, 0x02, 0x03}) m.input(kMem, b, now += p);
  EXPECT_EQ(m.memory()[0x9102], 0x03);
}

}  // namespace
}  // namespace kavri
