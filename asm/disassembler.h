#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>

#include "asm/asm_ui.h"
#include "asm/database.h"
#include "source/line_table.h"
#include "symbols/lookup.h"

namespace kavri {

// How a disassembly ended, and how far it got.
struct Disassembly {
  enum class End {
    done,       // the byte count (or all the bytes) used
    maxLines,   // the maximum number of lines produced
    lineLimit,  // the output reached the line limit
    memory,     // no memory for a line or its comment
  };
  End end = End::done;
  std::size_t bytesUsed = 0;  // bytes turned into lines, from the first on
};

// Turns Z80 bytes back into source lines with the instruction database, from the current line
// on, and labels the targets of CALL, JP and JR with names the program does not use yet, while
// the assembler's label table has room (after that a target stays an address). With symbols,
// a line at a named address is labelled with that name and a 16-bit operand naming a line of
// the output uses its label; a name that cannot be a label there (too long for the field, no
// label the assembler reads, the program's already, outside the output) goes into the line's
// comment instead, so the output still assembles to the same bytes.
class Disassembler {
 public:
  // Registers with the line table so that clearing the source restarts the label numbering.
  Disassembler(const InstructionDatabase& db, LineTable& lines);

  // Decodes bytes[0..] as the addresses start, start+1, ... into lines from the current line
  // on: at least one item, then until `count` bytes are used, the line limit is near, or
  // `maxLines` lines were produced (an item is never split by `maxLines`). Bytes beyond `bytes`
  // match nothing. Bytes that start no instruction become DEFB lines, one per byte, the first
  // with the comment "?????"; so do the bytes of an entry whose text an earlier entry has
  // (InstructionDatabase::shadowed: it would assemble back to the other bytes), the first with
  // the instruction as comment. The line count and the current line end at the empty line after
  // the output.
  Disassembly disassemble(std::span<const std::uint8_t> bytes, std::uint16_t start,
                          std::uint16_t count, std::uint16_t maxLines, ProgressUi& ui);

  // The names used from now on; nullptr for none. The lookup must outlive its use here.
  void setSymbols(const SymbolLookup* symbols) { symbols_ = symbols; }

  // The number of the last label "L1", "L2", ... made; numbers whose name the program already
  // uses are passed over.
  std::uint16_t generatedLabels() const { return *counter_; }

 private:
  struct Item {
    int entry = 0;         // 0 for an unknown or cut instruction
    std::size_t size = 1;  // bytes used
  };
  Item decode(std::span<const std::uint8_t> bytes, std::size_t p) const;
  // The bytes an unknown instruction at p takes: a prefix takes the byte it prefixes.
  static std::size_t unknownSize(std::span<const std::uint8_t> bytes, std::size_t p);
  // The instruction as the assembler reads it back, within the instruction field.
  std::string instructionText(const Item& item, std::string_view code, std::uint16_t address) const;
  void produce(int slot, const Item& item, std::string_view code, std::uint16_t address);
  // A DEFB line of the byte; false when the comment found no memory.
  bool produceData(int slot, std::uint8_t byte, std::uint16_t address, std::string_view comment);
  bool advance(int& output);
  void labelTargets(int firstOutput, int lastLine);
  // A symbol's name for the output's lines at named addresses; `used` holds the program's labels.
  // Adds the text to the line's comment, after what it holds.
  void addComment(int slot, std::string_view text);
  void nameLines(int firstOutput, int lastLine, std::unordered_set<std::string>& used);

  const InstructionDatabase& db_;
  LineTable& lines_;
  const SymbolLookup* symbols_ = nullptr;
  // Shared with the line table's clear listener, which may outlive this object.
  std::shared_ptr<std::uint16_t> counter_ = std::make_shared<std::uint16_t>(0);
};

// The operand text of an entry with the values of its bytes filled in, as the disassembler
// shows it ("LD (IX+05H),10H" has the operands "(IX+05H),10H"). `after` is the address that
// follows the instruction, for relative jumps. With `decimal` the values (not a jump target)
// are written in decimal ("(IX+5),16").
std::string disassembledOperands(const InstructionDatabase& db, int entry, std::string_view code,
                                 std::uint16_t after, bool decimal = false);

}  // namespace kavri
