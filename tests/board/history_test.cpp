// The board's history: a step taken back leaves the board as it was before the step, to the
// last byte of memory, port latch and serial input, whether the steps were the monitor's single
// steps or a run's; and the history keeps to its memory.
#include "board/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/machine.h"
#include "board/timer.h"
#include "link/monitor.h"
#include "tests/board/machine_fixture.h"

namespace kavri {
namespace {

using Bytes = testing::MachineFixture::Bytes;

// What a step back must give back: all of memory (the register block and the stack in it),
// every latch, IM and the interrupt flip-flops.
struct BoardState {
  std::vector<std::uint8_t> memory;
  std::array<std::uint8_t, 256> latches{};
  std::uint8_t im = 0;
  bool iff1 = false, iff2 = false;
  bool operator==(const BoardState&) const = default;
};

struct History : testing::MachineFixture {
  BoardHistory history{100};
  History() { m.setJournal(&history); }

  BoardState state() {
    BoardState s;
    s.memory.assign(m.memory().begin(), m.memory().end());
    for (int p = 0; p < 256; ++p) s.latches[p] = m.latch(static_cast<std::uint8_t>(p));
    const CpuSnapshot c = m.snapshot();
    s.im = c.im;
    s.iff1 = c.iff1;
    s.iff2 = c.iff2;
    return s;
  }
  // A stop at `pc` as the monitor leaves one: the block, and the PC at the block's SP.
  void stopAt(RegisterBlock r) {
    setBlock(r);
    load(r.sp(), {lo(r.pc()), hi(r.pc())});
  }
  void step() {
    replies[kRun].clear();
    send(kRun, {monitor::kStep});
    ASSERT_EQ(replies[kRun], Bytes{monitor::kAck});
  }
  // The first difference between two states, for the failure message.
  static std::string firstDifference(const BoardState& want, const BoardState& got) {
    for (std::size_t a = 0; a < want.memory.size(); ++a) {
      if (want.memory[a] != got.memory[a]) {
        return "memory " + std::to_string(a) + ": " + std::to_string(want.memory[a]) + " wanted, " +
               std::to_string(got.memory[a]) + " found";
      }
    }
    for (std::size_t p = 0; p < want.latches.size(); ++p) {
      if (want.latches[p] != got.latches[p]) return "latch " + std::to_string(p);
    }
    return want == got ? "" : "IM or the interrupt flip-flops";
  }
};

struct Case {
  const char* name;
  Bytes code;  // at 9000h
  int steps;
  RegisterBlock start;  // PC and SP are set by the test
  Bytes serial{};       // waiting on the board's serial channel
};

RegisterBlock regs(std::uint16_t bc, std::uint16_t de, std::uint16_t hl) {
  RegisterBlock r;
  r.setBc(bc);
  r.setDe(de);
  r.setHl(hl);
  r.setAf(0x12D7);
  r.setIx(0xA010);
  r.setIy(0xA020);
  return r;
}

// Each case is stepped to its end and taken back step by step: every state on the way back is
// the one before that step.
TEST_F(History, StepBackUndoesEachInstructionExactly) {
  const Case cases[] = {
      {"LD (nn),A and LD (HL),n", {0x32, 0x00, 0xA0, 0x36, 0x77}, 2, regs(0, 0, 0xA005)},
      {"PUSH, POP, EX (SP),HL", {0xC5, 0xE3, 0xD1, 0xF5, 0xF1}, 5, regs(0x1234, 0, 0xBEEF)},
      {"CALL and RET", {0xCD, 0x06, 0x90, 0x00, 0x00, 0x00, 0xC9}, 2, regs(0, 0, 0)},
      {"LDIR of four bytes", {0xED, 0xB0}, 4, regs(4, 0xA100, 0x9000)},
      {"LDDR of three bytes", {0xED, 0xB8}, 3, regs(3, 0xA1FF, 0x9002)},
      {"OUT (n),A and OUT (C),r",
       {0x3E, 0x5A, 0xD3, 0x40, 0x0E, 0x41, 0xED, 0x51},
       4,
       regs(0, 0x0066, 0)},
      {"IN from the serial channel",
       {0xDB, 0x04, 0xDB, 0x04, 0x32, 0x00, 0xA0},
       3,
       regs(0, 0, 0),
       {0x41, 0x42}},
      {"INC (HL), RLD, SET b,(IX+d)",
       {0x34, 0xED, 0x6F, 0xDD, 0xCB, 0x02, 0xCE},
       3,
       regs(0, 0, 0x9001)},
      {"EI, IM 2, DI, EXX, EX AF,AF'", {0xFB, 0xED, 0x5E, 0xF3, 0xD9, 0x08}, 5, regs(1, 2, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.setJournal(nullptr);
    load(0x9000, Bytes(16, 0));
    load(0x9000, c.code);
    for (std::uint8_t b : c.serial) m.serialInput(b);
    RegisterBlock r = c.start;
    r.setPc(0x9000);
    r.setSp(0x9F00);
    stopAt(r);
    history.setCapacity(100);
    m.setJournal(&history);

    std::vector<BoardState> before;
    for (int i = 0; i < c.steps; ++i) {
      before.push_back(state());
      step();
    }
    const BoardState atEnd = state();
    ASSERT_EQ(history.size(), static_cast<std::size_t>(c.steps));
    for (int i = c.steps - 1; i >= 0; --i) {
      const auto undone = history.stepBack(m);
      ASSERT_TRUE(undone.has_value());
      EXPECT_EQ(undone->pc, before[static_cast<std::size_t>(i)].memory[kBlock] +
                                256 * before[static_cast<std::size_t>(i)].memory[kBlock + 1]);
      const BoardState now = state();
      ASSERT_TRUE(now == before[static_cast<std::size_t>(i)])
          << "after taking back step " << i + 1 << ": "
          << firstDifference(before[static_cast<std::size_t>(i)], now);
    }
    EXPECT_FALSE(history.stepBack(m).has_value()) << "nothing before the first step";
    // Stepped again, the program does what it did, the serial bytes read again included.
    for (int i = 0; i < c.steps; ++i) step();
    const BoardState again = state();
    EXPECT_TRUE(again == atEnd) << firstDifference(atEnd, again);
  }
}

// A run is taken back instruction by instruction: its last step first, its first step last,
// after which the board is as before the Go.
TEST_F(History, AfterARunTheHistoryHoldsItsLastSteps) {
  // 9000: LD BC,0010h / LD HL,9100h / LD DE,A000h / LDIR / PUSH DE / OUT (30h),A / RST 08h
  load(0x9000,
       {0x01, 0x10, 0x00, 0x21, 0x00, 0x91, 0x11, 0x00, 0xA0, 0xED, 0xB0, 0xD5, 0xD3, 0x30, 0xCF});
  for (int i = 0; i < 16; ++i) m.memory()[0x9100 + i] = static_cast<std::uint8_t>(0xF0 + i);
  RegisterBlock r;
  r.setPc(0x9000);
  r.setSp(0x9F00);
  r.setAf(0x7700);
  stopAt(r);
  const BoardState start = state();
  send(kRun, {monitor::kGoBreakpoints});
  m.run(100000);
  ASSERT_EQ(replies[kRun], Bytes{monitor::kAck});
  ASSERT_EQ(block().pc(), 0x900F) << "past the breakpoint's RST";
  EXPECT_EQ(m.latch(0x30), 0x77);
  // 3 loads, 16 rounds of LDIR, PUSH, OUT.
  ASSERT_EQ(history.size(), 21U);
  EXPECT_EQ(history.lastPc(), 0x900C);

  auto undone = history.stepBack(m);
  ASSERT_TRUE(undone);
  EXPECT_EQ(undone->pc, 0x900C);
  EXPECT_EQ(undone->tStates, 11);
  EXPECT_EQ(m.latch(0x30), 0xFF) << "the OUT is taken back";
  EXPECT_EQ(block().pc(), 0x900C);
  undone = history.stepBack(m);  // PUSH DE
  EXPECT_EQ(block().sp(), 0x9F00);
  for (int i = 0; i < 16; ++i) {
    undone = history.stepBack(m);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->pc, 0x9009);
    EXPECT_EQ(undone->tStates, i == 0 ? 16 : 21);
    EXPECT_EQ(block().bc(), i + 1);
    EXPECT_EQ(m.memory()[0xA000 + 15 - i], 0) << "the round's byte taken back";
  }
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(history.stepBack(m));
  EXPECT_FALSE(history.stepBack(m));
  const BoardState now = state();
  EXPECT_TRUE(now == start) << firstDifference(start, now);
}

// Taking back the taking of an interrupt leaves its request waiting as before: the next step
// takes it again, as the run did, the timer's and an NMI alike.
TEST_F(History, AnInterruptTakenBackIsTakenAgain) {
  Timer timer;
  load(0x9000, {0xED, 0x56, 0xFB, 0x00, 0x00, 0x00});  // IM 1 / EI / NOP / NOP / NOP
  load(0x0038, {0x00, 0xFB, 0xED, 0x4D});              // NOP / EI / RETI
  load(0x0066, {0xED, 0x45});                          // RETN
  RegisterBlock r;
  r.setPc(0x9000);
  r.setSp(0x9F00);
  stopAt(r);
  timer.configure(m, {.period = 20});  // due after the second NOP, not again for 20 T-states
  for (int i = 0; i < 5; ++i) step();  // IM 1, EI, NOP, NOP, the interrupt
  ASSERT_EQ(block().pc(), 0x0038);
  const BoardState taken = state();
  ASSERT_TRUE(history.stepBack(m));
  ASSERT_EQ(block().pc(), 0x9005);
  step();
  EXPECT_EQ(block().pc(), 0x0038) << "the timer's interrupt is taken again at once";
  EXPECT_TRUE(state() == taken) << firstDifference(taken, state());

  m.requestNmi();
  step();
  ASSERT_EQ(block().pc(), 0x0066);
  ASSERT_TRUE(history.stepBack(m));
  ASSERT_EQ(block().pc(), 0x0038);
  step();
  EXPECT_EQ(block().pc(), 0x0066) << "the NMI is taken again";
}

// Within a run the journal is told the CPU after every instruction without reading all of it:
// each kind of instruction that changes the registers it does not read (the alternate set, IX,
// IY, I, R's top bit, IM, the flip-flops) is taken back to the registers single steps left.
TEST_F(History, ARunTakesBackEveryRegisterAsSingleStepsLeftIt) {
  const Bytes code = {
      0xD9,                    // EXX
      0x08,                    // EX AF,AF'
      0x21, 0x11, 0x11,        // LD HL,1111h
      0xD9,                    // EXX
      0xDD, 0x21, 0x34, 0x12,  // LD IX,1234h
      0xFD, 0x21, 0x78, 0x56,  // LD IY,5678h
      0x3E, 0xC3,              // LD A,0C3h
      0xED, 0x47,              // LD I,A
      0xED, 0x4F,              // LD R,A
      0xED, 0x5E,              // IM 2
      0xFB,                    // EI
      0x23,                    // INC HL
      0xF3,                    // DI
      0x08,                    // EX AF,AF'
      0x00,                    // NOP
      0xCF,                    // RST 08h: the breakpoint
  };
  constexpr int kSteps = 15;
  load(0x9000, code);
  RegisterBlock r = regs(0x0102, 0x0304, 0x0506);
  r.setPc(0x9000);
  r.setSp(0x9F00);
  r.setAfAlt(0x0708);
  r.setBcAlt(0x090A);
  r.setDeAlt(0x0B0C);
  r.setHlAlt(0x0D0E);
  r.setR(0x85);

  // The CPU before each step, as single steps leave it in the register block.
  struct Cpu {
    RegisterBlock block;
    BoardState state;
  };
  std::vector<Cpu> before;
  stopAt(r);
  for (int i = 0; i < kSteps; ++i) {
    before.push_back({block(), state()});
    step();
  }
  ASSERT_EQ(block().pc(), 0x9000 + code.size() - 1) << "at the breakpoint";

  // The run starts from the same CPU, IM and flip-flops included.
  m.restore({.block = r,
             .im = before[0].state.im,
             .iff1 = before[0].state.iff1,
             .iff2 = before[0].state.iff2});
  history.setCapacity(100);
  replies[kRun].clear();
  send(kRun, {monitor::kGoBreakpoints});
  m.run(100000);
  ASSERT_EQ(replies[kRun], Bytes{monitor::kAck});
  ASSERT_EQ(history.size(), static_cast<std::size_t>(kSteps));
  for (int i = kSteps - 1; i >= 0; --i) {
    ASSERT_TRUE(history.stepBack(m));
    const Cpu& want = before[static_cast<std::size_t>(i)];
    const RegisterBlock got = block();
    for (std::size_t b = 0; b < RegisterBlock::kSize; ++b) {
      EXPECT_EQ(got.bytes[b], want.block.bytes[b])
          << "byte " << b << " of the register block before step " << i + 1;
    }
    const BoardState now = state();
    EXPECT_TRUE(now == want.state)
        << "before step " << i + 1 << ": " << firstDifference(want.state, now);
  }
}

// After an instruction without a prefix the journal reads again only what its first byte lets
// it change: for every such opcode, with the flags clear and set (conditions taken and not), a
// run taken back step by step gives every register as single steps left it. Each opcode's
// operand bytes, 40h 90h, send every jump, call and return to 9040h or 9042h; each way on ends
// at a breakpoint after a few more plain instructions.
TEST_F(History, EveryPlainOpcodeIsTakenBackAsSingleStepsLeftIt) {
  for (int op = 0; op < 256; ++op) {
    // The prefixes go whole elsewhere; HALT waits; RST 00h resets, RST 08h is the breakpoint.
    if (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD || op == 0x76 || op == 0xC7 ||
        op == 0xCF)
      continue;
    for (const std::uint16_t af : {std::uint16_t{0x5A00}, std::uint16_t{0xA5FF}}) {
      SCOPED_TRACE(std::to_string(op) + " with AF " + std::to_string(af));
      m.memory()[0x9040] = 0;  // a store through (nn) may have been there
      load(0x9000, {static_cast<std::uint8_t>(op), 0x40, 0x90, 0x00, 0xCF});
      load(0x9040, {0x00, 0xCF, 0x00, 0xCF});
      load(0xA100, {0x00, 0xCF});  // JP (HL)
      load(0xA802, {0x40, 0x90});  // what RET and POP take (the stop keeps the PC below)
      RegisterBlock r = regs(0xB123, 0xB456, 0xA100);
      r.setAf(af);
      r.setAfAlt(0x1122);
      r.setBcAlt(0x3344);
      r.setDeAlt(0x5566);
      r.setHlAlt(0x7788);
      r.setR(0x7E);  // its low bits wrap on the way
      r.setPc(0x9000);
      r.setSp(0xA800);
      stopAt(r);
      struct Cpu {
        RegisterBlock block;
        BoardState state;
      };
      std::vector<Cpu> before;
      while (m.memory()[block().pc()] != 0xCF) {
        ASSERT_LT(before.size(), 8u);
        before.push_back({block(), state()});
        step();
      }
      m.restore({.block = r,
                 .im = before[0].state.im,
                 .iff1 = before[0].state.iff1,
                 .iff2 = before[0].state.iff2});
      std::copy(before[0].state.memory.begin(), before[0].state.memory.end(), m.memory().begin());
      for (int p = 0; p < 256; ++p)
        m.restoreLatch(static_cast<std::uint8_t>(p), before[0].state.latches[p]);
      history.setCapacity(100);
      replies[kRun].clear();
      send(kRun, {monitor::kGoBreakpoints});
      m.run(100000);
      ASSERT_EQ(replies[kRun], Bytes{monitor::kAck});
      ASSERT_EQ(history.size(), before.size());
      for (std::size_t i = before.size(); i-- > 0;) {
        ASSERT_TRUE(history.stepBack(m));
        const RegisterBlock got = block();
        for (std::size_t b = 0; b < RegisterBlock::kSize; ++b) {
          ASSERT_EQ(got.bytes[b], before[i].block.bytes[b])
              << "byte " << b << " of the register block before step " << i + 1;
        }
        // Below the stack the single steps' stops left the PC wherever SP stood; a run leaves
        // nothing there.
        const auto belowStack = [sp = got.sp()](BoardState st) {
          for (std::uint16_t a = static_cast<std::uint16_t>(sp - 16); a != sp; ++a)
            st.memory[a] = 0;
          return st;
        };
        const BoardState now = belowStack(state()), want = belowStack(before[i].state);
        ASSERT_TRUE(now == want) << "before step " << i + 1 << ": " << firstDifference(want, now);
      }
    }
  }
}

// The history holds its capacity of steps in memory taken once, however long the program runs;
// its oldest steps go first, and what is held can still be taken back.
TEST_F(History, KeepsToItsMemoryBound) {
  EXPECT_LE(BoardHistory::memoryBound(BoardHistory::kDefaultCapacity), std::size_t{1} << 20)
      << "the default history fits in 1 MiB";
  BoardHistory small(50);
  m.setJournal(&small);
  const std::size_t bytes = small.memoryBytes();
  EXPECT_EQ(bytes, BoardHistory::memoryBound(50));
  // 9000: LD HL,A000h / LD BC,0100h / loop: PUSH BC / POP DE / LD (HL),E / INC HL / DEC BC /
  // LD A,B / OR C / JR NZ,loop / RST 08h
  load(0x9000, {0x21, 0x00, 0xA0, 0x01, 0x00, 0x01, 0xC5, 0xD1, 0x73, 0x23, 0x0B, 0x78, 0xB1, 0x20,
                0xF7, 0xCF});
  setStart(0x9000);
  send(kRun, {monitor::kGoBreakpoints});
  m.run(1000000);
  ASSERT_EQ(block().pc(), 0x9010);
  EXPECT_EQ(small.size(), 50U);
  EXPECT_EQ(small.memoryBytes(), bytes);
  // Single steps change the register block as well: still within the same memory.
  std::vector<BoardState> before;
  for (int i = 0; i < 200; ++i) {
    if (i >= 180) before.push_back(state());
    step();
  }
  EXPECT_EQ(small.memoryBytes(), bytes);
  const std::size_t held = small.size();
  EXPECT_GE(held, 20U);
  EXPECT_LE(held, 50U);
  // What is held goes back exactly.
  for (std::size_t i = before.size(); i-- > 0;) {
    ASSERT_TRUE(small.stepBack(m));
    const BoardState now = state();
    ASSERT_TRUE(now == before[i]) << firstDifference(before[i], now);
  }
  std::size_t back = before.size();
  while (small.stepBack(m)) ++back;
  EXPECT_EQ(back, held);
}

// A reset of the monitor ends what can be taken back, and the history says so.
TEST_F(History, AResetClearsTheHistory) {
  load(0x9000, {0x00, 0x00});
  setStart(0x9000);
  step();
  ASSERT_EQ(history.size(), 1U);
  send(kRun, {monitor::kResetPrefix, monitor::kStep});
  EXPECT_EQ(history.size(), 0U);
  EXPECT_TRUE(history.cleared());
  EXPECT_FALSE(history.stepBack(m));
}

// A step that reached a device's port is taken back as far as the board's own state goes, and
// says which port's device kept what it did.
TEST_F(History, ADevicesPortIsNamed) {
  struct Sink : BoardDevice {
    std::vector<std::uint8_t> got;
    void portOut(std::uint8_t, std::uint8_t v) override { got.push_back(v); }
  } sink;
  m.attach(sink);
  m.claimPorts(sink, 0x80);
  load(0x9000, {0x3E, 0x41, 0xD3, 0x80});  // LD A,41h / OUT (80h),A
  setStart(0x9000);
  step();
  step();
  ASSERT_EQ(sink.got, Bytes{0x41});
  auto undone = history.stepBack(m);
  ASSERT_TRUE(undone);
  EXPECT_EQ(undone->devicePort, 0x80);
  undone = history.stepBack(m);
  ASSERT_TRUE(undone);
  EXPECT_FALSE(undone->devicePort);
}

// On the board's thread: call() reaches the machine between slices, and the history attached
// before the thread started records the host's steps.
TEST(BoardCall, ReachesTheMachineOnItsThread) {
  BoardHistory history(10);
  BoardOptions options;
  options.clockMhz = 0;
  Board board(options, [&](BoardMachine& m) { m.setJournal(&history); });
  std::uint8_t seen = 0;
  board.call([&](BoardMachine& m) {
    m.memory()[0x9000] = 0x3C;  // INC A
    seen = m.memory()[0x9000];
  });
  EXPECT_EQ(seen, 0x3C);
  std::size_t held = 99;
  board.call([&](BoardMachine&) { held = history.size(); });
  EXPECT_EQ(held, 0U);
}

}  // namespace
}  // namespace kavri
