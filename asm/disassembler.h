#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "asm/asm_ui.h"
#include "asm/database.h"
#include "source/line_table.h"

namespace kavri {

// Turns Z80 bytes back into source lines with the instruction database, from the current line
// on, and labels the targets of CALL, JP and JR.
class Disassembler {
 public:
  // Registers with the line table so that clearing the source restarts the label numbering.
  Disassembler(const InstructionDatabase& db, LineTable& lines);

  // Decodes bytes[0..] as the addresses start, start+1, ... into lines from the current line
  // on: at least one item, then until `count` bytes are used, the line limit is near, or
  // `maxLines` lines were produced. Bytes beyond `bytes` match nothing. The line count and the
  // current line end at the empty line after the output.
  void disassemble(std::span<const std::uint8_t> bytes, std::uint16_t start, std::uint16_t count,
                   std::uint16_t maxLines, ProgressUi& ui);

  // Labels "L1", "L2", ... made so far.
  std::uint16_t generatedLabels() const { return *counter_; }

 private:
  struct Item {
    int entry = 0;         // 0 for an unknown byte
    std::size_t size = 1;  // bytes used
  };
  Item decode(std::span<const std::uint8_t> bytes, std::size_t p) const;
  void produce(int slot, const Item& item, std::span<const std::uint8_t> bytes, std::size_t p,
               std::uint16_t start);
  bool advance(int& output);
  void labelTargets(int lastLine);

  const InstructionDatabase& db_;
  LineTable& lines_;
  // Shared with the line table's clear listener, which may outlive this object.
  std::shared_ptr<std::uint16_t> counter_ = std::make_shared<std::uint16_t>(0);
};

// The operand text of an entry with the values of its bytes filled in, as the disassembler
// shows it ("LD (IX+05H),10H" has the operands "(IX+05H),10H"). `after` is the address that
// follows the instruction, for relative jumps.
std::string disassembledOperands(const InstructionDatabase& db, int entry, std::string_view code,
                                 std::uint16_t after);

}  // namespace kavri
