#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/register_block.h"

namespace kavri {

// A breakpoint's condition: when the program reaches the breakpoint, the host works it out on
// the registers, flags and memory and lets the program go on when it is false; "#N" stops only
// at the Nth time it is true. Written as the user types it:
//
//   condition := [ test { OR test } ] [ "#" count ]      test := term { AND term }
//   term      := flag | operand op operand              op   := = <> < <= > >=
//   flag      := Z NZ C NC PE PO P M                      (C alone is the carry)
//   operand   := register | number | name | "(" address [ (+|-) number ] ")"
//   address   := number | name | BC DE HL IX IY SP
//
// Registers are A B C D E H L F I R and AF BC DE HL IX IY SP PC AF' BC' DE' HL'; a number is
// decimal, hex with H after it (starting with a digit, 0FFH) or binary with B after it; a name
// is a label or symbol, looked up when the condition is worked out. (address) is the byte
// there. Words, letters of registers and flags, AND and OR may be of either case. AND binds
// before OR.
class StopCondition {
 public:
  // A name's address, or nothing when the name is not known.
  using Resolver = std::function<std::optional<std::uint16_t>(std::string_view name)>;
  // A byte of the target's memory, or nothing when it could not be read.
  using MemoryReader = std::function<std::optional<std::uint8_t>(std::uint16_t address)>;

  struct Error {
    std::size_t column;  // from 1
    std::string reason;
  };
  struct Parsed;
  static Parsed parse(std::string_view text);

  // The Nth time true stops the program (1 unless "#N" says otherwise).
  unsigned count() const { return count_; }
  bool always() const { return anyOf_.empty(); }  // no test: only the count
  // Every name the condition uses, in order.
  std::vector<std::string> names() const;

  // True or false on these registers and this memory; nothing, with the reason, when a name is
  // not known or a byte could not be read.
  struct Value {
    std::optional<bool> holds;
    std::string reason;
  };
  Value evaluate(const RegisterBlock& regs, const Resolver& resolve,
                 const MemoryReader& memory) const;

  enum class Op : std::uint8_t { kEq, kNe, kLt, kLe, kGt, kGe };
  struct Operand {
    enum class Kind : std::uint8_t { kRegister, kNumber, kName, kMemory } kind{};
    int reg = -1;                 // a register (kRegister), or the base register of (address)
    std::uint32_t number = 0;     // kNumber; the offset of (address), as a 16-bit sum
    std::string name;             // kName, or the name of (address)
    bool memoryAtNumber = false;  // (number)
    bool wide = false;            // a 16-bit register
  };
  struct Term {
    int flag = -1;  // a flag test, or -1 for a comparison
    Operand left, right;
    Op op = Op::kEq;
  };

 private:
  std::vector<std::vector<Term>> anyOf_;  // OR of ANDs; empty: always true
  unsigned count_ = 1;

  friend class ConditionParser;
};

struct StopCondition::Parsed {
  std::optional<StopCondition> condition;
  std::optional<Error> error;
};

// "Condition: <reason> at column N", for the box that refuses it.
std::string conditionErrorText(const StopCondition::Error& e);

}  // namespace kavri
