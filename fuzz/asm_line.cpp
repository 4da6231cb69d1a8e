// Single-line assembly of any instruction text with the shipped database: the editor's path
// (a source line parsed, then assembled) and the assembler's own entry with a text of any length.
#include <string>

#include "asm/assembler.h"
#include "asm/labels.h"
#include "base/numfmt.h"
#include "fuzz/support.h"
#include "platform/heap.h"
#include "source/line_table.h"
#include "source/source_file.h"

namespace kavri::fuzz {

namespace {

bool isHex(std::string_view s) {
  return s.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

void checkLine(const SourceLine& l, const AsmResult& r, std::string_view what) {
  // An unknown mnemonic leaves the address as it was (empty here).
  if (!l.address().empty() && (l.address().size() != 4 || !isHex(l.address())))
    fail(std::string(what) + ": address " + escaped(l.address()));
  if (l.code().size() % 2 != 0 || !isHex(l.code()))
    fail(std::string(what) + ": code " + escaped(l.code()));
  if (r.error && asmErrorMessage(r.code).empty())
    fail(std::string(what) + ": error without a message, code " + std::to_string(r.code));
}

}  // namespace

void asmLine(Input in) {
  const InstructionDatabase& db = shippedDatabase();
  Heap heap;
  LineTable lines(heap, [](std::string_view) {});
  LabelTable labels(heap);
  Assembler assembler(db, lines, labels);
  lines.clearSource();
  if (!lines.setLineCount(2)) fail("no heap for line 2");
  parseSourceLine(lines, 1, "START    ORG 8000H");
  labels.add("START");
  labels.add("DATA");
  labels.setValue("DATA", "1234");
  if (assembler.assembleLine(1).error) fail("ORG 8000H did not assemble");

  // The first text line of the input as the editor stores it.
  std::string_view all = text(in);
  std::string_view first = all.substr(0, all.find('\n'));
  if (first.size() > kTextLineMax) first = first.substr(0, kTextLineMax);
  parseSourceLine(lines, 2, first);
  const SourceLine& l = lines.line(2);
  if (!l.label().empty()) labels.add(l.label());
  const std::string instruction = l.instruction();
  const AsmResult r = assembler.assembleLine(2);
  checkLine(l, r, "line " + escaped(instruction));

  // The whole input as one instruction text, however long.
  lines.resetLine(2);
  const AsmResult raw = assembler.assembleInstruction(2, mnemonicOf(all), operandOf(all));
  checkLine(l, raw, "instruction text");
  assembler.evaluate(all);
}

}  // namespace kavri::fuzz
