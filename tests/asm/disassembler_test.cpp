#include <random>

#include "asm_fixture.h"
#include "base/numfmt.h"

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
      {{0xED, 0x6B, 0x00, 0x80}, 0, "0000", "ED6B0080", "LD HL,(8000H)"},
      {{0x10, 0xFE}, 0xFFFF, "FFFF", "10FE", "DJNZ 0FFFFH"},
      {{0xED, 0xFF}, 0, "0000", "ED", "?????"},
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

TEST_F(DisassemblerTest, UnknownBytesAreSkippedOneAtATime) {
  run({0xED, 0xFF, 0xDD, 0xCB, 0x05, 0x47}, 0x10);
  const char* texts[] = {"?????", "RST 38H", "?????", "RLC L", "LD B,A"};
  ASSERT_EQ(lines.lineCount(), 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(line(i + 1).instruction(), texts[i]);
  EXPECT_EQ(line(4).address(), "0013");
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
