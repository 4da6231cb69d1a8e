/*
 * Checks the assembler against expected machine code, addresses and error codes, and the label
 * table's limits without an assembler. The assembler cases mostly load a short program, assemble
 * its lines from the top and read the results back from the line table. The order matters, because
 * a line takes its address from what went before it. Labels outlive a program() call, so tests
 * that add the same name in each round clear the table in between.
 */
#include "asm_fixture.h"

namespace kavri::test {
namespace {

class AssemblerTest : public AsmFixture {
 protected:
  // Assembles `instruction` on line 2 after ORG 100H (after `before` lines).
  AsmResult one(const std::string& instruction) {
    program({" ORG 100H", " " + instruction});
    assembler.assembleLine(1);
    return assembler.assembleLine(2);
  }
};

TEST_F(AssemblerTest, EvaluatesNumbersLabelsSumsAndDifferences) {
  ASSERT_TRUE(labels.add("START"));
  labels.setValue("START", "0100");
  ASSERT_TRUE(labels.add("FFH"));
  labels.setValue("FFH", "1234");
  struct Case {
    const char* text;
    std::optional<std::uint16_t> value;
  };
  // A number needs a leading digit, so FFH is the label and 0FFH is 255. A final B means binary
  // (101B is 5), and 12B fails on its 2. Values wrap at 16 bits: 70000 - 65536 is 4464, and 2-3
  // gives FFFFh. Sums run from left to right, so 10-2-3 is 8-3, or 5. A leading sign, a blank at
  // either end or a missing term gives no value.
  const Case cases[] = {
      {"0FFH", 255},   {"0ffh", 255},   {"255", 255},       {"101B", 5},        {"0BH", 11},
      {"12B", {}},     {"FFH", 0x1234}, {"70000", 4464},    {"12345H", 0x2345}, {"START+2", 0x102},
      {"5-3", 2},      {"-5", {}},      {"10-2-3", 5},      {"1+10-2-3", 6},    {"2-3", 0xFFFF},
      {"0FFFFH+2", 1}, {"UNDEF", {}},   {"", {}},           {" 5", {}},         {"5 ", {}},
      {"1G", {}},      {"0G1H", {}},    {"START-START", 0}, {"5+", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(assembler.evaluate(c.text), c.value) << c.text;
}

TEST_F(AssemblerTest, EncodesInstructionsAndReportsCodes) {
  struct Case {
    const char* instruction;
    int code;
    const char* codeText;  // checked when the code is 0
  };
  // The error code tells where matching failed: an unknown or lower-case mnemonic gives kIstCode,
  // an operand that fits no form gives the code for its position, and a value too large for its
  // field gives kNumRange. RST and IM take fixed values only, so RST 9 and IM 3 are operand
  // errors, not range errors. Displacements run from -128 to 255: -5 is stored as 256-5, or FBh,
  // and 200 as C8h. In the IX and IY bit instructions the displacement comes before the last
  // opcode byte.
  const Case cases[] = {
      {"LD HL,1234H", 0, "213412"},
      {"LD A,5", 0, "3E05"},
      {"LD A,B", 0, "78"},
      {"ADD A,(HL)", 0, "86"},
      {"SUB B", 0, "90"},
      {"AND (IX+5)", 0, "DDA605"},
      {"CP 10H", 0, "FE10"},
      {"SBC HL,DE", 0, "ED52"},
      {"EX AF,AF'", 0, "08"},
      {"EX (SP),IX", 0, "DDE3"},
      {"JP (HL)", 0, "E9"},
      {"JP (IY)", 0, "FDE9"},
      {"JP 1234H", 0, "C33412"},
      {"IN A,(10H)", 0, "DB10"},
      {"IN B,(C)", 0, "ED40"},
      {"OUT (C),A", 0, "ED79"},
      {"OUT (20H),A", 0, "D320"},
      {"IM 2", 0, "ED5E"},
      {"RST 38H", 0, "FF"},
      {"LD A,I", 0, "ED57"},
      {"LD R,A", 0, "ED4F"},
      {"LD (IX+5),10H", 0, "DD360510"},
      {"LD (1234H),HL", 0, "223412"},
      {"LD HL,(1234H)", 0, "2A3412"},
      {"LD (1234H),SP", 0, "ED733412"},
      {"LD A,(5)", 0, "3A0500"},
      {"BIT 7,(IY+2)", 0, "FDCB027E"},
      {"RET", 0, "C9"},
      {"RET PE", 0, "E8"},
      {"NOP", 0, "00"},
      {"LD A,(IX+255)", 0, "DD7EFF"},
      {"LD A,(IX+300)", kNumRange, ""},
      {"LD A,300", kNumRange, ""},
      {"OUT (100H),A", kNumRange, ""},
      {"MOV A,B", kIstCode, ""},
      {"ld a,b", kIstCode, ""},
      {"LD A, 5", kSecondOperand, ""},
      {"LD A,UNDEF", kSecondOperand, ""},
      {"JP UNDEF", kFirstOperand, ""},
      {"LD X,Y", kBothOperands, ""},
      {"DJNZ", kFirstOperand, ""},
      {"RET X", kFirstOperand, ""},
      {"IM 3", kFirstOperand, ""},
      // A form with two operands never matches one.
      {"LD A", kSecondOperand, ""},
      {"JP NZ", kSecondOperand, ""},
      {"BIT 3", kSecondOperand, ""},
      {"OUT (C)", kSecondOperand, ""},
      {"IN A", kSecondOperand, ""},
      {"ADD HL", kSecondOperand, ""},
      {"LD (1234H)", kSecondOperand, ""},
      {"EX DE", kSecondOperand, ""},
      {"INC A", 0, "3C"},
      {"JP (IX)", 0, "DDE9"},
      // Negative and omitted displacements, restart addresses in any notation.
      {"LD A,(IX-5)", 0, "DD7EFB"},
      {"LD (IY-128),7", 0, "FD368007"},
      {"LD A,(IX-129)", kNumRange, ""},
      {"LD A,(IX-0)", 0, "DD7E00"},
      {"LD (IX-5),A", 0, "DD77FB"},
      {"LD A,(IX)", 0, "DD7E00"},
      {"BIT 1,(IY)", 0, "FDCB004E"},
      {"LD (IX),5", 0, "DD360005"},
      {"RST 8", 0, "CF"},
      {"RST 56", 0, "FF"},
      {"RST 0", 0, "C7"},
      {"RST 00H", 0, "C7"},
      {"RST 9", kFirstOperand, ""},
      {"IM 02H", 0, "ED5E"},
      {"LD (IX+160),255", 0, "DD36A0FF"},
      {"LD A,(IY+200)", 0, "FD7EC8"},
  };
  for (const auto& c : cases) {
    AsmResult r = one(c.instruction);
    EXPECT_EQ(r.code, c.code) << c.instruction;
    // The flag and the code must agree: an error is set exactly when the code is not 0.
    EXPECT_EQ(r.error, c.code != 0) << c.instruction;
    if (c.code == 0) {
      EXPECT_EQ(line(2).code(), c.codeText) << c.instruction;
      EXPECT_EQ(line(2).address(), "0100") << c.instruction;
    }
  }
}

TEST_F(AssemblerTest, RegisterNamesWinOverLabelsOfTheSameName) {
  // These labels are legal to add, so only the operand matching can keep them apart from registers
  // and conditions.
  for (const char* name : {"B", "HL", "C", "NZ"}) ASSERT_TRUE(labels.add(name));
  labels.setValue("B", "0012");
  EXPECT_FALSE(one("LD A,B").error);
  // 78 is the register form; taking the label would have given 3E12.
  EXPECT_EQ(line(2).code(), "78");
  EXPECT_FALSE(one("JP (HL)").error);
  EXPECT_EQ(line(2).code(), "E9");
  EXPECT_FALSE(one("JR C,100H").error);
  // C is the condition here, and the jump to its own address is 0100h - 0102h, or -2, stored as
  // FEh.
  EXPECT_EQ(line(2).code(), "38FE");
  EXPECT_FALSE(one("CALL NZ,B").error);
  // CALL has no register form for its target, so here B is the label: 0012h, low byte first.
  EXPECT_EQ(line(2).code(), "C41200");
}

TEST_F(AssemblerTest, RelativeJumpLimitsBothWays) {
  // JR at 0100h is two bytes long: displacements count from 0102h.
  struct Case {
    const char* target;
    int code;
    const char* codeText;
  };
  // The limits are -128 and 127: 0181h - 0102h is 7Fh and fits, 0182h gives 80h and does not.
  // Backwards, 0082h gives -128, stored as 80h, and 0081h is one too far.
  const Case cases[] = {
      {"181H", 0, "187F"},    {"182H", kNumRange, ""}, {"82H", 0, "1880"},
      {"81H", kNumRange, ""}, {"100H", 0, "18FE"},     {"DJNZ 0", kNumRange, ""},
  };
  for (const auto& c : cases) {
    std::string text = c.target;
    // The DJNZ case is a whole instruction; the other entries are targets and get JR in front.
    if (text.rfind("DJNZ", 0) != 0) text = "JR " + text;
    AsmResult r = one(text);
    EXPECT_EQ(r.code, c.code) << c.target;
    if (c.code == 0) {
      EXPECT_EQ(line(2).code(), c.codeText) << c.target;
    }
  }
  // Across the top of memory the address wraps.
  program({" ORG 0FFF0H", " JR 5"});
  assembler.assembleLine(1);
  EXPECT_FALSE(assembler.assembleLine(2).error);
  // The next instruction would be at FFF2h, and from there to 0005h is 13h bytes across the wrap.
  EXPECT_EQ(line(2).code(), "1813");
}

TEST_F(AssemblerTest, InstructionOnLineOneIsRefused) {
  program({" NOP", " NOP"});
  // With no line before it, an instruction has no address to start from, so neither code nor
  // address is stored.
  EXPECT_EQ(assembler.assembleLine(1).code, kNumRange);
  EXPECT_EQ(line(1).code(), "");
  EXPECT_EQ(line(1).address(), "");
}

TEST_F(AssemblerTest, DirectivesSetAddressesCodesAndLabels) {
  program({"BEGIN ORG 100H", " DEFB 300", " DEFW 1234H", "MSG DEFM", "HERE ", "X = 10",
           " EXTOGG LIB", "W DEFB 1,2", " ORG", " DEFB", " DEFW UNDEF", " END X", " END"});
  lines.setExtension(4, "Hello");
  for (const char* n : {"BEGIN", "MSG", "HERE", "X", "W"}) ASSERT_TRUE(labels.add(n));
  struct Expect {
    int line;
    int code;
    const char* address;
    const char* codeText;
  };
  // DEFB keeps the low byte, so 300 becomes 2Ch. A DEFB or DEFW with a bad operand reports an
  // error but still takes its space as zeros: the DEFB at 0000h puts the DEFW at 0001h, and its
  // two bytes put END at 0003h. An ORG without a value falls back to 0000h.
  const Expect expected[] = {
      {1, 0, "0100", ""},
      {2, 0, "0100", "2C"},
      {3, 0, "0101", "3412"},
      {4, 0, "0103", ""},
      {5, 0, "0108", ""},
      {6, 0, "0108", ""},
      {7, 0, "0108", ""},
      {8, kNumRange, "0108", "00"},
      {9, kNumRange, "0000", ""},
      {10, kNumRange, "0000", "00"},
      {11, kNumRange, "0001", "0000"},
      {12, 0, "0003", ""},
  };
  for (const auto& e : expected) {
    AsmResult r = assembler.assembleLine(e.line);
    EXPECT_EQ(r.code, e.code) << "line " << e.line;
    EXPECT_EQ(line(e.line).address(), e.address) << "line " << e.line;
    EXPECT_EQ(line(e.line).code(), e.codeText) << "line " << e.line;
  }
  EXPECT_EQ(labels.value("BEGIN"), 0x100);
  EXPECT_EQ(labels.value("MSG"), 0x103);
  EXPECT_EQ(labels.value("HERE"), 0x108);
  // "=" gives the label its operand, not the address of the line, which stays 0108h.
  EXPECT_EQ(labels.value("X"), 10);
}

TEST_F(AssemblerTest, LinesThatCannotSayWhatWasWrittenAreRefused) {
  // A message belongs in apostrophes (the extension); a DEFM operand would give no bytes.
  program({" ORG 100H", " DEFM \"dq\"", " NOP"});
  assembler.assembleLine(1);
  EXPECT_EQ(assembler.assembleLine(2).code, kFirstOperand);
  EXPECT_EQ(line(2).code(), "");
  // A cut instruction or label: the stored text is not the source line. TABLE is 0100h, so the
  // cut LD HL,TABLE+100 would assemble.
  struct Case {
    const char* text;
    int code;
  };
  // LD HL,TABLE+100H has sixteen characters and loses its last; LD HL,TABLE+10H has fifteen and
  // fits. The middle case is cut in its label instead.
  for (const Case c : {Case{" LD HL,TABLE+100H", kNumRange}, Case{"VERYLONGLABEL NOP", kNumRange},
                       Case{" LD HL,TABLE+10H", 0}}) {
    program({"TABLE ORG 100H", c.text});
    ASSERT_TRUE(labels.add("TABLE"));
    assembler.assembleLine(1);
    EXPECT_EQ(line(2).cut(), c.code != 0) << c.text;
    EXPECT_EQ(assembler.assembleLine(2).code, c.code) << c.text;
    if (c.code != 0) {
      EXPECT_EQ(line(2).code(), "") << c.text;
    }
    // add() refuses a name already there, so TABLE must go before the next round adds it.
    labels.clear();
  }
}

TEST_F(AssemblerTest, DirectivesWithoutValueOnLineOneStartAtZero) {
  // The empty entry is a label alone on its line. For "= 5" the line's address is still 0000,
  // whatever value the label gets.
  for (const char* first : {"DEFB 1", "DEFW 1", "DEFM", "", "EXTOGG LIB", "= 5"}) {
    program({std::string("L ") + first, " NOP"});
    ASSERT_TRUE(labels.add("L"));
    assembler.assembleLine(1);
    EXPECT_EQ(line(1).address(), "0000") << first;
    labels.clear();
  }
}

TEST_F(AssemblerTest, ChangingAnInstructionIntoADirectiveDropsItsCode) {
  program({" ORG 100H", " LD A,5"});
  assembler.assembleLine(1);
  assembler.assembleLine(2);
  ASSERT_EQ(line(2).code(), "3E05");
  lines.line(2).setInstruction("DEFM");
  assembler.assembleLine(2);
  // DEFM without a message has no bytes, so the earlier 3E05 must not remain.
  EXPECT_EQ(line(2).code(), "");
}

TEST_F(AssemblerTest, FailedLineTakesNoSpace) {
  // Q is no known label, so the displacement has no value. The line still has its address and BAD
  // still gets it, but NOP follows at the same 0100h.
  program({" ORG 100H", "BAD LD A,(IX+Q)", " NOP"});
  ASSERT_TRUE(labels.add("BAD"));
  for (int i = 1; i <= 3; ++i) assembler.assembleLine(i);
  EXPECT_EQ(line(2).code(), "");
  EXPECT_EQ(line(2).address(), "0100");
  EXPECT_EQ(line(3).address(), "0100");
  EXPECT_EQ(labels.value("BAD"), 0x100);
}

TEST(LabelTable, RefusesDuplicatesAFullTableAndAnEmptyHeap) {
  Heap heap;
  LabelTable labels(heap);
  EXPECT_TRUE(labels.add("A"));
  EXPECT_FALSE(labels.add("A"));
  EXPECT_EQ(labels.value("A"), 0);
  labels.setValue("NONE", "1234");
  // Setting a value for an unknown name must not create it, whereas a label just added already has
  // the value 0.
  EXPECT_FALSE(labels.value("NONE"));
  // "A" fills the first place, so counting from 2 fills the table exactly.
  for (int i = 2; i <= LabelTable::kCapacity; ++i) ASSERT_TRUE(labels.add("L" + std::to_string(i)));
  EXPECT_FALSE(labels.add("ONEMORE"));
  const std::size_t used = heap.usedBytes();
  labels.clear();
  // Each label costs one record on the heap, and clear() must give all of them back.
  EXPECT_EQ(heap.usedBytes(), used - LabelTable::kCapacity * LabelTable::kRecordSize);

  // There is room for one record, so the second label is refused by the heap long before the table
  // is full.
  Heap tiny(LabelTable::kRecordSize);
  LabelTable small(tiny);
  EXPECT_TRUE(small.add("ONE"));
  EXPECT_FALSE(small.add("TWO"));
}

}  // namespace
}  // namespace kavri::test
