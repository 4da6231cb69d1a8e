#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/database.h"
#include "asm/disassembler.h"
#include "asm/labels.h"
#include "platform/heap.h"
#include "source/line_table.h"
#include "tests/support/program.h"
#include "tests/support/recording_ui.h"
#include "tests/support/temp_dir.h"

namespace kavri::test {

using RecordingUi = kavri::testing::RecordingUi;

std::filesystem::path databasePath();
// The shipped database, loaded once per test program (read-only).
const InstructionDatabase& shippedDatabase();

// A fresh program with the shipped database.
class AsmFixture : public ::testing::Test {
 protected:
  AsmFixture() : lines(heap, [this](std::string_view m) { alerts.emplace_back(m); }), labels(heap) {
    lines.clearSource();
  }

  // Replaces the program with the given text lines in source-file form ("LABEL INSTR", or
  // " INSTR" without a label).
  void program(const std::vector<std::string>& text) { kavri::testing::loadProgram(lines, text); }
  // Compiles with a recording UI; returns the result.
  CompileResult compile();
  const SourceLine& line(int n) const { return lines.line(n); }

  const InstructionDatabase& db = shippedDatabase();
  Heap heap;
  std::vector<std::string> alerts;
  LineTable lines;
  LabelTable labels;
  Assembler assembler{db, lines, labels};
  RecordingUi ui;
};

// A scratch directory removed at the end of the test.
using TempDir = kavri::testing::TempDir;

}  // namespace kavri::test
