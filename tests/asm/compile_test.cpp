#include <algorithm>
#include <map>
#include <sstream>
#include <tuple>

#include "asm/object_file.h"
#include "asm_fixture.h"
#include "base/numfmt.h"

namespace kavri::test {
namespace {

class CompileTest : public AsmFixture {
 protected:
  CompileResult run(int keyAtPoll = 0) {
    ui = RecordingUi(keyAtPoll);
    return assembler.compile(ui, {[this] { ++prunes; }, [this] { ++transfers; }});
  }
  bool called(const std::string& call) const {
    return std::find(ui.calls.begin(), ui.calls.end(), call) != ui.calls.end();
  }
  int prunes = 0;
  int transfers = 0;
};

TEST_F(CompileTest, ForwardReferencesGetTheirFinalAddresses) {
  program({" ORG 100H", " JP LATER", " LD A,5", "LATER NOP", " JR LATER", " END"});
  lines.setCurrentLine(2);
  CompileResult r = run();
  EXPECT_EQ(r.outcome, CompileResult::Outcome::ok);
  EXPECT_FALSE(lines.needsCompile());
  EXPECT_EQ(line(2).code(), "C30501");
  EXPECT_EQ(line(3).code(), "3E05");
  EXPECT_EQ(line(4).address(), "0105");
  EXPECT_EQ(line(5).code(), "18FD");
  EXPECT_EQ(lines.currentLine(), 2);
  EXPECT_EQ(prunes, 1);
  EXPECT_EQ(transfers, 1);
  EXPECT_TRUE(ui.errors.empty());
  EXPECT_EQ(ui.openWindows, 0);
  // The window and its progress texts.
  EXPECT_EQ(ui.calls.front(), "open 30,10,50,15 Compiling");
  for (const char* c : {"at 1,2 Making Buf Lab", "at 1,3 Line:", "at 1,2 Step:", "at 6,2    1",
                        "at 6,2    2", "at 6,3    5"})
    EXPECT_TRUE(called(c)) << c;
}

TEST_F(CompileTest, FormsChosenByAValueFollowTheValueFromPassToPass) {
  // Pass 1 reads the equates after them as 0; the later passes take their values, which choose
  // another form of RST, IM and BIT and give the other instructions their values.
  program({" ORG 100H", " RST VEC", " IM MODE", " BIT NUM,A", " LD A,VAL", " LD (IX+OFF),A",
           " LD (IX-OFF),B", " BIT 3,(IX+OFF)", "VEC = 8", "MODE = 2", "NUM = 3", "VAL = 7",
           "OFF = 5", " END"});
  CompileResult r = run();
  EXPECT_EQ(r.outcome, CompileResult::Outcome::ok);
  EXPECT_EQ(line(2).code(), "CF");
  EXPECT_EQ(line(3).code(), "ED5E");
  EXPECT_EQ(line(4).code(), "CB5F");
  EXPECT_EQ(line(5).code(), "3E07");
  EXPECT_EQ(line(6).code(), "DD7705");
  EXPECT_EQ(line(7).code(), "DD70FB");
  // A number chooses BIT 3 once; the label after it still gives its value in every pass.
  EXPECT_EQ(line(8).code(), "DDCB055E");
  EXPECT_EQ(line(9).address(), "0111");
}

TEST_F(CompileTest, DuplicateLabelStopsAtTheSecondLine) {
  program({" ORG 100H", "X NOP", " NOP", "X NOP"});
  CompileResult r = run();
  EXPECT_EQ(r.outcome, CompileResult::Outcome::error);
  EXPECT_EQ(r.code, kDuplicateLabel);
  EXPECT_EQ(ui.errors, std::vector<std::string>{"Duplicate Label"});
  EXPECT_EQ(lines.currentLine(), 4);
  EXPECT_TRUE(lines.needsCompile());
  EXPECT_EQ(prunes + transfers, 0);
  EXPECT_EQ(ui.openWindows, 0);
}

TEST_F(CompileTest, ErrorOfPassTwoIsReportedAndLaterLinesKeepPassOne) {
  program({" ORG 100H", " LD A,5", " LD A,300", " LD B,6"});
  lines.line(2).setErrorMark(true);
  CompileResult r = run();
  EXPECT_EQ(r.outcome, CompileResult::Outcome::error);
  EXPECT_EQ(r.line, 3);
  EXPECT_EQ(ui.errors, std::vector<std::string>{"Num. range"});
  EXPECT_EQ(lines.currentLine(), 3);
  EXPECT_TRUE(lines.needsCompile());
  EXPECT_FALSE(line(2).errorMark());
  EXPECT_EQ(line(4).code(), "0606");  // from pass 1
  EXPECT_EQ(prunes + transfers, 0);
  EXPECT_EQ(ui.openWindows, 0);
}

TEST_F(CompileTest, EveryErrorCodeReachesTheErrorBox) {
  struct Case {
    const char* instruction;
    const char* message;
  };
  const Case cases[] = {{"MOV A,B", "Ist. code"},
                        {"JP NOWHERE", "1st operand"},
                        {"LD A,NOWHERE", "2nd operand"},
                        {"LD X,Y", "1st and 2nd operand"},
                        {"LD A,256", "Num. range"}};
  for (const auto& c : cases) {
    program({" ORG 0", std::string(" ") + c.instruction});
    run();
    EXPECT_EQ(ui.errors, std::vector<std::string>{c.message}) << c.instruction;
  }
  program({" NOP", " NOP"});
  run();
  EXPECT_EQ(ui.errors, std::vector<std::string>{"Num. range"});
  EXPECT_EQ(lines.currentLine(), 1);
}

TEST_F(CompileTest, EndStopsThePassesButEndWithOperandDoesNot) {
  program({" ORG 100H", " END X", " LD A,5", " END", " MOV A,B", "X NOP"});
  EXPECT_EQ(run().outcome, CompileResult::Outcome::ok);
  EXPECT_EQ(line(3).code(), "3E05");
  EXPECT_EQ(line(5).code(), "");
  EXPECT_FALSE(labels.value("X"));  // the label pass stopped at END too
}

TEST_F(CompileTest, PassesRunUntilEveryValueSettles) {
  struct Case {
    std::vector<std::string> text;
    int line;  // the line checked
    const char* code;
  };
  const Case cases[] = {
      // An ORG whose address comes later moves the label a jump before it refers to.
      {{" ORG 100H", " JP X", " ORG Y", "X NOP", "Y = 200H"}, 2, "C30002"},
      // Equates that refer forward, one behind the other.
      {{" ORG 100H", "A1 = A2", "A2 = A3", "A3 = 7", " LD A,A1"}, 5, "3E07"},
      {{" ORG 100H", " LD HL,E1", "E1 = E2+1", "E2 = E3+1", "E3 = E4+1", "E4 = 10H"}, 2, "211300"},
  };
  for (const auto& c : cases) {
    program(c.text);
    CompileResult r = run();
    EXPECT_EQ(r.outcome, CompileResult::Outcome::ok) << c.text[1];
    EXPECT_FALSE(lines.needsCompile()) << c.text[1];
    EXPECT_EQ(line(c.line).code(), c.code) << c.text[1];
  }
}

TEST_F(CompileTest, APassRunsAgainOnlyWhenALabelChangedAfterThePassReadIt) {
  // The passes shown in the window: "Step:" and the pass number at column 6 of row 2.
  auto passes = [this] {
    int n = 0;
    while (called("at 6,2 " + std::string(n + 1 < 10 ? "   " : "  ") + std::to_string(n + 1))) ++n;
    return n;
  };
  struct Case {
    std::vector<std::string> text;
    int passes;
    int line;  // the line checked
    const char* code;
  };
  const Case cases[] = {
      // No label, or forward references only: pass 2 reads every value as it stays.
      {{" ORG 100H", " LD A,5", " NOP"}, 2, 2, "3E05"},
      {{" ORG 100H", " JP LATER", " LD A,5", "LATER NOP", " JR LATER"}, 2, 2, "C30501"},
      // Pass 2 changes A2 after line 2 read it: a third pass, and no fourth.
      {{" ORG 100H", "A1 = A2", "A2 = A3", "A3 = 7", " LD A,A1"}, 3, 5, "3E07"},
      // A line that reads its own label before it sets it.
      {{" ORG 100H", " JP X", " ORG Y", "X JR X", "Y = 200H"}, 3, 4, "18FE"},
  };
  for (const auto& c : cases) {
    program(c.text);
    CompileResult r = run();
    EXPECT_EQ(r.outcome, CompileResult::Outcome::ok) << c.text[1];
    EXPECT_EQ(passes(), c.passes) << c.text[1];
    EXPECT_EQ(line(c.line).code(), c.code) << c.text[1];
  }
}

TEST_F(CompileTest, ValueThatNeverSettlesIsAnError) {
  program({" ORG 100H", " LD A,X", "X = X+1", " NOP"});
  CompileResult r = run();
  EXPECT_EQ(r.outcome, CompileResult::Outcome::error);
  EXPECT_EQ(r.cause, CompileResult::Cause::unsettled);
  EXPECT_EQ(r.line, 3);
  EXPECT_EQ(ui.errors, std::vector<std::string>{"Num. range"});
  EXPECT_EQ(lines.currentLine(), 3);
  EXPECT_TRUE(lines.needsCompile());
  EXPECT_EQ(prunes + transfers, 0);
  EXPECT_EQ(ui.openWindows, 0);
}

TEST_F(CompileTest, CutLineIsMarkedAndStopsCompile) {
  program({" ORG 100H", "TABLE NOP", " LD HL,TABLE+100H", " NOP", "LONGLABEL1 NOP", " NOP"});
  ASSERT_TRUE(line(3).cut());
  CompileResult r = run();
  EXPECT_EQ(r.outcome, CompileResult::Outcome::error);
  EXPECT_EQ(r.cause, CompileResult::Cause::cut);
  EXPECT_EQ(r.line, 3);
  EXPECT_EQ(r.code, kNumRange);
  EXPECT_EQ(ui.errors, std::vector<std::string>{"Num. range"});
  EXPECT_EQ(lines.currentLine(), 3);
  EXPECT_TRUE(lines.needsCompile());
  for (int l = 1; l <= 6; ++l) EXPECT_EQ(line(l).errorMark(), l == 3 || l == 5) << l;
  EXPECT_EQ(prunes + transfers, 0);
  EXPECT_EQ(ui.openWindows, 0);
}

TEST_F(CompileTest, ListingAddressesAgreeWithTheObject) {
  // Every byte of every line stands in the object file at the address the line shows.
  program({" ORG 100H", " NOP", " END X", " LD A,5", "M DEFM", " ORG 200H", " END 5", " DEFW 1"});
  lines.setExtension(5, "AB");
  ASSERT_EQ(run().outcome, CompileResult::Outcome::ok);
  std::map<std::size_t, std::uint8_t> memory;
  std::istringstream object(objectFileText(lines));
  readObjectRecords(object, [&](std::uint16_t address, std::span<const std::uint8_t> data) {
    for (std::size_t i = 0; i < data.size(); ++i) memory[address + i] = data[i];
  });
  std::size_t bytes = 0;
  for (int l = 1; l <= lines.lineCount(); ++l) {
    const std::string b = lineBytes(line(l));
    const std::size_t at = parseHex(line(l).address());
    for (std::size_t i = 0; i < b.size(); ++i, ++bytes)
      EXPECT_EQ(memory[at + i], static_cast<std::uint8_t>(b[i])) << "line " << l;
  }
  EXPECT_EQ(bytes, 7u);
  EXPECT_EQ(memory.size(), 7u);
  EXPECT_EQ(line(4).address(), "0101");
}

TEST_F(CompileTest, OneLineProgramIsNotCompiled) {
  program({" ORG 100H"});
  lines.setNeedsCompile(false);
  EXPECT_EQ(run().outcome, CompileResult::Outcome::notRun);
  EXPECT_FALSE(lines.needsCompile());
  EXPECT_TRUE(ui.calls.empty());
  EXPECT_EQ(prunes + transfers, 0);
  EXPECT_EQ(line(1).address(), "");
}

TEST_F(CompileTest, KeyInLabelPassStillRunsPassOne) {
  program({" ORG 100H", "A NOP", "B NOP", "C NOP"});
  CompileResult r = run(2);  // the key waits at the second line of the label pass
  EXPECT_EQ(r.outcome, CompileResult::Outcome::interrupted);
  EXPECT_TRUE(lines.needsCompile());
  EXPECT_EQ(labels.count(), 0);          // line 2's label was never added
  EXPECT_EQ(line(4).address(), "0102");  // pass 1 ran
  EXPECT_FALSE(called("at 6,2    2"));   // pass 2 did not
  EXPECT_EQ(ui.polls, 2) << "pass 1 reads no key after the one that stopped Compile";
  EXPECT_EQ(prunes, 0);
  EXPECT_EQ(transfers, 1);
  EXPECT_EQ(ui.openWindows, 0);
}

TEST_F(CompileTest, KeyInPassOneSkipsPassTwo) {
  program({" ORG 100H", " NOP", " NOP", " NOP"});
  CompileResult r = run(4 + 3);  // four label-pass polls, then the third line of pass 1
  EXPECT_EQ(r.outcome, CompileResult::Outcome::interrupted);
  EXPECT_TRUE(lines.needsCompile());
  EXPECT_EQ(line(2).address(), "0100");
  EXPECT_EQ(line(3).address(), "");
  EXPECT_FALSE(called("at 6,2    2"));
  EXPECT_EQ(prunes, 0);
  EXPECT_EQ(transfers, 1);
}

TEST_F(CompileTest, SaveLabelWritesUnderscoreLabelsSorted) {
  program({" ORG 100H", "_B NOP", "A NOP", "_A NOP", "_START NOP", "_ NOP"});
  ASSERT_EQ(run().outcome, CompileResult::Outcome::ok);
  TempDir dir;
  ASSERT_TRUE(saveLabelFile(labels, dir.path() / "P.LBL"));
  EXPECT_EQ(dir.read("P.LBL"),
            "_            = 0104H\r\n"
            "_A           = 0102H\r\n"
            "_B           = 0100H\r\n"
            "_START       = 0103H\r\n");
  EXPECT_EQ(labels.name(1), "A");  // the sort reordered the table itself
  LabelTable empty(heap);
  ASSERT_TRUE(saveLabelFile(empty, dir.path() / "E.LBL"));
  EXPECT_EQ(dir.read("E.LBL"), "");
  EXPECT_FALSE(saveLabelFile(empty, dir.path() / "missing" / "E.LBL"));
}

// The command line's report: every error in line order. The label pass goes past a cut line
// (the passes report it) and past a duplicate label (then no pass runs); a value that does not
// settle is reported alone; nothing after END counts.
TEST_F(CompileTest, EveryErrorReportListsTheErrorsInLineOrder) {
  using C = ErrorCause;
  const struct {
    std::vector<std::string> text;
    std::vector<std::tuple<int, int, C>> errors;
  } cases[] = {
      {{" ORG 100H", " LDX", " LD A,300", "TABLE NOP", " LD HL,TABLE+100H", " JR FAR", " LD B,C",
        " EX HL,AF", " END", " LDX"},
       {{2, kIstCode, C::code},
        {3, kNumRange, C::code},
        {5, kNumRange, C::cut},
        {6, kFirstOperand, C::code},
        {8, kBothOperands, C::code}}},
      {{" ORG 0", "X NOP", " LDX", "X NOP", "LONGLABEL1 NOP", "X NOP"},
       {{4, kDuplicateLabel, C::code}, {5, kNumRange, C::cut}, {6, kDuplicateLabel, C::code}}},
      {{" ORG 100H", " LDX", " LD A,X", "X = X+1"}, {{4, kNumRange, C::unsettled}}},
      {{" ORG 100H", " JP LATER", "LATER NOP"}, {}},
  };
  for (const auto& c : cases) {
    program(c.text);
    ui = RecordingUi();
    const CompileResult r = assembler.compile(ui, {}, ErrorReport::every);
    std::vector<std::tuple<int, int, C>> got;
    for (const LineError& e : r.errors) got.emplace_back(e.line, e.code, e.cause);
    EXPECT_EQ(got, c.errors) << c.text[1];
    if (c.errors.empty()) {
      EXPECT_EQ(r.outcome, CompileResult::Outcome::ok);
      continue;
    }
    EXPECT_EQ(r.outcome, CompileResult::Outcome::error);
    EXPECT_EQ(std::tuple(r.line, r.code, r.cause), c.errors.front()) << c.text[1];
    EXPECT_EQ(lines.currentLine(), r.line);
    EXPECT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.openWindows, 0);
  }
}

// Where the program's Compile reaches the passes, both reports run the same passes: the same
// first error and the same code in every line.
TEST_F(CompileTest, TheFirstErrorIsTheSameInBothReports) {
  const std::vector<std::vector<std::string>> programs = {
      {" ORG 100H", " JP LATER", " LDX", " LD A,300", "LATER NOP", " JR LATER"},
      {" ORG 100H", " LD A,X", " JR FAR", "X = 300", " NOP"},
      {" ORG 100H", " LD A,X", "X = X+1", " LDX"},
  };
  for (const auto& text : programs) {
    program(text);
    const CompileResult first = run();
    std::vector<std::string> codes;
    for (int l = 1; l <= lines.lineCount(); ++l)
      codes.push_back(line(l).address() + line(l).code());
    program(text);
    ui = RecordingUi();
    const CompileResult every = assembler.compile(ui, {}, ErrorReport::every);
    ASSERT_EQ(first.outcome, CompileResult::Outcome::error) << text[1];
    ASSERT_FALSE(every.errors.empty());
    EXPECT_EQ(std::tuple(first.line, first.code, first.cause),
              std::tuple(every.line, every.code, every.cause))
        << text[1];
    EXPECT_TRUE(first.errors.empty());
    for (int l = 1; l <= lines.lineCount(); ++l)
      EXPECT_EQ(line(l).address() + line(l).code(), codes[static_cast<std::size_t>(l - 1)]) << l;
  }
}

TEST_F(CompileTest, LabelTableOverflowIsADuplicateLabel) {
  // The 401st label: a new name finds the table full, a name the table has is a duplicate.
  struct Case {
    std::string last;
    CompileResult::Cause cause;
    std::string box;
  };
  const Case cases[] = {
      {"L401", CompileResult::Cause::labelTableFull,
       "Duplicate Label (the label table holds 400 labels)"},
      {"L7", CompileResult::Cause::code, "Duplicate Label"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    std::vector<std::string> text = {" ORG 0"};
    for (int i = 1; i <= LabelTable::kCapacity; ++i)
      text.push_back("L" + std::to_string(i) + " NOP");
    text.push_back(c.last + " NOP");
    program(text);
    ui.errors.clear();
    CompileResult r = run();
    EXPECT_EQ(r.code, kDuplicateLabel);
    EXPECT_EQ(r.cause, c.cause);
    EXPECT_EQ(ui.errors, std::vector<std::string>{c.box});
    EXPECT_EQ(lines.currentLine(), LabelTable::kCapacity + 2);
  }
}

TEST_F(CompileTest, LinesThatAssembleButLikelyMeanSomethingElseAreWarnedOf) {
  struct Case {
    std::vector<std::string> program;
    std::vector<std::string> box;
    int warnings;
  };
  const Case cases[] = {
      // Stored with its colon, X: is no label X: the warning names the line where it stands.
      {{" ORG 100H", " NOP", "X: NOP", " JP X:"}, {"a label ends in ':' (line 3)"}, 1},
      {{" ORG 100H", "M DEFM 'it''s'", "N DEFM 'it''s'"},
       {"a message holds a doubled apostrophe (line 2)"},
       2},
      {{" ORG 100H", "M DEFM 'it's'", "Q NOP ;X: 'a''b'"}, {}, 0},
      {{" ORG 100H", " NOP", " END", "X: NOP"}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program[2]);
    program(c.program);
    lines.setCurrentLine(1);
    ui.errors.clear();
    const CompileResult r = run();
    EXPECT_EQ(r.outcome, CompileResult::Outcome::ok);
    EXPECT_EQ(ui.errors, c.box);
    EXPECT_EQ(r.warnings, c.warnings);
    EXPECT_EQ(lines.currentLine(), 1) << "a run starts from the current line: it stays";
  }
  // With an error the error is shown; the warnings are still counted.
  program({" ORG 100H", "X: NOP", " LD A,300"});
  ui.errors.clear();
  const CompileResult r = run();
  EXPECT_EQ(ui.errors, std::vector<std::string>{"Num. range"});
  EXPECT_EQ(r.warningLine, 2);
}

}  // namespace
}  // namespace kavri::test
