// Checks the database against an independent assembler: every entry's form with sample values
// must give the same bytes here and there, and every encoding must disassemble to a text that
// assembles back to it.
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "asm_fixture.h"
#include "base/numfmt.h"

namespace kavri::test {
namespace {

// The shell's exit status tells whether pasmo is on the path; without it the comparing tests are
// skipped, not failed.
bool havePasmo() {
  return std::system("command -v pasmo >/dev/null 2>&1") == 0;
}

// The sample bytes of an entry: dd = 05, NN = 12, NNNN = 1234h, dj = +10h.
std::string sampleCode(std::string_view opcode) {
  std::string op(opcode);
  // NNNN has to come before NN, which would otherwise match its first half. The word is stored low
  // byte first, so ED63NNNN becomes ED633412. The search is case-sensitive, so the placeholder dd
  // does not match a DD byte.
  for (auto [ph, value] : {std::pair{"NNNN", "3412"}, {"dd", "05"}, {"NN", "12"}, {"dj", "10"}}) {
    auto at = op.find(ph);
    if (at != std::string::npos) op.replace(at, std::string(ph).size(), value);
  }
  return op;
}

// The entry's form with the sample values; a relative target is written as the label of its
// own line plus 18, which is a displacement of 10h.
std::string sampleText(const InstructionDatabase& db, int k, const std::string& label) {
  const auto& e = db.entry(k);
  // Blanks in a template mark the place of the value, two for a word and one for a byte. A
  // template that breaks off after "(" gets its closing parenthesis with the value, so "(" and two
  // blanks become (1234H). The label is followed by +18 because a relative jump counts from the
  // end of its two bytes: 18-2 is 16, or 10h.
  auto operand = [&](std::string t) {
    auto blank = t.find(' ');
    if (blank == std::string::npos) return t;
    std::size_t width = t.find("  ") != std::string::npos ? 2 : 1;
    std::string value = width == 2                                 ? "1234H"
                        : e.opcode.find("dj") != std::string::npos ? label + "+18"
                        : t.rfind("(I", 0) == 0                    ? "05H"
                                                                   : "12H";
    if (blank > 0 && t[blank - 1] == '(') value += ')';
    return t.replace(blank, width, value);
  };
  std::string text(db.mnemonic(e.mnemonic));
  std::string first(db.operandTemplate(e.first)), second(db.operandTemplate(e.second));
  if (!first.empty()) text += ' ' + operand(first);
  if (!second.empty()) text += ',' + operand(second);
  return text;
}

class OracleTest : public AsmFixture {};

// Both assemblers get the same instructions in the same order from 100h. Entry k stands on line
// k+1, after the ORG line, and its address less 100h is its offset in pasmo's output.
TEST_F(OracleTest, EveryEntryAssemblesAsPasmoAssemblesIt) {
  if (!havePasmo()) GTEST_SKIP() << "pasmo is not installed";
  std::vector<std::string> ours = {" ORG 100H"};
  std::string theirs = "\tORG 100H\n";
  for (int k = 1; k <= db.entryCount(); ++k) {
    // Only relative jumps need a label (the table holds 400).
    bool relative = db.entry(k).opcode.find("dj") != std::string::npos;
    std::string label = relative ? "T" + std::to_string(k) : "";
    std::string text = sampleText(db, k, label);
    // Without a label the line starts with a blank, which keeps the mnemonic out of the label
    // field.
    ours.push_back(label + " " + text);
    theirs += (relative ? label + ":" : "") + "\t" + text + "\n";
  }
  program(ours);
  CompileResult r = compile();
  ASSERT_EQ(r.outcome, CompileResult::Outcome::ok)
      << line(r.line).instruction() << ": " << asmErrorMessage(r.code);

  TempDir dir;
  dir.write("o.asm", theirs);
  const std::string cmd = "pasmo '" + (dir.path() / "o.asm").string() + "' '" +
                          (dir.path() / "o.bin").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string bin = dir.read("o.bin");

  std::set<std::string> shadowed;
  std::size_t total = 0;
  for (int k = 1; k <= db.entryCount(); ++k) {
    const SourceLine& l = line(k + 1);
    std::size_t at = parseHex(l.address()) - 0x100u;
    std::string expected;
    // The bound on the output's size makes a short file show up as a mismatch instead of a read
    // past its end.
    for (std::size_t i = 0; i < l.code().size() / 2 && at + i < bin.size(); ++i)
      expected += hexText(static_cast<std::uint8_t>(bin[at + i]), 2);
    EXPECT_EQ(l.code(), expected) << l.instruction();
    // Collects the entries whose own encoding is not what their text assembles to, because an
    // earlier entry has the same form. LD (1234H),HL gives 223412, for example, not ED633412.
    if (l.code() != sampleCode(db.entry(k).opcode)) shadowed.emplace(db.entry(k).opcode);
    total += l.code().size() / 2;
  }
  // Catches bytes after the last entry, which the comparison line by line would not see.
  EXPECT_EQ(total, bin.size());
  // Only the two spare encodings repeat a form listed before them.
  EXPECT_EQ(shadowed, (std::set<std::string>{"ED63NNNN", "ED6BNNNN"}));
}

TEST_F(OracleTest, EverydaySpellingsAssembleAsPasmoAssemblesThem) {
  if (!havePasmo()) GTEST_SKIP() << "pasmo is not installed";
  // These go beyond the sample forms: negative, absent and unsigned displacements, and RST and IM
  // operands in decimal or hex. A displacement of 160 is past the signed limit of 127, and both
  // sides must still make the same byte of it.
  const std::vector<std::string> texts = {
      "LD A,(IX-5)",   "LD (IY-128),7", "SET 7,(IX-1)", "LD A,(IX)",     "BIT 1,(IY)",
      "LD (IX),5",     "INC (IY)",      "RST 8",        "RST 38H",       "RST 56",
      "RST 0",         "RST 10H",       "RST 16",       "IM 02H",        "LD (IX+160),255",
      "LD A,(IY+200)", "JP (IX)",       "EX (SP),IY",   "LD (IX+127),A", "ADD A,(IX-128)",
  };
  std::vector<std::string> ours = {" ORG 100H"};
  std::string theirs = "\tORG 100H\n";
  for (const auto& t : texts) {
    ours.push_back(" " + t);
    theirs += "\t" + t + "\n";
  }
  program(ours);
  CompileResult r = compile();
  ASSERT_EQ(r.outcome, CompileResult::Outcome::ok)
      << line(r.line).instruction() << ": " << asmErrorMessage(r.code);
  TempDir dir;
  dir.write("s.asm", theirs);
  const std::string cmd = "pasmo '" + (dir.path() / "s.asm").string() + "' '" +
                          (dir.path() / "s.bin").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string bin = dir.read("s.bin");
  // The offset runs on by the length of our own codes, so one instruction of a different length
  // also shifts the comparison of those after it.
  std::size_t at = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string code = line(static_cast<int>(i) + 2).code();
    std::string expected;
    for (std::size_t b = 0; b < code.size() / 2 && at < bin.size(); ++b, ++at)
      expected += hexText(static_cast<std::uint8_t>(bin[at]), 2);
    EXPECT_EQ(code, expected) << texts[i];
  }
  EXPECT_EQ(at, bin.size());
}

// Needs no pasmo, since the sample bytes are themselves the expected result. The two spare
// encodings are the hard cases: their plain LD text would assemble to the shorter form.
TEST_F(OracleTest, EveryEncodingDisassemblesToATextThatAssemblesBack) {
  Disassembler disassembler(db, lines);
  for (int k = 1; k <= db.entryCount(); ++k) {
    const std::string code = sampleCode(db.entry(k).opcode);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < code.size(); i += 2)
      bytes.push_back(static_cast<std::uint8_t>(parseHex(code.substr(i, 2))));
    program({" ORG 100H", ""});
    // The disassembler writes from the current line, here the empty one after ORG, so the text
    // assembles at the address the bytes were given.
    lines.setCurrentLine(2);
    disassembler.disassemble(bytes, 0x100, static_cast<std::uint16_t>(bytes.size()),
                             LineTable::kLineLimit, ui);
    const std::string text = line(2).instruction();
    ASSERT_EQ(compile().outcome, CompileResult::Outcome::ok) << text;
    std::string assembled;
    // Joins the codes of all lines after the ORG, so the bytes may come back from more than one
    // line.
    for (int i = 2; i <= lines.lineCount(); ++i) assembled += line(i).code();
    EXPECT_EQ(assembled, code) << text;
  }
}

}  // namespace
}  // namespace kavri::test
