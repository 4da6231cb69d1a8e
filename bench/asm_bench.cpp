// In-process timings of Compile over a 2999-line program and of disassembling 8000 bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/database.h"
#include "asm/disassembler.h"
#include "asm/object_file.h"
#include "base/numfmt.h"
#include "platform/datafiles.h"
#include "source/source_file.h"

namespace {

using namespace kavri;

// The same program bench/asm_vs_peers.sh writes: blocks of ten mixed instructions with a
// label, a backward and a forward reference and a comment each.
std::string label(int i) {
  std::string s(1, 'L');
  s += std::to_string(i);
  return s;
}

// One ORG line, 299 blocks of ten lines, the closing label and seven NOPs make 1 + 2990 + 1 + 7 =
// 2999 lines. L299 must exist because the last block, 298, refers forward to it.
std::vector<std::string> benchProgram() {
  std::vector<std::string> text = {"         ORG 100H"};
  for (int i = 0; i < 299; ++i) {
    std::string l = label(i);
    std::string next = label(i + 1);
    // The remainder keeps the operand within one byte: block 298 loads 42.
    text.push_back(padRight(l, 9) + padRight("LD A," + std::to_string(i % 256), 13) + ";block " +
                   std::to_string(i));
    text.push_back("         LD HL," + next);
    text.push_back("         ADD A,(IX+5)");
    text.push_back("         JR NZ," + l);
    text.push_back("         CALL " + next);
    text.push_back("         LD (1234H),A");
    text.push_back("         BIT 3,(HL)");
    // The longest jump back in a block: 20 bytes from the end of this instruction to the label,
    // well within the reach of a relative jump.
    text.push_back("         DJNZ " + l);
    text.push_back("         OUT (10H),A");
    text.push_back("         PUSH BC");
  }
  text.push_back("L299     NOP");
  while (text.size() < 2999) text.push_back("         NOP");
  return text;
}

struct Setup {
  Setup() : lines(heap, {}), labels(heap), assembler(db, lines, labels) {
    if (!InstructionDatabase::usable(db.loadFile(DataFiles::standard().find("mnemcom.z80"))))
      std::abort();
    lines.clearSource();
    auto text = benchProgram();
    for (std::size_t i = 0; i < text.size(); ++i) {
      int slot = static_cast<int>(i + 1);
      if (slot > 1) lines.allocateLine(slot);
      parseSourceLine(lines, slot, text[i]);
    }
    lines.setLineCount(static_cast<int>(text.size()));
  }
  // The order matters: members are constructed as declared, and the tables take the heap, the
  // assembler the database and both tables.
  InstructionDatabase db;
  Heap heap;
  LineTable lines;
  LabelTable labels;
  Assembler assembler;
  NullCompileUi ui;
};

// Loading the database and parsing the source happen in Setup, outside the timed loop, so only the
// compile is measured.
void BM_Compile2999Lines(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    CompileResult r = s.assembler.compile(s.ui);
    if (r.outcome != CompileResult::Outcome::ok) state.SkipWithError("compile failed");
    benchmark::DoNotOptimize(s.lines.line(2999).address());
  }
  state.SetItemsProcessed(state.iterations() * 2999);
}
BENCHMARK(BM_Compile2999Lines)->Unit(benchmark::kMillisecond);

// Finding the path is not timed, but constructing and destroying the database is, since each
// iteration makes a new one.
void BM_LoadDatabase(benchmark::State& state) {
  auto path = DataFiles::standard().find("mnemcom.z80");
  for (auto _ : state) {
    InstructionDatabase db;
    benchmark::DoNotOptimize(db.loadFile(path));
  }
}
BENCHMARK(BM_LoadDatabase)->Unit(benchmark::kMicrosecond);

void BM_Disassemble8000Bytes(benchmark::State& state) {
  Setup s;
  s.assembler.compile(s.ui);
  // Real code comes first, the bytes of the compiled lines. The filler after it depends only on
  // the position, so each run sees the same input: at position 100 it is the low byte of 3700,
  // 0x74.
  std::vector<std::uint8_t> bytes;
  for (int i = 1; i <= s.lines.lineCount(); ++i)
    for (char c : lineBytes(s.lines.line(i))) bytes.push_back(static_cast<std::uint8_t>(c));
  while (bytes.size() < 8000) bytes.push_back(static_cast<std::uint8_t>(bytes.size() * 37));
  // Cuts the input to size should the program alone exceed 8000 bytes.
  bytes.resize(8000);
  Disassembler d(s.db, s.lines);
  for (auto _ : state) {
    // Part of the measured time. The compiled source can go, as its bytes were copied out above.
    s.lines.clearSource();
    d.disassemble(bytes, 0x100, 8000, LineTable::kLineLimit, s.ui);
    benchmark::DoNotOptimize(s.lines.lineCount());
  }
  state.counters["lines"] = s.lines.lineCount();
  state.SetBytesProcessed(state.iterations() * 8000);
}
BENCHMARK(BM_Disassemble8000Bytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
