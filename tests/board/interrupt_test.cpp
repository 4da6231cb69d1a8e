// The built-in board's timer and console: interrupts in the three modes as the CPU library takes
// them, EI's delay, captures around an interrupt's acceptance, HALT woken by the timer in a run and
// in steps, NMI inside a maskable routine, and the console's ports in both directions. ZEXDOC runs
// on the same CPU loop with them attached.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/console.h"
#include "board/history.h"
#include "board/machine.h"
#include "board/timer.h"
#include "link/monitor.h"
#include "tests/board/machine_fixture.h"

namespace kavri {
namespace {

struct Interrupts : testing::MachineFixture {
  Timer timer;
  ConsoleDevice console;

  void go(std::uint16_t pc) {
    setStart(pc);
    send(kRun, {monitor::kGoBreakpoints});
  }
  // One Step through the monitor from the register block's PC; answers the new PC.
  std::uint16_t step() {
    send(kRun, {monitor::kStep});
    return block().pc();
  }
  std::string consoleOutput() {
    std::string s;
    std::uint8_t buf[64];
    while (const std::size_t n = console.line().receiveSome(buf)) s.append(buf, buf + n);
    return s;
  }
};

// IM 2: I = 90h, the timer's byte FEh on the bus, the vector at 90FEh points at 9100h, where
// the routine counts in 9200h. The main program only loops.
const testing::MachineFixture::Bytes kIm2Main = {
    0x3E, 0x90,  // 9000 LD A,90h
    0xED, 0x47,  // 9002 LD I,A
    0xED, 0x5E,  // 9004 IM 2
    0xFB,        // 9006 EI
    0x18, 0xFE,  // 9007 JR 9007h
};
const testing::MachineFixture::Bytes kCountingRoutine = {
    0xF5,              // 9100 PUSH AF
    0x3A, 0x00, 0x92,  // 9101 LD A,(9200h)
    0x3C,              // 9104 INC A
    0x32, 0x00, 0x92,  // 9105 LD (9200h),A
    0xF1,              // 9108 POP AF
    0xFB,              // 9109 EI
    0xED, 0x4D,        // 910A RETI
};

TEST_F(Interrupts, AnIm2TimerRoutineCountsEveryPeriod) {
  timer.configure(m, {.period = 1000, .dataBus = 0xFE});
  load(0x9000, kIm2Main);
  load(0x90FE, {0x00, 0x91});
  load(0x9100, kCountingRoutine);
  go(0x9000);
  m.run(10'500);
  EXPECT_EQ(timer.ticks(), 10u);
  EXPECT_EQ(m.memory()[0x9200], 10) << "each tick taken once, in the routine at the vector";
  EXPECT_EQ(m.interrupts(), 10u);
  EXPECT_EQ(m.lastInterrupt().kind, BoardMachine::Interrupt::Kind::kIm2);
  EXPECT_EQ(m.lastInterrupt().handler, 0x9100);

  // Off again: the program runs on and nothing more is counted.
  timer.configure(m, {.period = 0});
  m.run(10'000);
  EXPECT_EQ(m.memory()[0x9200], 10);
}

// The timer's request waits out the instruction after EI in steps as it does in a run: a step
// starts from where the last one left the CPU.
TEST_F(Interrupts, StepsKeepEisDelayAndTakeTheInterruptAsAStepOfItsOwn) {
  load(0x9000, {0xED, 0x56, 0xFB, 0x00, 0x00});  // IM 1 / EI / NOP / NOP
  load(0x0038, {0xFB, 0xED, 0x4D});              // EI / RETI
  setStart(0x9000);
  timer.configure(m, {.period = 4, .dataBus = 0xFF});  // due after the first instruction
  EXPECT_EQ(step(), 0x9002);
  EXPECT_EQ(step(), 0x9003) << "EI";
  EXPECT_EQ(step(), 0x9004) << "the NOP after EI runs before the interrupt";
  const std::uint64_t before = m.interrupts();
  EXPECT_EQ(step(), 0x0038) << "the step that takes the interrupt ends at the handler";
  EXPECT_EQ(m.interrupts(), before + 1);
  EXPECT_EQ(memWord(static_cast<std::uint16_t>(block().sp() + 2)), 0x9004);
}

// IM 2 from 8000h with EI in the main loop, the routine above at the vector.
const testing::MachineFixture::Bytes kLoopWithEi = {
    0x3E, 0x90,  // 8000 LD A,90h
    0xED, 0x47,  // 8002 LD I,A
    0xED, 0x5E,  // 8004 IM 2
    0x00,        // 8006 NOP
    0xFB,        // 8007 EI
    0x18, 0xFD,  // 8008 JR 8007h
};

// The register block's SP (the program's less 2) wherever a run can stop in that program, from
// the reset's 9FEEh: the interrupt's push, then the routine's PUSH AF.
int blockSpAt(std::uint16_t pc) {
  if (pc >= 0x8000 && pc <= 0x8008) return 0x9FEE;
  if (pc == 0x9100 || pc == 0x9109 || pc == 0x910A) return 0x9FEC;
  if (pc > 0x9100 && pc < 0x9109) return 0x9FEA;
  return -1;
}

struct Captures : Interrupts {
  BoardHistory history{1000};
  void realTime() {
    load(monitor::kDefaultRealTimeStart, {0x00, 0x80});
    send(kRun, {monitor::kRealTime});
  }
  void setUp(bool journal) {
    m.setJournal(journal ? &history : nullptr);
    timer.configure(m, {.period = 1000, .dataBus = 0xFE});
    load(0x8000, kLoopWithEi);
    load(0x90FE, {0x00, 0x91});
    load(0x9100, kCountingRoutine);
    setStart(0x8000);
  }
};

// A capture between any two passes, whatever their length, with and without the history: at
// every point around the interrupt's acceptance (the pass that ends on the tick, the pass that
// takes it first) the block's SP is the one the program has at the captured PC.
TEST_F(Captures, AtEveryPointAroundTheInterruptTheSpMatchesThePc) {
  for (const bool journal : {false, true}) {
    int atEntry = 0;
    for (std::uint64_t slice = 1; slice <= 40; ++slice) {
      SCOPED_TRACE(::testing::Message() << "journal " << journal << ", passes of " << slice);
      send(kRun, {monitor::kResetPrefix, monitor::kStep});
      setUp(journal);
      realTime();
      for (int i = 0; i < 400; ++i) {
        m.run(slice);
        send(kRun, {monitor::kCapture});
        const RegisterBlock b = block();
        ASSERT_EQ(b.sp(), blockSpAt(b.pc()))
            << std::hex << "PC " << b.pc() << " T " << std::dec << m.tStates();
        if (b.pc() == 0x9100) ++atEntry;
      }
      send(kRun, {monitor::kAttention});
    }
    EXPECT_GT(atEntry, 0) << "some captures came right after an acceptance";
  }
}

// The SP a main-loop capture shows two below the reset's is the program's own when the run
// before it was stopped right after an interrupt's acceptance: a run starts at its address with
// the rest of the registers as that stop left them, the routine's return address on the stack.
TEST_F(Captures, ARunAfterAStopAtTheRoutinesEntryKeepsItsSp) {
  send(kRun, {monitor::kResetPrefix, monitor::kStep});
  setUp(false);
  realTime();
  for (int i = 0; i < 2000 && m.memory()[0x9200] == 0; ++i) m.run(1);
  while (block().pc() != 0x9100) {
    m.run(1);
    send(kRun, {monitor::kCapture});
    ASSERT_LT(m.tStates(), 10'000u);
  }
  send(kRun, {monitor::kAttention});
  EXPECT_EQ(block().sp(), 0x9FEC) << "stopped inside the routine";
  realTime();
  m.run(100);
  send(kRun, {monitor::kCapture});
  EXPECT_TRUE(block().pc() == 0x8007 || block().pc() == 0x8008) << std::hex << block().pc();
  EXPECT_EQ(block().sp(), 0x9FEC) << "the program's SP is 9FEEh now, and the capture says so";
}

// HALT waits for the timer: in a run the halt's NOP cycles pass until the interrupt, whose
// return is the instruction after HALT; a step on HALT stays there until one is taken.
TEST_F(Interrupts, TheTimerWakesAHaltInARunAndInSteps) {
  const Bytes program = {0xED, 0x56, 0xFB, 0x76,
                         0x3E, 0x01, 0xCF};  // IM 1 / EI / HALT / LD A,1 / RST 08h
  load(0x0038, {0xFB, 0xED, 0x4D});          // EI / RETI
  load(0x9000, program);
  timer.configure(m, {.period = 2000});
  go(0x9000);
  const std::uint64_t t0 = m.tStates();
  for (int i = 0; i < 10 && m.state() != BoardMachine::State::kIdle; ++i) m.run(1000);
  EXPECT_EQ(m.state(), BoardMachine::State::kIdle) << "stopped at the breakpoint after the HALT";
  EXPECT_EQ(block().pc(), 0x9007);
  EXPECT_EQ(block().af() >> 8, 0x01);
  EXPECT_GE(m.tStates() - t0, 2000u) << "the wait in HALT counts as the chip spends it";

  setStart(0x9000);
  timer.configure(m, {.period = 40});
  EXPECT_EQ(step(), 0x9002);
  EXPECT_EQ(step(), 0x9003);
  int halts = 0;
  std::uint16_t pc = 0;
  while ((pc = step()) == 0x9003 && halts < 100) ++halts;
  EXPECT_GT(halts, 3) << "the HALT is stepped in place until the timer ends it";
  EXPECT_EQ(pc, 0x0038);
  EXPECT_EQ(memWord(static_cast<std::uint16_t>(block().sp() + 2)), 0x9004) << "after the HALT";
  EXPECT_EQ(step(), 0x0039);
  EXPECT_EQ(step(), 0x9004) << "RETI back after the HALT";
}

// Raises NMI once, when the CPU first reaches `at`.
struct NmiAt : BoardDevice {
  NmiAt(BoardMachine& m, std::uint16_t pc) : machine(m), at(pc) {}
  BoardMachine& machine;
  std::uint16_t at;
  bool fired = false;
  std::vector<std::uint16_t> pcs;
  bool afterStep(const CpuStep& s) override {
    pcs.push_back(s.pc);
    if (s.pc == at && !fired) {
      machine.requestNmi();
      fired = true;
    }
    return false;
  }
};

// An NMI taken inside the maskable routine (IFF1 and IFF2 clear there) returns with RETN into
// it with interrupts still disabled; one taken in the main program (interrupts enabled) leaves
// IFF2 set, which LD A,I shows in P/V and RETN copies back to IFF1. The library leaves IFF2 as
// it was when it takes an NMI.
TEST_F(Interrupts, NmiInsideAMaskableRoutineReturnsIntoItWithInterruptsStillDisabled) {
  const Bytes nmiRoutine = {0xED, 0x57, 0xF5, 0xE1, 0x22, 0x00, 0x93, 0xED, 0x45};
  // 0066 LD A,I / PUSH AF / POP HL / LD (9300h),HL / RETN
  struct Case {
    const char* name;
    std::uint16_t nmiAt;
    bool iff2;
  };
  for (const Case& c : {Case{"in the maskable routine", 0x9101, false},
                        Case{"in the main program", 0x9007, true}}) {
    SCOPED_TRACE(c.name);
    load(0x0066, nmiRoutine);
    load(0x9000, kIm2Main);
    load(0x90FE, {0x00, 0x91});
    load(0x9100, kCountingRoutine);
    m.memory()[0x9200] = 0;
    timer.configure(m, {.period = 500, .dataBus = 0xFE});
    NmiAt probe(m, c.nmiAt);
    m.attach(probe);
    m.hookSteps(probe);
    go(0x9000);
    m.run(1'400);
    EXPECT_EQ(m.memory()[0x9300] & 0x04, c.iff2 ? 0x04 : 0x00) << "P/V = IFF2 in the NMI routine";
    // The NMI routine's RETN went back to where it broke in.
    const auto nmi = std::find(probe.pcs.begin(), probe.pcs.end(), 0x0066);
    ASSERT_NE(nmi, probe.pcs.end());
    const auto back = std::find(nmi, probe.pcs.end(), c.nmiAt);
    EXPECT_NE(back, probe.pcs.end());
    EXPECT_EQ(m.memory()[0x9200], 2) << "both ticks counted, the routine run to its end";
    m.detach(probe);
    timer.configure(m, {.period = 0});
    send(kRun, {monitor::kAttention});
  }
}

// What the program writes to the data port is received on the console's line; what is sent
// there is read from the data port while the status port says a key waits.
TEST_F(Interrupts, TheConsoleCarriesBothWays) {
  ASSERT_TRUE(console.configure(m, {}));
  const Bytes print = {
      0x21, 0x20, 0x90,  // 9000 LD HL,9020h
      0x7E,              // 9003 LD A,(HL)
      0xB7,              // 9004 OR A
      0x28, 0x05,        // 9005 JR Z,900Ch
      0xD3, 0x06,        // 9007 OUT (06h),A
      0x23,              // 9009 INC HL
      0x18, 0xF7,        // 900A JR 9003h
      0xCF,              // 900C RST 08h
  };
  load(0x9000, print);
  load(0x9020, {'H', 'E', 'L', 'L', 'O', 0});
  go(0x9000);
  m.run(10'000);
  EXPECT_EQ(consoleOutput(), "HELLO");

  // Echo: wait for bit 0 of the status, read the key, write it back one higher.
  const Bytes echo = {
      0xDB, 0x07,        // 9040 IN A,(07h)
      0x32, 0x00, 0x93,  // 9042 LD (9300h),A
      0xE6, 0x01,        // 9045 AND 1
      0x28, 0xF7,        // 9047 JR Z,9040h
      0xDB, 0x06,        // 9049 IN A,(06h)
      0x3C,              // 904B INC A
      0xD3, 0x06,        // 904C OUT (06h),A
      0xCF,              // 904E RST 08h
  };
  load(0x9040, echo);
  go(0x9040);
  m.run(5'000);
  EXPECT_EQ(m.state(), BoardMachine::State::kGo) << "waiting for a key";
  EXPECT_EQ(m.memory()[0x9300], ConsoleDevice::kReadyToWrite);
  console.line().send('a');
  m.run(5'000);
  EXPECT_EQ(m.state(), BoardMachine::State::kIdle);
  EXPECT_EQ(m.memory()[0x9300], ConsoleDevice::kReadyToWrite | ConsoleDevice::kKeyWaiting);
  EXPECT_EQ(consoleOutput(), "b");

  // Other ports: the old ones are latches again; equal ports are refused.
  EXPECT_FALSE(console.configure(m, {.data = 0x30, .status = 0x30}));
  ASSERT_TRUE(console.configure(m, {.data = 0x30, .status = 0x31}));
  load(0x9060, {0x3E, 'Z', 0xD3, 0x30, 0xD3, 0x06, 0xCF});  // LD A,'Z' / OUT (30h),A / OUT (06h),A
  go(0x9060);
  m.run(1'000);
  EXPECT_EQ(consoleOutput(), "Z");
}

// ZEXDOC, the documented-flags instruction exerciser (58 of its 67 tests, the slowest left
// out to stay inside the time limit), as a CP/M program at 0100h: its BDOS
// calls (C = 2 a character in E, C = 9 a text at DE up to '$') print on the console, and it
// ends by jumping to 0000h, where the monitor halts. A timer, off, is attached as on the
// program's board.
TEST_F(Interrupts, ZexdocPasses) {
  // KAVRI_ZEXDOC names another copy to run, the full one for instance.
  const char* other = std::getenv("KAVRI_ZEXDOC");
  std::ifstream in(other ? other : KAVRI_BOARD_TEST_DATA "/zexdoc_fast.com", std::ios::binary);
  ASSERT_TRUE(in) << "test data missing";
  const Bytes com((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  load(0x0100, com);
  ASSERT_TRUE(console.configure(m, {.data = 0xFE, .status = 0xFD}));
  timer.configure(m, {.period = 0});
  load(0x0005, {0xC3, 0x00, 0xF0});  // JP F000h; the word at 0006h is also the top of memory
  const Bytes bdos = {
      0x79, 0xFE, 0x02, 0x28, 0x0C,  // F000 LD A,C / CP 2 / JR Z,F011h
      0xFE, 0x09, 0xC0,              // F005 CP 9 / RET NZ
      0x1A, 0xFE, 0x24, 0xC8,        // F008 LD A,(DE) / CP '$' / RET Z
      0xD3, 0xFE, 0x13, 0x18, 0xF7,  // F00C OUT (FEh),A / INC DE / JR F008h
      0x7B, 0xD3, 0xFE, 0xC9,        // F011 LD A,E / OUT (FEh),A / RET
  };
  load(0xF000, bdos);
  go(0x0100);
  std::string out;
  while (m.running()) {
    m.run(50'000'000);
    out += consoleOutput();
  }
  out += consoleOutput();
  EXPECT_NE(out.find("Tests complete"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

}  // namespace
}  // namespace kavri
