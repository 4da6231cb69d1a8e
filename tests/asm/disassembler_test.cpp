#include <random>

#include "asm/object_file.h"
#include "asm_fixture.h"
#include "base/numfmt.h"
#include "symbols/symbol_table.h"

namespace kavri::test {
namespace {

class DisassemblerTest : public AsmFixture {
 protected:
  void run(std::vector<std::uint8_t> bytes, std::uint16_t start, std::uint16_t count,
           std::uint16_t maxLines = LineTable::kLineLimit) {
    buffer = std::move(bytes);
    disassembler.disassemble(buffer, start, count, maxLines, ui);
  }
  void run(std::vector<std::uint8_t> bytes, std::uint16_t start) {
    auto n = static_cast<std::uint16_t>(bytes.size());
    run(std::move(bytes), start, n);
  }
  // Disassembles the bytes at 0100h after an ORG line, compiles the result and gives the bytes
  // it assembles to, as hex; empty when it does not assemble.
  std::string reassembled(std::vector<std::uint8_t> bytes) {
    program({" ORG 100H", ""});
    lines.setCurrentLine(2);
    run(std::move(bytes), 0x100);
    if (compile().outcome != CompileResult::Outcome::ok) return "";
    std::string code;
    for (int i = 2; i <= lines.lineCount(); ++i) code += line(i).code();
    return code;
  }
  static std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    for (std::uint8_t b : bytes) s += hexText(b, 2);
    return s;
  }
  // The produced lines from `first` on as "CODE INSTRUCTION ;COMMENT" (the comment only when
  // the line has one), up to the empty last line.
  std::vector<std::string> shown(int first = 1) const {
    std::vector<std::string> out;
    for (int i = first; i < lines.lineCount(); ++i) {
      std::string s = line(i).code() + " " + line(i).instruction();
      if (line(i).hasExtension()) s += " ;" + std::string(line(i).extension());
      out.push_back(s);
    }
    return out;
  }
  std::vector<std::uint8_t> buffer;
  Disassembler disassembler{db, lines};
};

TEST_F(DisassemblerTest, DecodesValuesAsTheyAreShown) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint16_t start;
    const char* address;
    const char* code;
    const char* text;
  };
  const Case cases[] = {
      {{0x3E, 0x05}, 0x100, "0100", "3E05", "LD A,05H"},
      {{0x3E, 0xFF}, 0x100, "0100", "3EFF", "LD A,0FFH"},
      {{0x18, 0x80}, 0x200, "0200", "1880", "JR 0182H"},
      {{0x18, 0x7F}, 0x200, "0200", "187F", "JR 0281H"},
      {{0xDD, 0x36, 0x05, 0x10}, 0, "0000", "DD360510", "LD (IX+05H),10H"},
      {{0x2A, 0x34, 0x12}, 0, "0000", "2A3412", "LD HL,(1234H)"},
      {{0xED, 0x43, 0xCD, 0xAB}, 0, "0000", "ED43CDAB", "LD (0ABCDH),BC"},
      {{0xD3, 0xA0}, 0, "0000", "D3A0", "OUT (0A0H),A"},
      {{0xFD, 0xCB, 0xFB, 0x7E}, 0, "0000", "FDCBFB7E", "BIT 7,(IY+0FBH)"},
      {{0x08}, 0, "0000", "08", "EX AF,AF'"},
      // Hex values that would outgrow the instruction field are written in decimal.
      {{0xDD, 0x36, 0xA0, 0xFF}, 0, "0000", "DD36A0FF", "LD (IX+160),255"},
      {{0xFD, 0x36, 0x05, 0xA0}, 0, "0000", "FD3605A0", "LD (IY+5),160"},
      {{0xDD, 0x36, 0x7F, 0x80}, 0, "0000", "DD367F80", "LD (IX+7FH),80H"},
      {{0x10, 0xFE}, 0xFFFF, "FFFF", "10FE", "DJNZ 0FFFFH"},
  };
  for (const auto& c : cases) {
    program({""});
    run(c.bytes, c.start, 1, 1);
    EXPECT_EQ(line(1).address(), c.address) << c.text;
    EXPECT_EQ(line(1).code(), c.code) << c.text;
    EXPECT_EQ(line(1).instruction(), c.text);
    EXPECT_EQ(lines.lineCount(), 2);
    EXPECT_EQ(lines.currentLine(), 2);
    EXPECT_EQ(line(2).instruction(), "");
  }
}

// An opcode the database does not hold is written as data, one DEFB line per byte, the first
// marked "?????"; a prefix takes the byte it prefixes (DD CB takes four), so decoding resumes
// after the whole unknown instruction. Each result assembles back to the bytes.
TEST_F(DisassemblerTest, UnknownInstructionsStayAsTheirBytes) {
  using V = std::vector<std::string>;
  const std::pair<std::vector<std::uint8_t>, V> cases[] = {
      {{0xED, 0x70, 0x00}, V{"ED DEFB 0EDH ;?????", "70 DEFB 70H", "00 NOP"}},
      {{0xED, 0xFF}, V{"ED DEFB 0EDH ;?????", "FF DEFB 0FFH"}},
      {{0xDD, 0x7C, 0x7C}, V{"DD DEFB 0DDH ;?????", "7C DEFB 7CH", "7C LD A,H"}},
      {{0xCB, 0x30}, V{"CB DEFB 0CBH ;?????", "30 DEFB 30H"}},
      {{0xDD, 0xCB, 0x05, 0x47, 0x47},
       V{"DD DEFB 0DDH ;?????", "CB DEFB 0CBH", "05 DEFB 05H", "47 DEFB 47H", "47 LD B,A"}},
      // A prefix before a prefix is lost: the second one starts the instruction.
      {{0xFD, 0xDD, 0x21, 0x34, 0x12}, V{"FD DEFB 0FDH ;?????", "DD213412 LD IX,1234H"}},
      {{0xDD, 0xED, 0x44}, V{"DD DEFB 0DDH ;?????", "ED44 NEG"}},
      {{0xDD}, V{"DD DEFB 0DDH ;?????"}},
      // The spare encodings: their text would assemble to the usual form (2A, 22), so they
      // stay as data, named in the comment.
      {{0xED, 0x6B, 0x00, 0x80},
       V{"ED DEFB 0EDH ;LD HL,(8000H)", "6B DEFB 6BH", "00 DEFB 00H", "80 DEFB 80H"}},
      {{0xED, 0x63, 0x34, 0x12},
       V{"ED DEFB 0EDH ;LD (1234H),HL", "63 DEFB 63H", "34 DEFB 34H", "12 DEFB 12H"}},
  };
  for (const auto& [bytes, expected] : cases) {
    program({""});
    run(bytes, 0x10);
    EXPECT_EQ(shown(), expected) << hex(bytes);
    if (expected.size() > 1) {
      EXPECT_EQ(line(2).address(), "0011") << hex(bytes);
    }
    EXPECT_EQ(reassembled(bytes), hex(bytes));
  }
}

// An instruction cut by the end of the bytes is not completed from elsewhere nor read as
// another instruction: its bytes are unknown, all of them written as data.
TEST_F(DisassemblerTest, AnInstructionCutByTheEndIsUnknown) {
  using V = std::vector<std::string>;
  const std::pair<std::vector<std::uint8_t>, V> cases[] = {
      {{0xD2, 0x4E}, V{"D2 DEFB 0D2H ;?????", "4E DEFB 4EH"}},
      {{0xCC, 0x05}, V{"CC DEFB 0CCH ;?????", "05 DEFB 05H"}},
      {{0x00, 0x3E}, V{"00 NOP", "3E DEFB 3EH ;?????"}},
      {{0xDD, 0x36, 0x05}, V{"DD DEFB 0DDH ;?????", "36 DEFB 36H", "05 DEFB 05H"}},
      {{0xED, 0x43, 0xCD}, V{"ED DEFB 0EDH ;?????", "43 DEFB 43H", "CD DEFB 0CDH"}},
      {{0xFD, 0xCB, 0x05}, V{"FD DEFB 0FDH ;?????", "CB DEFB 0CBH", "05 DEFB 05H"}},
  };
  for (const auto& [bytes, expected] : cases) {
    program({""});
    run(bytes, 0);
    EXPECT_EQ(shown(), expected) << hex(bytes);
    EXPECT_EQ(reassembled(bytes), hex(bytes));
  }
}

// Every form of the database, each value byte taking each value of a table (all combinations
// where a form has two), disassembles to lines that assemble back to the same bytes.
TEST_F(DisassemblerTest, EveryFormWithEveryValueAssemblesBack) {
  const std::uint8_t values[] = {0x00, 0x05, 0x7F, 0x80, 0xA0, 0xFF};
  std::size_t checked = 0;
  for (int k = 1; k <= db.entryCount(); ++k) {
    const std::string op(db.entry(k).opcode);
    std::vector<std::size_t> slots;  // pairs that take a value
    for (std::size_t i = 0; i + 1 < op.size(); i += 2)
      if (op[i] == 'N' || op[i] == 'd') slots.push_back(i / 2);
    std::size_t combinations = 1;
    for (std::size_t i = 0; i < slots.size(); ++i) combinations *= std::size(values);
    for (std::size_t c = 0; c < combinations; ++c) {
      std::vector<std::uint8_t> bytes;
      for (std::size_t i = 0; i + 1 < op.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(parseHex(op.substr(i, 2))));
      std::size_t rest = c;
      for (std::size_t slot : slots) {
        bytes[slot] = values[rest % std::size(values)];
        rest /= std::size(values);
      }
      ASSERT_EQ(reassembled(bytes), hex(bytes))
          << line(2).instruction() << (line(2).cut() ? " (cut)" : "");
      ++checked;
    }
  }
  EXPECT_GT(checked, 2000u);
}

TEST_F(DisassemblerTest, JumpTargetsGetLabels) {
  // JR to itself; JP to a line made later; CALL to an address no line holds.
  run({0x18, 0xFE, 0xC3, 0x08, 0x02, 0xCD, 0x00, 0x90, 0x00}, 0x200);
  EXPECT_EQ(line(1).label(), "L1");
  EXPECT_EQ(line(1).instruction(), "JR L1");
  EXPECT_EQ(line(2).instruction(), "JP L2");
  EXPECT_EQ(line(3).instruction(), "CALL 9000H");
  EXPECT_EQ(line(4).label(), "L2");
  EXPECT_EQ(line(4).address(), "0208");
  EXPECT_EQ(disassembler.generatedLabels(), 2);
  // A further disassembly continues the count; a target with a label keeps it.
  lines.line(1).setLabel("LOOP");
  lines.setCurrentLine(lines.lineCount());
  run({0xC2, 0x00, 0x02, 0xC3, 0x09, 0x02}, 0x209);
  EXPECT_EQ(line(5).instruction(), "JP NZ,LOOP");
  EXPECT_EQ(line(6).instruction(), "JP L3");
  EXPECT_EQ(line(5).label(), "L3");
  // Clearing the source restarts the numbering.
  lines.clearSource();
  EXPECT_EQ(disassembler.generatedLabels(), 0);
}

// A generated name is none of the program's labels; the program then assembles.
TEST_F(DisassemblerTest, GeneratedLabelsAvoidThoseInUse) {
  program({" ORG 100H", "L1 NOP", "L3 NOP", ""});
  lines.setCurrentLine(4);
  // 0102 JP 0108H, 0105 JR 010AH, then NOPs at 0107..010A.
  run({0xC3, 0x08, 0x01, 0x18, 0x03, 0x00, 0x00, 0x00, 0x00}, 0x102);
  EXPECT_EQ(line(4).instruction(), "JP L2");
  EXPECT_EQ(line(5).instruction(), "JR L4");
  EXPECT_EQ(line(7).label(), "L2");
  EXPECT_EQ(line(9).label(), "L4");
  EXPECT_EQ(disassembler.generatedLabels(), 4);
  EXPECT_EQ(compile().outcome, CompileResult::Outcome::ok);
  // A name given since is passed over by the next disassembly too.
  lines.line(8).setLabel("L5");
  lines.setCurrentLine(lines.lineCount());
  run({0xC3, 0x0E, 0x01, 0x00}, 0x10B);
  EXPECT_EQ(line(10).instruction(), "JP L6");
  EXPECT_EQ(line(11).label(), "L6");
  EXPECT_EQ(compile().outcome, CompileResult::Outcome::ok);
}

// 600 jumps, each to the next: the first targets take labels up to the label table's capacity,
// counting the program's own; the rest stay addresses. The program assembles to the same bytes.
TEST_F(DisassemblerTest, TargetsStayAddressesWhenTheLabelTableIsFull) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 600; ++i) {
    auto next = static_cast<std::uint16_t>(0x100 + 3 * (i + 1));
    bytes.insert(bytes.end(), {0xC3, static_cast<std::uint8_t>(next & 0xFF),
                               static_cast<std::uint8_t>(next >> 8)});
  }
  bytes.push_back(0x00);
  program({" ORG 100H", "START NOP"});
  lines.setCurrentLine(2);
  run(bytes, 0x100);
  int labelled = 0;
  for (int i = 1; i <= lines.lineCount(); ++i) labelled += line(i).label().empty() ? 0 : 1;
  EXPECT_EQ(labelled, LabelTable::kCapacity);
  EXPECT_EQ(line(2).instruction(), "JP L1");
  EXPECT_EQ(line(2).label(), "START");
  EXPECT_EQ(line(2 + LabelTable::kCapacity - 2).instruction(), "JP L399");
  EXPECT_EQ(line(2 + LabelTable::kCapacity - 1).instruction(), "JP 05B0H");
  ASSERT_EQ(compile().outcome, CompileResult::Outcome::ok);
  std::string code;
  for (int i = 2; i <= lines.lineCount(); ++i) code += line(i).code();
  EXPECT_EQ(code, hex(bytes));
}

// The program SDCC built (tests/symbols/fixtures/sdcc) with the names of its NoICE file: each
// function's line carries its name, calls and jumps use them, the variable outside the output
// stays an address with its name beside it, and the source assembles to the linker's bytes.
TEST_F(DisassemblerTest, AnSdccProgramShowsItsNames) {
  const std::filesystem::path dir = std::filesystem::path(KAVRI_SYMBOL_FIXTURES) / "sdcc";
  std::vector<std::uint8_t> image;
  ASSERT_TRUE(
      readObjectFile(dir / "prog.ihx", [&](std::uint16_t a, std::span<const std::uint8_t> b) {
        image.resize(std::max<std::size_t>(image.size(), a - 0x200u + b.size()));
        std::copy(b.begin(), b.end(), image.begin() + (a - 0x200));
      }));
  const Opened<SymbolFile> noi = readSymbolFile(dir / "prog.noi");
  ASSERT_TRUE(noi);
  SymbolTable symbols;
  (void)symbols.add("prog.noi", *noi);
  disassembler.setSymbols(&symbols);
  program({" ORG 200H", ""});
  lines.setCurrentLine(2);
  run(image, 0x200);
  std::vector<std::string> got;
  for (int i = 2; i < lines.lineCount(); ++i) {
    std::string s = line(i).label() + " " + line(i).instruction();
    if (line(i).hasExtension()) s += " ;" + std::string(line(i).extension());
    got.push_back(s);
  }
  const std::vector<std::string> want = {"_twice ADD A,A",
                                         " RET",
                                         "_sum_to LD C,A",
                                         " LD DE,0000H",
                                         " LD B,01H",
                                         "L1 LD A,C",
                                         " SUB B",
                                         " RET C",
                                         " PUSH BC",
                                         " PUSH DE",
                                         " LD A,B",
                                         " CALL _twice",
                                         " POP DE",
                                         " POP BC",
                                         " LD L,A",
                                         " LD H,00H",
                                         " ADD HL,DE",
                                         " EX DE,HL",
                                         " INC B",
                                         " JR L1",
                                         "_main LD A,0AH",
                                         " CALL _sum_to",
                                         " LD (9000H),DE ;_result",
                                         "L2 JR L2"};
  EXPECT_EQ(got, want);
  ASSERT_EQ(compile().outcome, CompileResult::Outcome::ok);
  std::string code;
  for (int i = 2; i <= lines.lineCount(); ++i) code += line(i).code();
  EXPECT_EQ(code, hex(image));
}

// After a Compile the ORG line shows the address it sets; the jump's target is the line that
// holds the code there, not the ORG line.
TEST_F(DisassemblerTest, AJumpTargetIsALineWithCode) {
  program({" ORG 200H", ""});
  ASSERT_EQ(compile().outcome, CompileResult::Outcome::ok);
  ASSERT_EQ(line(1).address(), "0200");
  lines.setCurrentLine(2);
  run({0x00, 0xC3, 0x00, 0x02}, 0x200);
  EXPECT_EQ(line(1).label(), "");
  EXPECT_EQ(line(2).label(), "L1");
  EXPECT_EQ(line(3).instruction(), "JP L1");
}

// A name that cannot be the line's label, and an operand's name that cannot replace its
// value, go into the comment; names stand only for exact addresses.
TEST_F(DisassemblerTest, NamesThatCannotBeLabelsGoIntoTheComment) {
  SymbolTable symbols;
  SymbolFile f;
  f.symbols = {{"_a_long_name", 0x100}, {"OLD", 0x103},   {".__.ABS.", 0x105, true},
               {"_tab", 0x106},         {"_far", 0x8000}, {"HL", 0x109}};
  (void)symbols.add("p.noi", f);
  disassembler.setSymbols(&symbols);
  program({" ORG 100H", "OLD NOP", ""});
  lines.setCurrentLine(3);
  // 0100 LD HL,0106H; 0103 CALL 8000H; 0106 LD (0106H),A; 0109 LD BC,0107H; 010C NOP
  run({0x21, 0x06, 0x01, 0xCD, 0x00, 0x80, 0x32, 0x06, 0x01, 0x01, 0x07, 0x01, 0x00}, 0x100);
  EXPECT_EQ(shown(3), (std::vector<std::string>{
                          "210601 LD HL,_tab ;_a_long_name:", "CD0080 CALL 8000H ;OLD: _far",
                          "320601 LD (_tab),A", "010701 LD BC,0107H ;HL:", "00 NOP"}));
  EXPECT_EQ(line(5).label(), "_tab");
  EXPECT_EQ(line(3).label(), "");
  disassembler.setSymbols(nullptr);
  lines.setCurrentLine(lines.lineCount());
  run({0x21, 0x06, 0x01}, 0x10D);
  EXPECT_EQ(line(8).instruction(), "LD HL,0106H");
}

// A call to a routine whose name cannot be its label goes to a new label, and the call's
// comment still names the routine; a target labelled with its own name needs no comment.
TEST_F(DisassemblerTest, ACallToALongNamedRoutineNamesItInTheComment) {
  SymbolTable symbols;
  SymbolFile f;
  f.symbols = {{"_count_table", 0x106}, {"_main", 0x100}};
  (void)symbols.add("p.noi", f);
  disassembler.setSymbols(&symbols);
  program({" ORG 100H", ""});
  lines.setCurrentLine(2);
  // 0100 CALL 0106H; 0103 JP 0100H; 0106 RET
  run({0xCD, 0x06, 0x01, 0xC3, 0x00, 0x01, 0xC9}, 0x100);
  EXPECT_EQ(shown(2), (std::vector<std::string>{"CD0601 CALL L1 ;_count_table", "C30001 JP _main",
                                                "C9 RET ;_count_table:"}));
  disassembler.setSymbols(nullptr);
}

TEST_F(DisassemblerTest, LeadingZeroOfATargetIsReplacedToo) {
  std::vector<std::uint8_t> bytes(0x12, 0x00);
  bytes[0] = 0xC3;
  bytes[1] = 0x10;
  bytes[2] = 0xA0;
  run(bytes, 0xA000);
  EXPECT_EQ(line(1).instruction(), "JP L1");
  EXPECT_EQ(line(15).address(), "A010");
  EXPECT_EQ(line(15).label(), "L1");
}

TEST_F(DisassemblerTest, FirstLineKeepsLabelAndCommentLaterLinesAreReset) {
  program({" ORG 100H", "START NOP", "OLD LD A,5"});
  lines.setExtension(2, "comment");
  lines.setExtension(3, "stale");
  lines.setCurrentLine(2);
  run({0x00, 0x76}, 0x100);
  EXPECT_EQ(line(2).label(), "START");
  EXPECT_EQ(line(2).extension(), "comment");
  EXPECT_EQ(line(3).label(), "");
  EXPECT_FALSE(line(3).hasExtension());
  EXPECT_EQ(line(3).instruction(), "HALT");
  EXPECT_EQ(lines.lineCount(), 4);
  EXPECT_EQ(line(1).instruction(), "ORG 100H");
}

TEST_F(DisassemblerTest, StopRules) {
  // A count of 0 still decodes one instruction, whole.
  run({0x21, 0x34, 0x12, 0x00}, 0, 0);
  EXPECT_EQ(lines.lineCount(), 2);
  EXPECT_EQ(line(1).code(), "213412");
  // One line at the end of the program (run control's call).
  program({" ORG 100H", " NOP"});
  lines.setCurrentLine(2);
  run(std::vector<std::uint8_t>(50, 0x00), 0x100, 50, 1);
  EXPECT_EQ(lines.lineCount(), 3);
  EXPECT_EQ(lines.currentLine(), 3);
  // The output ends before the line limit.
  program({""});
  run(std::vector<std::uint8_t>(8000, 0x00), 0);
  EXPECT_EQ(lines.lineCount(), LineTable::kLineLimit - 1);
  EXPECT_EQ(line(lines.lineCount()).instruction(), "");
  EXPECT_EQ(line(lines.lineCount() - 1).address(), hexText(LineTable::kLineLimit - 3, 4));
  // Output starting at the last slot ends there, without passing the limit.
  ASSERT_TRUE(lines.allocateLine(LineTable::kLineLimit));
  lines.setLineCount(LineTable::kLineLimit);
  lines.setCurrentLine(LineTable::kLineLimit);
  run({0x00, 0x00}, 0);
  EXPECT_EQ(lines.lineCount(), LineTable::kLineLimit);
  EXPECT_EQ(line(LineTable::kLineLimit).instruction(), "NOP");
}

TEST_F(DisassemblerTest, OutOfMemoryEndsTheOutputAtTheLastLine) {
  Heap small(LineTable::kRecordSize * 3);
  LineTable table(small, [this](std::string_view m) { alerts.emplace_back(m); });
  table.clearSource();
  Disassembler d(db, table);
  std::vector<std::uint8_t> bytes(10, 0x00);
  d.disassemble(bytes, 0, 10, 100, ui);
  EXPECT_EQ(table.lineCount(), 3);
  EXPECT_EQ(table.line(3).instruction(), "NOP");
  EXPECT_EQ(alerts, std::vector<std::string>{" Out of Memory "});
}

TEST_F(DisassemblerTest, ShowsItsWindow) {
  run({0x00, 0x00}, 0);
  EXPECT_EQ(ui.calls.front(), "open 30,10,60,15  Loading ");
  for (const char* c :
       {"at 1,1 DeCompiling", "at 1,3 bytes:", "at 1,4 lines:", "at 7,3    2", "at 7,4    3"})
    EXPECT_NE(std::find(ui.calls.begin(), ui.calls.end(), c), ui.calls.end()) << c;
  EXPECT_EQ(ui.calls.back(), "close");
}

// Random bytes of every length: the lines' codes are exactly the bytes used, in order, at
// consecutive addresses.
TEST_F(DisassemblerTest, RandomBuffersDecodeIntoConsecutiveLines) {
  std::mt19937 rng(1234);
  auto check = [&](std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    program({""});
    run(bytes, 0xFF00, static_cast<std::uint16_t>(n));
    std::string codes;
    std::uint16_t address = 0xFF00;
    for (int i = 1; i < lines.lineCount(); ++i) {
      ASSERT_EQ(line(i).address(), hexText(address, 4));
      ASSERT_FALSE(line(i).instruction().empty());
      codes += line(i).code();
      address = static_cast<std::uint16_t>(address + line(i).code().size() / 2);
    }
    std::string expected;
    for (std::size_t i = 0; i < codes.size() / 2; ++i) expected += hexText(bytes[i], 2);
    ASSERT_EQ(codes, expected) << n;
    if (lines.lineCount() < LineTable::kLineLimit - 1) {
      ASSERT_GE(codes.size() / 2, n);
    }
  };
  for (std::size_t n = 0; n <= 300; ++n) check(n);
  check(8000);
}

}  // namespace
}  // namespace kavri::test
