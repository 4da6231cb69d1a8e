#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "asm/asm_ui.h"
#include "base/target_buffer.h"
#include "source/line_table.h"

namespace kavri {

// Where make object current sends what it gathers: the target's memory, block by block, and the
// external objects of EXTOGG lines. Each answers true only when the target is known to hold what
// was written (it was read back and compared), false otherwise.
class ObjectTarget {
 public:
  virtual ~ObjectTarget() = default;
  virtual bool writeBlock(std::uint16_t address, std::span<const std::uint8_t> bytes) = 0;
  // The object file named by an EXTOGG line's operand, written into the target at once.
  virtual bool loadExternal(std::string_view operand) = 0;
};

// Writes lines 1..line count into the target: each block (from line 1 or an ORG line up to the
// line before the next ORG line) gathered in `buffer` (positions 1..7999 of the target data buffer
// hold a block; position 0 is never used) and sent to the address of its first line,
// each EXTOGG object when its line is reached. What does not fit into a block shows "Trabocco"
// (once per byte, once per DEFM text) and is left out. Shows the " Writing Obj to memory "
// window with the line number, and "verified" after each block the target answered for. True
// when every write was verified.
bool writeObjectToTarget(const LineTable& lines,
                         std::span<std::uint8_t, kTargetDataBufferSize> buffer,
                         ObjectTarget& target, CompileUi& ui);

}  // namespace kavri
