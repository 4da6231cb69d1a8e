// The Z80's instruction timing: lengths, T-states taken and not taken, and the flow of each
// opcode, decoded by the fields of the opcode byte (x = bits 7-6, y = bits 5-3, z = bits 2-0).
#include "asm/timing.h"

namespace kavri {

namespace {

constexpr std::uint8_t kIndexIx = 0xDD, kIndexIy = 0xFD, kPrefixCb = 0xCB, kPrefixEd = 0xED;
constexpr std::uint16_t kPrefixTStates = 4;

// An instruction with one count for both ways.
TimedInstruction fixed(std::uint8_t length, std::uint16_t t, Flow flow = Flow::kNext) {
  TimedInstruction i;
  i.length = length;
  i.tStates = t;
  i.tStatesTaken = t;
  i.flow = flow;
  return i;
}

TimedInstruction branching(std::uint8_t length, std::uint16_t notTaken, std::uint16_t taken,
                           Flow flow, Condition condition) {
  TimedInstruction i = fixed(length, notTaken, flow);
  i.tStatesTaken = taken;
  i.condition = condition;
  return i;
}

// cc of JP cc, CALL cc and RET cc (NZ Z NC C PO PE P M), and of JR cc (the first four).
Condition flagCondition(int cc) {
  return static_cast<Condition>(static_cast<int>(Condition::kNz) + cc);
}

// An unprefixed opcode; `memoryOperand` says whether it works on the byte at (HL), which an
// index prefix turns into (IX+d).
TimedInstruction plain(std::uint8_t op, bool& memoryOperand) {
  const int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
  memoryOperand = false;
  switch (x) {
    case 0:
      switch (z) {
        case 0:
          if (y == 0 || y == 1) return fixed(1, 4);  // NOP, EX AF,AF'
          if (y == 2) return branching(2, 8, 13, Flow::kLoop, Condition::kBNotOne);
          if (y == 3) return fixed(2, 12, Flow::kJump);
          return branching(2, 7, 12, Flow::kJump, flagCondition(y - 4));
        case 1:
          return q == 0 ? fixed(3, 10) : fixed(1, 11);  // LD rp,nn / ADD HL,rp
        case 2:
          if (p < 2) return fixed(1, 7);    // LD (BC),A and the like
          if (p == 2) return fixed(3, 16);  // LD (nn),HL / LD HL,(nn)
          return fixed(3, 13);              // LD (nn),A / LD A,(nn)
        case 3:
          return fixed(1, 6);  // INC rp / DEC rp
        case 4:
        case 5:
          memoryOperand = y == 6;
          return fixed(1, memoryOperand ? 11 : 4);  // INC r / DEC r
        case 6:
          memoryOperand = y == 6;
          return fixed(2, memoryOperand ? 10 : 7);  // LD r,n
        default:
          return fixed(1, 4);  // RLCA, RRCA, RLA, RRA, DAA, CPL, SCF, CCF
      }
    case 1:
      if (op == 0x76) return fixed(1, 4, Flow::kHalt);
      memoryOperand = y == 6 || z == 6;
      return fixed(1, memoryOperand ? 7 : 4);  // LD r,r'
    case 2:
      memoryOperand = z == 6;
      return fixed(1, memoryOperand ? 7 : 4);  // ALU A,r
    default:
      break;
  }
  switch (z) {
    case 0:
      return branching(1, 5, 11, Flow::kReturn, flagCondition(y));  // RET cc
    case 1:
      if (q == 0) return fixed(1, 10);                 // POP rp
      if (p == 0) return fixed(1, 10, Flow::kReturn);  // RET
      if (p == 1) return fixed(1, 4);                  // EXX
      if (p == 2) return fixed(1, 4, Flow::kJump);     // JP (HL)
      return fixed(1, 6);                              // LD SP,HL
    case 2:
      return branching(3, 10, 10, Flow::kJump, flagCondition(y));  // JP cc,nn
    case 3:
      switch (y) {
        case 0:
          return fixed(3, 10, Flow::kJump);  // JP nn
        case 2:
        case 3:
          return fixed(2, 11);  // OUT (n),A / IN A,(n)
        case 4:
          return fixed(1, 19);  // EX (SP),HL
        default:
          return fixed(1, 4);  // EX DE,HL, DI, EI (CB is decoded before)
      }
    case 4:
      return branching(3, 10, 17, Flow::kCall, flagCondition(y));  // CALL cc,nn
    case 5:
      if (q == 0) return fixed(1, 11);   // PUSH rp
      return fixed(3, 17, Flow::kCall);  // CALL nn (the prefixes are decoded before)
    case 6:
      return fixed(2, 7);  // ALU A,n
    default: {
      TimedInstruction rst = fixed(1, 11, Flow::kRestart);
      rst.restart = static_cast<std::uint8_t>(y * 8);
      return rst;
    }
  }
}

// CB op: rotations and shifts, BIT, RES and SET.
TimedInstruction bitOperation(std::uint8_t op) {
  if ((op & 7) != 6) return fixed(2, 8);
  return fixed(2, (op >> 6) == 1 ? 12 : 15);
}

// ED op; the opcodes without an instruction of their own take 8 T-states and do nothing.
TimedInstruction extended(std::uint8_t op) {
  const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  if (x == 1) {
    switch (z) {
      case 0:
      case 1:
        return fixed(2, 12);  // IN r,(C) / OUT (C),r
      case 2:
        return fixed(2, 15);  // SBC HL,rp / ADC HL,rp
      case 3:
        return fixed(4, 20);  // LD (nn),rp / LD rp,(nn)
      case 4:
        return fixed(2, 8);  // NEG
      case 5:
        return fixed(2, 14, Flow::kReturn);  // RETN, RETI
      case 6:
        return fixed(2, 8);  // IM
      default:
        if (y < 4) return fixed(2, 9);   // LD I,A, LD R,A, LD A,I, LD A,R
        if (y < 6) return fixed(2, 18);  // RRD, RLD
        return fixed(2, 8);
    }
  }
  if (x == 2 && z <= 3 && y >= 4) {
    if (y < 6) return fixed(2, 16);  // LDI, CPI, INI, OUTI and their decrementing forms
    const Condition c = z == 0   ? Condition::kBcNotOne
                        : z == 1 ? Condition::kBcNotOneNoMatch
                                 : Condition::kBNotOne;
    return branching(2, 16, 21, Flow::kRepeat, c);
  }
  return fixed(2, 8);
}

TimedInstruction incomplete() {
  TimedInstruction i;
  i.complete = false;
  return i;
}

// The prefixes before the one in force run as instructions of 4 T-states each.
TimedInstruction withLeadingPrefixes(TimedInstruction i, int prefixes) {
  i.length = static_cast<std::uint8_t>(i.length + prefixes);
  i.tStates = static_cast<std::uint16_t>(i.tStates + kPrefixTStates * prefixes);
  i.tStatesTaken = static_cast<std::uint16_t>(i.tStatesTaken + kPrefixTStates * prefixes);
  return i;
}

}  // namespace

bool TimedInstruction::taken(const TimingState& s) const {
  constexpr std::uint8_t kCarry = 0x01, kParity = 0x04, kZero = 0x40, kSign = 0x80;
  switch (condition) {
    case Condition::kAlways:
      return true;
    case Condition::kNz:
      return !(s.f & kZero);
    case Condition::kZ:
      return (s.f & kZero) != 0;
    case Condition::kNc:
      return !(s.f & kCarry);
    case Condition::kC:
      return (s.f & kCarry) != 0;
    case Condition::kPo:
      return !(s.f & kParity);
    case Condition::kPe:
      return (s.f & kParity) != 0;
    case Condition::kP:
      return !(s.f & kSign);
    case Condition::kM:
      return (s.f & kSign) != 0;
    case Condition::kBNotOne:
      return (s.bc >> 8) != 1;
    case Condition::kBcNotOne:
      return s.bc != 1;
    case Condition::kBcNotOneNoMatch:
      return s.bc != 1 && s.a != s.atHl;
  }
  return true;
}

TimedInstruction timeInstruction(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  int prefixes = 0;
  while (i < bytes.size() && (bytes[i] == kIndexIx || bytes[i] == kIndexIy)) {
    ++i;
    ++prefixes;
  }
  if (i >= bytes.size()) return incomplete();
  const std::uint8_t op = bytes[i];
  if (op == kPrefixEd) {
    // An index prefix before ED does nothing but take its time.
    if (i + 1 >= bytes.size()) return incomplete();
    return withLeadingPrefixes(extended(bytes[i + 1]), prefixes);
  }
  if (op == kPrefixCb) {
    if (prefixes == 0) {
      if (i + 1 >= bytes.size()) return incomplete();
      return bitOperation(bytes[i + 1]);
    }
    // DD CB d op: the operation on (IX+d), BIT in 20 T-states, the rest in 23.
    if (i + 2 >= bytes.size()) return incomplete();
    const bool bit = (bytes[i + 2] >> 6) == 1;
    return withLeadingPrefixes(fixed(4, bit ? 20 : 23), prefixes - 1);
  }
  bool memoryOperand = false;
  TimedInstruction t = plain(op, memoryOperand);
  if (prefixes == 0) return t;
  // The prefix in force: 4 T-states and a byte more; (HL) becomes (IX+d), with its
  // displacement byte and the address computed (LD (IX+d),n overlaps that with its operand).
  std::uint16_t extra = kPrefixTStates;
  std::uint8_t longer = 1;
  if (memoryOperand) {
    extra = static_cast<std::uint16_t>(extra + (op == 0x36 ? 5 : 8));
    longer = 2;
  }
  t.length = static_cast<std::uint8_t>(t.length + longer);
  t.tStates = static_cast<std::uint16_t>(t.tStates + extra);
  t.tStatesTaken = static_cast<std::uint16_t>(t.tStatesTaken + extra);
  return withLeadingPrefixes(t, prefixes - 1);
}

}  // namespace kavri
