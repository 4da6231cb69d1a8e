#pragma once
#include <cstdint>
#include <span>

namespace kavri {

// What a Z80 instruction does to the flow of the program, as far as a debugger needs it.
enum class Flow : std::uint8_t {
  kNext,     // goes on with the instruction after it
  kJump,     // JP, JR, JP (HL): elsewhere, the stack untouched
  kCall,     // CALL nn, CALL cc,nn: pushes the address after it
  kRestart,  // RST p: pushes the address after it
  kReturn,   // RET, RET cc, RETI, RETN: pops the address it goes on from
  kLoop,     // DJNZ: back to its target until B counts down to 0
  kRepeat,   // LDIR, LDDR, CPIR, CPDR, INIR, INDR, OTIR, OTDR: itself again until it ends
  kHalt,
};

// When a conditional instruction takes its branch (or a block instruction repeats).
enum class Condition : std::uint8_t {
  kAlways,
  kNz,
  kZ,
  kNc,
  kC,
  kPo,
  kPe,
  kP,
  kM,
  kBNotOne,          // DJNZ, INIR, INDR, OTIR, OTDR: B is not 1 before it
  kBcNotOne,         // LDIR, LDDR: BC is not 1 before it
  kBcNotOneNoMatch,  // CPIR, CPDR: BC is not 1 and A differs from the byte at HL
};

// The registers (and the byte at HL) a conditional instruction's branch depends on.
struct TimingState {
  std::uint8_t a = 0, f = 0;
  std::uint16_t bc = 0;
  std::uint8_t atHl = 0;
};

// One instruction decoded from its bytes: its length, its documented T-states (with the branch
// taken and not taken), its flow and its condition. A chain of DD/FD prefixes counts as one
// instruction with the last prefix in force, each prefix before it adding a byte and 4 T-states,
// as the CPU runs them.
struct TimedInstruction {
  std::uint8_t length = 1;
  std::uint16_t tStates = 4;       // not taken, not repeating; the only count of the others
  std::uint16_t tStatesTaken = 4;  // the branch taken, the call made, the block repeating
  Flow flow = Flow::kNext;
  Condition condition = Condition::kAlways;
  std::uint8_t restart = 0;  // RST: the address it calls
  // False when the bytes ended before the instruction did: length and timing are not known.
  bool complete = true;

  bool taken(const TimingState& s) const;
  std::uint16_t tStatesWith(const TimingState& s) const {
    return taken(s) ? tStatesTaken : tStates;
  }
  // Whether taken() needs the byte at HL (CPIR, CPDR).
  bool needsByteAtHl() const { return condition == Condition::kBcNotOneNoMatch; }
};

// The instruction at the start of `bytes` (four bytes hold any instruction but a chain of
// prefixes). Every opcode decodes, the undocumented ones with the timing the CPU gives them.
TimedInstruction timeInstruction(std::span<const std::uint8_t> bytes);

}  // namespace kavri
