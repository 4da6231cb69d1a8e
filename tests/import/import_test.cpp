// What the converted program says: numbers in KAVRI's spellings, labels, comments, the renames,
// and the report of what could not be converted or does not fit.
#include <algorithm>

#include "import_fixture.h"
#include "source/line_table.h"

namespace kavri::test {
namespace {

// Imports a program of one file, p.asm. Tests that need a second file or the folder's path call
// importFiles themselves.
ImportResult importText(const std::string& text) {
  TempDir dir;
  return importFiles(dir, {{"p.asm", text}});
}

// The converted lines after line 1 (the ORG), as the source file holds them.
std::vector<std::string> body(const ImportResult& r) {
  std::vector<std::string> lines = sourceLines(r);
  // Erasing from an empty vector would be undefined, hence the check.
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

TEST(Import, ValuesAreWrittenAsKavriReadsThem) {
  struct Case {
    const char* source;
    const char* written;  // the line as the source file holds it
  };
  // A number that is only respelled gets no comment; a value that had to be worked out keeps its
  // source text beside it. So 0x41 becomes plain 41H, while 17o becomes 0FH with ;ld a,17o.
  // Hexadecimal that starts with a letter gets a leading 0. Sums of labels and numbers stay
  // symbolic, but high tab becomes a number.
  const Case cases[] = {
      {"ld a,0x41", "         LD A,41H"},
      {"ld a,$41", "         LD A,41H"},
      {"ld a,#ff", "         LD A,0FFH"},
      {"ld a,&h7f", "         LD A,7FH"},
      {"ld a,%101", "         LD A,101B"},
      {"ld a,0FFh", "         LD A,0FFH"},
      {"ld a,12d", "         LD A,12"},
      {"ld a,17o", "         LD A,0FH     ;ld a,17o"},
      {"ld a,'A'", "         LD A,41H     ;ld a,'A'"},
      {"ld a,2*3", "         LD A,6       ;ld a,2*3"},
      {"ld a,-1", "         LD A,0FFH    ;ld a,-1"},
      {"ld hl,-1", "         LD HL,0FFFFH ;ld hl,-1"},
      {"ld hl,tab+2", "         LD HL,TAB+2"},
      {"ld hl,2 + tab", "         LD HL,2+TAB"},
      {"ld hl,tab+-2", "         LD HL,TAB-2"},
      {"ld hl,(tab-1)", "         LD HL,(TAB-1)"},
      {"ld a,high tab", "         LD A,90H     ;ld a,high tab"},
      {"jr $", "         JR 9000H     ;jr $"},
      {"ld (ix - 128),255", "         LD (IX-128),255"},
      {"ld (iy+o),1", "         LD (IY+O),1"},
      {"ld (ix-o),1", "         LD (IX-O),1"},
      {"ld (iy+o+o),1", "         LD (IY+O+O),1"},
      {"ld a,(ix)", "         LD A,(IX)"},
      {"db 'A'", "         DEFM         'A'"},
      {"db -1, 2*3", "         DEFB 0FFH    ;-1"},
      {"db 2*3", "         DEFB 6       ;2*3"},
      {"dw tab, 5", "         DEFW TAB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const ImportResult r =
        importText("o equ 3\n\torg 9000h\n\t" + std::string(c.source) + "\ntab:\tnop\n");
    ASSERT_GE(r.lines.size(), 3u);
    // The body leaves out the ORG, so index 0 is the equate O = 3 and index 1 the converted case.
    EXPECT_EQ(body(r)[1], c.written) << "after O = 3";
    EXPECT_EQ(r.count(ImportMessage::Kind::notConverted), 0);
    EXPECT_EQ(r.checkFailure, "");
  }
}

// Label, instruction and comment share a line when its columns allow it; otherwise the converter
// spreads them over several, keeping their order.
TEST(Import, LabelsCommentsAndMessagesGoWhereTheLineHasRoom) {
  const ImportResult r = importText(
      "; the header\n"
      "\torg 100h\n"
      "start:\n"
      "\tld a,1 ; one\n"
      "alone: ; a label with a comment\n"
      "\tnop\n"
      "msg:\tdb \"Hi\", 13, 0 ; a message\n"
      "\tjp start ; " +
      std::string(60, 'x') + " " + std::string(20, 'y') +
      "\n"
      "tail:\n");
  // START had a line to itself and moves onto the next instruction, but ALONE has its own comment
  // and stays apart. DEFM puts its string in the comment column, so MSG and its comment need a
  // line before it, and the three values of the DB get one line each. The last comment has 82
  // characters after the semicolon, more than one line takes, and is broken at the space between
  // the x and y runs. TAIL has no instruction after it to join.
  EXPECT_EQ(sourceLines(r), (std::vector<std::string>{
                                "         ORG 100H",
                                "                      ; the header",
                                "START    LD A,1       ; one",
                                "ALONE                 ; a label with a comment",
                                "         NOP",
                                "MSG                   ; a message",
                                "         DEFM         'Hi'",
                                "         DEFB 13",
                                "         DEFB 0",
                                "         JP START     ; " + std::string(60, 'x'),
                                "                      ;" + std::string(20, 'y'),
                                "TAIL",
                            }));
}

TEST(Import, LineOneIsAnOrg) {
  struct Case {
    const char* source;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // Comments and equates may stand before the first ORG: it becomes line 1.
      {"; c\nx equ 1\n\torg 100h\n\tnop\n",
       {"         ORG 100H", "                      ; c", "X        = 1", "         NOP"}},
      // Code before any ORG starts at 0, where the other assemblers start.
      {"\tnop\n\torg 100h\n\tnop\n",
       {"         ORG 0", "         NOP", "         ORG 100H", "         NOP"}},
      {"", {"         ORG 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(sourceLines(importText(c.source)), c.lines);
  }
}

TEST(Import, LongLabelsAreRenamedAndListed) {
  // All three long names begin with print_st. The label of exactly that name fits and keeps it, so
  // the other two have their eighth character replaced by a number. Labels are written in
  // capitals, which makes x and X collide; the first keeps X and the second becomes X1.
  const ImportResult r = importText(
      "\torg 100h\nprint_string:\tret\nprint_status:\tcall print_string\nprint_st:\tjp "
      "print_status\nx:\tjr print_st\nX:\tjr x\n");
  EXPECT_EQ(
      messagesOf(r, ImportMessage::Kind::renamed),
      (std::vector<std::string>{"2: renamed print_string to PRINT_S1",
                                "3: renamed print_status to PRINT_S2", "6: renamed X to X1"}));
  EXPECT_EQ(
      sourceLines(r),
      (std::vector<std::string>{
          "         ORG 100H",
          std::string(22, ' ') + ";labels renamed to fit 8 characters (source name = name here):",
          std::string(22, ' ') + ";print_string = PRINT_S1, print_status = PRINT_S2, X = X1",
          "PRINT_S1 RET",
          "PRINT_S2 CALL PRINT_S1",
          "PRINT_ST JP PRINT_S2",
          "X        JR PRINT_ST",
          "X1       JR X",
      }));
}

// One program with a failure of each kind. The conversion goes on after each of them, so a single
// run lists them all, and the source text survives as a comment.
TEST(Import, WhatCannotBeConvertedIsListedAndKeptAsComments) {
  TempDir dir;
  const ImportResult r = importFiles(dir, {{"bad.asm",
                                            "\torg 8000h\n"
                                            "start:\tsll b\n"
                                            "\tld a,ixh\n"
                                            "\tld hl,missing\n"
                                            "\tld a,1 << 3 + 1\n"
                                            "\trept count\n"
                                            "\tnop\n"
                                            "\tendm\n"
                                            "\tinclude \"nofile.inc\"\n"
                                            "\tfrobnicate 1,2\n"
                                            "\tif undefined_thing\n"
                                            "\tnop\n"
                                            "\tendif\n"
                                            "\tld a,(ix+300)\n"
                                            "\tdb 300\n"
                                            "\tjp start\n"}});
  EXPECT_EQ(
      messagesOf(r, ImportMessage::Kind::notConverted),
      (std::vector<std::string>{
          "2: not converted: KAVRI's instruction set has no SLL: start:  sll b",
          "3: not converted: KAVRI's instruction set has no LD with these operands: ld a,ixh",
          "4: not converted: missing is not defined: ld hl,missing",
          std::string("5: not converted: the value depends on the assembler: 16 in C's operator ") +
              "order, 9 in pasmo's (parentheses make it clear): ld a,1 << 3 + 1",
          "6: not converted: count is not defined before it: rept count",
          "9: not converted: cannot read the file nofile.inc: include \"nofile.inc\"",
          "10: not converted: unknown instruction or directive frobnicate: frobnicate 1,2",
          std::string("11: not converted: the condition names undefined_thing, which is not ") +
              "defined before it: if undefined_thing",
          "14: not converted: the index displacement 300 is out of range: ld a,(ix+300)"}));
  EXPECT_EQ(messagesOf(r, ImportMessage::Kind::warning),
            (std::vector<std::string>{
                "15: warning: the value 300 does not fit a byte: its low byte is written"}));
  EXPECT_EQ(r.messages.front().file, (dir.path() / "bad.asm").string());
  // Each names the line of the converted program where its comment stands.
  std::vector<int> at;
  for (const ImportMessage& m : r.messages) at.push_back(m.convertedLine);
  EXPECT_EQ(at, (std::vector<int>{2, 3, 4, 6, 8, 11, 12, 13, 16, 18}));
  // LD HL,nn takes 3 bytes from 8000H, so the next ORG is 8003H; LD A,n takes 2, giving 8005H, and
  // LD A,(IX+d) takes 3, giving 8008H. The skipped REPT and IF blocks, the INCLUDE and the unknown
  // word have no known size and add no ORG. DEFB 300 is written as it is, with a warning, because
  // the line itself can be converted.
  EXPECT_EQ(sourceLines(r), (std::vector<std::string>{
                                "         ORG 8000H",
                                "START                 ;not converted: start:  sll b",
                                "                      ;not converted: ld a,ixh",
                                "                      ;not converted: ld hl,missing",
                                // The lines whose size is known keep their space: the lines after
                                // them stay where the original has them.
                                "         ORG 8003H    ;the space of the line not converted above",
                                "                      ;not converted: ld a,1 << 3 + 1",
                                "         ORG 8005H    ;the space of the line not converted above",
                                "                      ;not converted: rept count",
                                "                      ;nop",
                                "                      ;endm",
                                "                      ;not converted: include \"nofile.inc\"",
                                "                      ;not converted: frobnicate 1,2",
                                "                      ;not converted: if undefined_thing",
                                "                      ;nop",
                                "                      ;endif",
                                "                      ;not converted: ld a,(ix+300)",
                                "         ORG 8008H    ;the space of the line not converted above",
                                "         DEFB 300",
                                "         JP START",
                            }));
  EXPECT_EQ(importer::summaryText(r),
            "16 lines read, 19 lines written, 0 labels renamed, 9 lines not converted, 1 warning");
  // Lines left out as comments are no failure of the check; what was written still has to pass it.
  EXPECT_EQ(r.checkFailure, "");
  // The DEFB takes 8008H, so the JP's opcode, C3, comes next.
  EXPECT_EQ(kavriImage(r).at(0x8009), 0xC3) << "JP START where the original has it";
}

// `instructions` NOPs, `comments` comment lines and `labels` labelled NOPs after an ORG.
std::string programOf(int instructions, int comments, int labels) {
  std::string text = "\torg 100h\n";
  for (int i = 0; i < instructions; ++i) text += "\tnop\n";
  for (int i = 0; i < comments; ++i) text += "; note\n";
  for (int i = 0; i < labels; ++i) text += "l" + std::to_string(i) + ":\tnop\n";
  return text;
}

TEST(Import, AProgramOverTheLimitsIsReportedWithItsNumbers) {
  struct Case {
    std::string source;
    bool fits;
    std::string text;
  };
  // The first two cases sit exactly on a limit: 2999 NOPs and the ORG make 3000 lines, and 400
  // labels are just allowed. In the third, 2995 + 10 + 1 gives 3006 lines, of which 10 are
  // comments. The last has only 402 lines, so the labels alone make it too large.
  const Case cases[] = {
      {programOf(2999, 0, 0), true, ""},
      {programOf(0, 0, 400), true, ""},
      {programOf(2995, 10, 0), false,
       "the converted program has 3006 lines and 0 labels; KAVRI holds 3000 lines and 400 "
       "labels. 10 of the lines are comment lines: drop comment lines from the source, or "
       "split it into sources of their own, each assembled on its own, and join their object "
       "files with EXTOGG"},
      // Far over the limit: the lines past twice the limit are counted, not kept.
      {programOf(7000, 0, 0), false,
       "the converted program has 7001 lines and 0 labels; KAVRI holds 3000 lines and 400 "
       "labels. 0 of the lines are comment lines: drop comment lines from the source, or split "
       "it into sources of their own, each assembled on its own, and join their object files "
       "with EXTOGG"},
      {programOf(0, 0, 401), false,
       "the converted program has 402 lines and 401 labels; KAVRI holds 3000 lines and 400 "
       "labels. 0 of the lines are comment lines: drop comment lines from the source, or split "
       "it into sources of their own, each assembled on its own, and join their object files "
       "with EXTOGG"},
  };
  for (const Case& c : cases) {
    // The trace shows the size, as the source itself runs to thousands of lines.
    SCOPED_TRACE(c.source.size());
    const ImportResult r = importText(c.source);
    EXPECT_EQ(r.fits(), c.fits);
    EXPECT_EQ(c.fits ? "" : importer::limitsText(r), c.text);
  }
}

TEST(Import, MacrosAreWrittenOutAtEachUse) {
  // The definition stands before the ORG in the source and follows it here as comments. Each use
  // also leaves its call as a comment, which carries the label START, and then the body with reg
  // replaced by the argument. The comment inside the macro comes along at each use.
  const ImportResult r = importText(
      "twice macro reg\n\tinc reg\n\tinc reg ; twice\n\tendm\n\torg 100h\nstart:\ttwice a\n"
      "\ttwice b\n");
  EXPECT_EQ(sourceLines(r), (std::vector<std::string>{
                                "         ORG 100H",
                                "                      ;twice macro reg",
                                "                      ;inc reg",
                                "                      ;inc reg ; twice",
                                "                      ;endm",
                                "START                 ;twice a",
                                "         INC A",
                                "         INC A        ; twice",
                                "                      ;twice b",
                                "         INC B",
                                "         INC B        ; twice",
                            }));
}

TEST(Import, NestedIncludesEndAtTheirLimit) {
  TempDir dir;
  const ImportResult r = importFiles(dir, {{"p.asm", "\torg 100h\n\tinclude \"p.inc\"\n"},
                                           {"p.inc", "\tnop\n\tinclude \"p.inc\"\n"}});
  const auto notConverted = messagesOf(r, ImportMessage::Kind::notConverted);
  ASSERT_EQ(notConverted.size(), 1u);
  EXPECT_EQ(notConverted[0],
            "2: not converted: INCLUDE nested more than 32 deep: include \"p.inc\"");
  EXPECT_EQ(kavriImage(r).size(), 32u) << "a NOP from each level";
}

TEST(Import, WarningsNameTheReadingTheyChose) {
  struct Case {
    const char* source;
    const char* warning;
  };
  // Where pasmo and z80asm read a backslash differently, the importer picks one reading and names
  // both. A string of several characters keeps the backslash; a lone '\n' is taken as one escaped
  // character. Values too large are cut: 300 is 12CH and leaves 2CH, and 70000 is 11170H and
  // leaves 1170H.
  const Case cases[] = {
      {"\tdb 'a\\tb'",
       "2: warning: a backslash in single quotes is kept as it is, as pasmo keeps it (z80asm "
       "reads an escape)"},
      {"\tdb '\\n'",
       "2: warning: '\\' in single quotes is read as an escape, as z80asm reads it (pasmo keeps "
       "the backslash)"},
      {"\tld a,300", "2: warning: the value 300 does not fit: its low byte is taken"},
      {"\tdw 70000",
       "2: warning: the value 70000 does not fit 16 bits: its low 16 bits are written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const ImportResult r = importText("\torg 100h\n" + std::string(c.source) + "\n");
    EXPECT_EQ(messagesOf(r, ImportMessage::Kind::warning), std::vector<std::string>{c.warning});
    // A warning goes with a line that was converted, so it must not add to the count of failures.
    EXPECT_EQ(r.count(ImportMessage::Kind::notConverted), 0);
  }
}

// Spellings neither oracle has: what they are written as.
TEST(Import, SpellingsOfOtherAssemblers) {
  struct Case {
    const char* source;
    std::vector<std::string> lines;  // after the ORG
  };
  // Only the first true branch of the IF is written: the second ELSEIF is true as well but comes
  // too late, and the conditional lines themselves leave no trace. A #define without a value
  // becomes 1. The string of .asciz gets its closing zero as a DEFB. Directives that produce no
  // code, such as PUBLIC and .z80, stay as comments.
  const Case cases[] = {
      {"\tif 0\n\tnop\n\telseif 1\n\thalt\n\telseif 1\n\tdi\n\telse\n\tei\n\tendif\n",
       {"         HALT"}},
      {"#define FAST\n#define SPEED 3\n#ifdef FAST\n\tld a,SPEED\n#endif\n",
       {"FAST     = 1", "SPEED    = 3", "         LD A,SPEED"}},
      {"\t.asciz \"ok\"\n", {"         DEFM         'ok'", "         DEFB 00H"}},
      // A name given two values is no label: each use is written as its value then.
      {"n = 1\n\tdb n\nn = 2\n\tdb n\n",
       {"                      ;n = 1", "         DEFB 01H     ;n", "                      ;n = 2",
        "         DEFB 02H     ;n"}},
      {"\tpublic x\n\t.z80\nx:\tnop\n",
       {"                      ;public x", "                      ;.z80", "X        NOP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const ImportResult r = importText("\torg 100h\n" + std::string(c.source));
    EXPECT_EQ(body(r), c.lines);
    EXPECT_EQ(r.count(ImportMessage::Kind::notConverted), 0);
  }
}

// KAVRI's assembler stops at END before it reads the line's label.
TEST(Import, ALabelOnTheEndLineStandsBeforeIt) {
  const ImportResult r = importText("\torg 100h\n\tjr last\nlast:\tend\n");
  // The label gets a line of its own ahead of END, where the assembler still reads it; the JR
  // needs it defined.
  EXPECT_EQ(body(r), (std::vector<std::string>{"         JR LAST", "LAST", "         END"}));
  EXPECT_EQ(r.checkFailure, "");
}

TEST(Import, RenamesLongerThanACommentAreWrapped) {
  // The entry in the list of renames would be 90 + 3 + 8 = 101 characters long, too much for the
  // 70 a comment holds, so it has to be spread over several lines.
  const std::string name(90, 'x');
  const ImportResult r = importText("\torg 100h\n" + name + ":\tjp " + name + "\n");
  for (const importer::ConvertedLine& l : r.lines) EXPECT_LE(l.extension.size(), 70u);
  EXPECT_EQ(body(r).back(), "XXXXXXXX JP XXXXXXXX");
}

TEST(Import, AMacroThatRunsAwayIsCutWithAMessage) {
  // Each use of grow calls it twice more, so the number of expansions can double with every level.
  // A limit on depth alone would let that grow enormous; the total number of lines is what stops
  // it.
  const ImportResult r =
      importText("grow macro\n\tnop\n\tgrow\n\tgrow\n\tendm\n\torg 100h\n\tgrow\n");
  const auto notConverted = messagesOf(r, ImportMessage::Kind::notConverted);
  ASSERT_FALSE(notConverted.empty());
  // The message about the cut is looked for at the end, since others may come before it.
  EXPECT_NE(notConverted.back().find("the program runs to more than 10000 lines with its "
                                     "macros and repeats; the rest is left out"),
            std::string::npos)
      << notConverted.back();
}

// With the condition true, four NOPs put there at 104h, which makes it false; without them there
// is 100h, which makes it true again. The passes swing between the two for ever, so the importer
// has to stop by itself and say so.
TEST(Import, ValuesThatDoNotSettleAreReported) {
  // The IF moves the label it asks about: no layout agrees with itself.
  const ImportResult r = importText(
      "\torg 100h\n\tif there < 103h\n\tnop\n\tnop\n\tnop\n\tnop\n\tendif\nthere:\tnop\n");
  EXPECT_FALSE(r.settled);
  const auto notConverted = messagesOf(r, ImportMessage::Kind::notConverted);
  ASSERT_FALSE(notConverted.empty());
  EXPECT_EQ(notConverted.front(),
            "0: not converted: the values still change from one pass to the next (a value that "
            "depends on itself?); the lines are written with those of the last pass");
}

TEST(Import, TheConvertedProgramFillsTheLineTable) {
  const ImportResult r = importText("\torg 100h\nmsg:\tdb 'Hi'\n");
  Heap heap;
  LineTable lines(heap, [](std::string_view) {});
  lines.clearSource();
  ASSERT_TRUE(importer::fillLineTable(r, lines));
  EXPECT_EQ(lines.lineCount(), 2);
  // The label, the instruction and the string land in separate fields. The string is held without
  // its quotes, which are added when the line is written as source text.
  EXPECT_EQ(lines.line(2).label(), "MSG");
  EXPECT_EQ(lines.line(2).instruction(), "DEFM");
  EXPECT_EQ(lines.line(2).extension(), "Hi");
  // A table just filled has not been assembled yet, so it must ask for a compile.
  EXPECT_TRUE(lines.needsCompile());
  // A heap too small for the lines says so.
  Heap tiny(LineTable::kRecordSize);
  LineTable small(tiny, [](std::string_view) {});
  small.clearSource();
  EXPECT_FALSE(importer::fillLineTable(importText("\torg 1\n\tnop\n\tnop\n"), small));
}

}  // namespace
}  // namespace kavri::test
