#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asm/assembler.h"
#include "asm/database.h"
#include "asm/labels.h"
#include "platform/heap.h"
#include "source/line_table.h"

namespace kavri::importer {

// KAVRI's own assembler on a line of its own: what a converted line assembles to, so that the
// importer writes only texts the program reads the way the original assembler read them.
class LineEncoder {
 public:
  explicit LineEncoder(const InstructionDatabase& db);

  struct Result {
    int error = 0;                 // the assembler's error code, 0 when the line assembled
    std::string code;              // hex pairs
    std::uint16_t address = 0;     // the line's address (ORG's value)
    std::uint16_t labelValue = 0;  // the value the line gave its label (an equate)
    bool ok() const { return error == 0; }
  };

  // Assembles `instruction` (with `label`) at `address`, the given labels known with their values.
  Result encode(std::string_view label, std::string_view instruction, std::uint16_t address,
                const std::vector<std::pair<std::string, std::uint16_t>>& labels = {});

 private:
  Heap heap_;
  LineTable lines_;
  LabelTable labels_;
  Assembler assembler_;
};

}  // namespace kavri::importer
