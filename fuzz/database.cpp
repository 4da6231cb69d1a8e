// The instruction database loader on any file, then both cores on whatever it accepted.
#include <array>
#include <sstream>
#include <string>

#include "asm/assembler.h"
#include "asm/database.h"
#include "asm/disassembler.h"
#include "asm/labels.h"
#include "fuzz/support.h"
#include "platform/heap.h"
#include "source/line_table.h"
#include "source/source_file.h"

namespace kavri::fuzz {

namespace {

// The input is loaded as an instruction database, and a refused one must leave all three tables
// empty. An accepted one first has its cross references checked, so that a bad position is
// reported as such before the disassembler and assembler work from the same tables. The
// disassembler then fills a line table, whose lines go back through the assembler, followed by
// operand forms built from the templates. What these last steps produce is not compared with
// anything; they only have to run through.
void checkTables(const InstructionDatabase& db) {
  const int mnemonics = db.mnemonicCount(), templates = db.templateCount(),
            entries = db.entryCount();
  if (mnemonics < 0 || mnemonics > InstructionDatabase::kMnemonicCapacity || templates < 0 ||
      templates > InstructionDatabase::kTemplateCapacity || entries < 0 ||
      entries > InstructionDatabase::kEntryCapacity)
    fail("table sizes out of their capacities");
  for (int k = 1; k <= entries; ++k) {
    const auto& e = db.entry(k);
    // Mnemonics and templates count from 1. A template number of 0 passes here, but a mnemonic
    // number of 0 does not.
    if (e.mnemonic < 1 || e.mnemonic > mnemonics || e.first > templates || e.second > templates)
      fail("entry " + std::to_string(k) + " names something outside the tables");
    const int s = db.sortedEntry(k);
    if (s < 1 || s > entries) fail("sorted index position " + std::to_string(k));
  }
  for (int m = 1; m <= mnemonics; ++m) {
    // Unlike a sorted position, a run start may be 0; the assembly loop below skips such a
    // mnemonic.
    if (db.runStart(m) < 0 || db.runStart(m) > entries) fail("run start of " + std::to_string(m));
  }
  // The counter is an int because a byte would wrap from 255 to 0 and never end the loop.
  for (int b = 0; b < 256; ++b) {
    const int j = db.firstSortedForByte(static_cast<std::uint8_t>(b));
    if (j < 0 || j > entries) fail("first sorted position of byte " + std::to_string(b));
  }
}

}  // namespace

void database(Input in) {
  std::istringstream stream{std::string(text(in))};
  InstructionDatabase db;
  const auto result = db.load(stream);
  if (!InstructionDatabase::usable(result)) {
    if (db.mnemonicCount() != 0 || db.templateCount() != 0 || db.entryCount() != 0)
      fail("a refused file left tables behind");
    return;
  }
  checkTables(db);

  // The program runs with an accepted database: disassemble every byte value, then assemble
  // what came out.
  Heap heap;
  LineTable lines(heap, [](std::string_view) {});
  LabelTable labels(heap);
  lines.clearSource();
  parseSourceLine(lines, 1, " ORG 8000H");
  if (!lines.setLineCount(2)) fail("no heap for line 2");
  lines.setCurrentLine(2);
  std::array<std::uint8_t, 260> bytes{};
  // The cast wraps, so bytes 256 to 259 are 0 to 3 again and the value FFh also has bytes
  // following it.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  Disassembler disassembler(db, lines);
  NullCompileUi ui;
  disassembler.disassemble(bytes, 0x8000, bytes.size(), 400, ui);
  Assembler assembler(db, lines, labels);
  // Labels are entered in a pass of their own, so a line can refer to one that stands further
  // down.
  for (int i = 1; i <= lines.lineCount(); ++i) {
    if (!lines.line(i).label().empty()) labels.add(lines.line(i).label());
  }
  for (int i = 1; i <= lines.lineCount(); ++i) assembler.assembleLine(i);
  // Every mnemonic with the first operand form of its run.
  for (int m = 1; m <= db.mnemonicCount(); ++m) {
    const int k = db.runStart(m);
    if (k == 0) continue;
    std::string operands(db.operandTemplate(db.entry(k).first));
    // The comma is added only when there is a second operand. Blanks in the templates then become
    // the digit 1, so "A" and a second template of two blanks give "A,11".
    if (std::string_view second = db.operandTemplate(db.entry(k).second); !second.empty()) {
      operands += ',';
      operands += second;
    }
    for (char& c : operands) {
      if (c == ' ') c = '1';
    }
    assembler.assembleInstruction(2, db.mnemonic(m), operands);
  }
}

}  // namespace kavri::fuzz
