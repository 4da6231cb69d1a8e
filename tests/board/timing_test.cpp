// The instruction timing table against the board's CPU: every opcode, stepped on the machine in
// states that take its branch and states that do not, must take the T-states the table gives
// and, when it goes on to the next instruction, be as long as the table says.
#include "asm/timing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/numfmt.h"
#include "tests/board/machine_fixture.h"

namespace kavri {
namespace {

using Machine = testing::MachineFixture;
using Bytes = Machine::Bytes;

constexpr std::uint16_t kCode = 0xA000, kHl = 0xC000, kSp = 0x9000;

// Flags all clear or all set, B and BC at 0, 1 and 2, the byte at HL equal to A or not: each
// condition of the table is met in one of them and missed in another.
struct State {
  std::uint8_t f;
  std::uint16_t bc;
  std::uint8_t atHl;
};
constexpr std::uint8_t kA = 0x11;
constexpr State kStates[] = {
    {0x00, 0x0001, kA}, {0xFF, 0x0100, 0x22}, {0x00, 0x0002, kA}, {0xFF, 0x0002, 0x22}};

class TimingOracle : public Machine {
 protected:
  // Steps `code` once from kCode in `s` and checks it against the table.
  void check(const Bytes& code, const State& s) {
    std::string name;
    for (std::uint8_t b : code) name += hexText(b, 2);
    SCOPED_TRACE(name + " F=" + hexText(s.f, 2) + " BC=" + hexText(s.bc, 4));
    Bytes padded = code;
    padded.resize(8, 0x00);
    load(kCode, padded);
    m.memory()[kHl] = s.atHl;
    m.memory()[static_cast<std::uint16_t>(kHl + 5)] = s.atHl;  // (IX+5), (IY+5)
    RegisterBlock r;
    r.setPc(kCode);
    r.setSp(kSp);
    r.setAf(static_cast<std::uint16_t>(kA << 8 | s.f));
    r.setBc(s.bc);
    r.setDe(0xB000);
    r.setHl(kHl);
    r.setIx(kHl);
    r.setIy(kHl);
    setBlock(r);

    const TimedInstruction t = timeInstruction(padded);
    ASSERT_TRUE(t.complete);
    const TimingState ts{.a = kA, .f = s.f, .bc = s.bc, .atHl = s.atHl};
    const std::uint64_t before = m.tStates();
    send(kRun, {monitor::kStep});
    EXPECT_EQ(m.tStates() - before, t.tStatesWith(ts));
    const bool goesOn = t.flow == Flow::kNext || (t.flow != Flow::kHalt && !t.taken(ts));
    if (goesOn) {
      EXPECT_EQ(block().pc(), kCode + t.length);
    }
  }
  void checkAllStates(const Bytes& code) {
    for (const State& s : kStates) check(code, s);
  }
};

TEST_F(TimingOracle, UnprefixedAndCbAndEdOpcodes) {
  for (int op = 0; op < 256; ++op) {
    const auto b = static_cast<std::uint8_t>(op);
    if (b == 0xCB || b == 0xDD || b == 0xED || b == 0xFD) continue;
    checkAllStates({b, 0x05, 0x12, 0x34});
  }
  for (int op = 0; op < 256; ++op) checkAllStates({0xCB, static_cast<std::uint8_t>(op)});
  for (int op = 0; op < 256; ++op)
    checkAllStates({0xED, static_cast<std::uint8_t>(op), 0x12, 0x34});
}

TEST_F(TimingOracle, IndexPrefixedOpcodesAndChains) {
  for (const std::uint8_t prefix : {std::uint8_t{0xDD}, std::uint8_t{0xFD}}) {
    for (int op = 0; op < 256; ++op) {
      const auto b = static_cast<std::uint8_t>(op);
      if (b == 0xCB) continue;
      checkAllStates({prefix, b, 0x05, 0x12, 0x34});
    }
    for (int op = 0; op < 256; ++op)
      checkAllStates({prefix, 0xCB, 0x05, static_cast<std::uint8_t>(op)});
  }
  // Prefixes before the one in force, and before ED: each a byte and 4 T-states more.
  checkAllStates({0xDD, 0xFD, 0x21, 0x34, 0x12});
  checkAllStates({0xFD, 0xDD, 0xDD, 0xCB, 0x05, 0x46});
  checkAllStates({0xDD, 0xED, 0xB0});
}

// The bytes end before the instruction is known: the table says so instead of guessing.
TEST(Timing, BytesThatEndInsideTheOpcodeAreIncomplete) {
  for (const Bytes& b : {Bytes{}, Bytes{0xDD}, Bytes{0xDD, 0xFD}, Bytes{0xCB}, Bytes{0xED},
                         Bytes{0xFD, 0xCB, 0x05}}) {
    EXPECT_FALSE(timeInstruction(b).complete) << b.size();
  }
  EXPECT_TRUE(timeInstruction(Bytes{0xCD}).complete) << "the operand does not change the timing";
  EXPECT_EQ(timeInstruction(Bytes{0xCD}).length, 3);
}

}  // namespace
}  // namespace kavri
