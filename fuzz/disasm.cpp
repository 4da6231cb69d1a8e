// The disassembler on any bytes, and the property that its text reassembles to the same bytes.
//
// Input: two bytes of start address (low, high), then the bytes to disassemble.
#include <string>

#include "asm/assembler.h"
#include "asm/disassembler.h"
#include "asm/labels.h"
#include "base/numfmt.h"
#include "fuzz/support.h"
#include "platform/heap.h"
#include "source/line_table.h"
#include "source/source_file.h"

namespace kavri::fuzz {

namespace {

struct Program {
  Heap heap;
  LineTable lines{heap, [](std::string_view) {}};
  std::uint16_t start = 0;
  Input bytes;
};

[[noreturn]] void codeMismatch(const std::string& at, const std::string& code, std::size_t byte) {
  fail(at + ": code " + code + " is not the input at byte " + std::to_string(byte));
}

// Line 1 is the ORG of the start address; the output begins at line 2. Checks that the lines
// hold the bytes in their order, each line at its address.
void disassembleInto(Program& p, Input in) {
  p.start =
      static_cast<std::uint16_t>((in.size() > 0 ? in[0] : 0) | (in.size() > 1 ? in[1] : 0) << 8);
  p.bytes = in.size() > 2 ? in.subspan(2) : Input();
  LineTable& lines = p.lines;
  lines.clearSource();
  parseSourceLine(lines, 1, " ORG 0" + hexText(p.start, 4) + "H");
  if (!lines.setLineCount(2)) fail("no heap for line 2");
  lines.setCurrentLine(2);
  Disassembler disassembler(shippedDatabase(), lines);
  NullCompileUi ui;
  const auto count = static_cast<std::uint16_t>(p.bytes.size() > 0xFFFF ? 0xFFFF : p.bytes.size());
  disassembler.disassemble(p.bytes, p.start, count, LineTable::kLineLimit, ui);

  if (p.bytes.empty()) return;
  if (lines.lineCount() < 3 || lines.currentLine() != lines.lineCount())
    fail("line count " + std::to_string(lines.lineCount()) + ", current line " +
         std::to_string(lines.currentLine()));
  std::size_t used = 0;
  for (int i = 2; i < lines.lineCount(); ++i) {
    const SourceLine& l = lines.line(i);
    const std::string at = "line " + std::to_string(i) + " " + escaped(l.instruction());
    if (l.address() != hexText(static_cast<std::uint16_t>(p.start + used), 4))
      fail(at + ": address " + l.address() + " for byte " + std::to_string(used));
    const std::string& code = l.code();
    if (code.empty() || code.size() % 2 != 0) fail(at + ": code " + escaped(code));
    for (std::size_t k = 0; k < code.size(); k += 2, ++used) {
      if (used >= p.bytes.size() || code.substr(k, 2) != hexText(p.bytes[used], 2))
        codeMismatch(at, code, used);
    }
    if (l.instruction().empty()) fail(at + ": no instruction");
  }
  if (used == 0) fail("no byte disassembled");
}

}  // namespace

void disasm(Input in) {
  Program p;
  disassembleInto(p, in);
}

void disasmReassemble(Input in) {
  Program p;
  disassembleInto(p, in);
  if (p.bytes.empty()) return;
  LineTable& lines = p.lines;
  // What the disassembler could not decode is data; everything else must assemble back.
  std::vector<std::string> codes;
  for (int i = 2; i < lines.lineCount(); ++i) {
    SourceLine& l = lines.line(i);
    if (l.instruction() == "?????") l.setInstruction("DEFB 0" + l.code() + "H");
    codes.push_back(l.code());
  }
  Heap heap;
  LabelTable labels(heap);
  Assembler assembler(shippedDatabase(), lines, labels);
  NullCompileUi ui;
  const CompileResult r = assembler.compile(ui);
  if (r.outcome != CompileResult::Outcome::ok && r.line < 2)
    fail("reassembly: the ORG line failed");
  if (r.outcome != CompileResult::Outcome::ok)
    fail("reassembly: line " + std::to_string(r.line) + " " +
         escaped(lines.line(r.line).instruction()) + ": " + std::string(asmErrorMessage(r.code)) +
         " (disassembled from " + codes[static_cast<std::size_t>(r.line - 2)] + ")");
  for (int i = 2; i < lines.lineCount(); ++i) {
    const SourceLine& l = lines.line(i);
    const std::string& was = codes[static_cast<std::size_t>(i - 2)];
    if (l.code() != was)
      fail("reassembly: line " + std::to_string(i) + " " + escaped(l.instruction()) + " gives " +
           l.code() + ", disassembled from " + was);
  }
}

}  // namespace kavri::fuzz
