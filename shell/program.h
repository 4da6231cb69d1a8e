#pragma once
#include <cstdint>
#include <string_view>

#include "asm/assembler.h"
#include "asm/database.h"
#include "asm/disassembler.h"
#include "asm/labels.h"
#include "platform/heap.h"
#include "source/line_table.h"

namespace kavri {

// The source program and what reads and writes it: the line table, the instruction database, the
// label table, the assembler and the disassembler.
struct Program {
  Program(Heap& heap, LineTable::Alert alert)
      : lines(heap, std::move(alert)),
        labels(heap),
        assembler(database, lines, labels),
        disassembler(database, lines) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The address field of the current line, where every run and breakpoint starts.
  std::uint16_t currentLineAddress() const;

  LineTable lines;
  InstructionDatabase database;
  LabelTable labels;
  Assembler assembler;
  Disassembler disassembler;
};

}  // namespace kavri
