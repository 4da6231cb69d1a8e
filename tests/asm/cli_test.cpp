/*
 * Runs the assembler and disassembler commands in-process with an argument list and two string
 * streams, then checks the exit code, the exact text on each stream and the files left on disk.
 * Each test writes its sources or binary images into its own TempDir, calls asmRun or disasmRun,
 * and reads back what the command wrote beside the source or at a named path. Paths in the
 * expected messages are built from that directory, because the commands repeat the file name as it
 * was given. Two tests use readObjectFile to compare bytes by address, one to check an
 * assemble-back round trip and one to build an image for the disassembler.
 */
#include <algorithm>
#include <sstream>

#include "asm/frontend.h"
#include "asm/object_file.h"
#include "asm_fixture.h"

namespace kavri::test {
namespace {

// Result of one command call. The expected codes follow a pattern: 0 for a finished run, with or
// without warnings; 1 for errors in the source or a disassembly that ends early; 2 for bad
// arguments, files that cannot be read or written, sources over the line limit and requests with
// no bytes to disassemble.
struct CommandRun {
  int code;
  std::string out;
  std::string err;
};

// The arguments start after the command name: an empty list is reported as "no source file named",
// not as a missing command.
CommandRun asmRun(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = runAsmCommand(args, out, err);
  return {code, out.str(), err.str()};
}

// Takes FILE, START and LENGTH, the last two as hex numbers of 1 to 4 digits without a prefix or
// an H suffix, so "26" means 38 bytes.
CommandRun disasmRun(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = runDisasmCommand(args, out, err);
  return {code, out.str(), err.str()};
}

// Assembles to nine bytes from 0100H: 3E 05, 10 FE (DJNZ to itself, offset -2), C3 00 01, then 48
// 69 for 'Hi'. The object, listing and label expectations of several tests depend on these bytes
// and on the column layout, so a change here must be carried into all of them.
const char* const kProgram =
    "         ORG 100H\r\n"
    "_START   LD A,5       ;init\r\n"
    "LOOP     DJNZ LOOP\r\n"
    "         JP _START\r\n"
    "MSG      DEFM         'Hi'\r\n"
    "         END\r\n";

TEST(AsmCommand, WritesObjectListingAndLabelsBesideTheSource) {
  TempDir dir;
  // The dot in the directory name checks that replacing the extension touches the file name alone:
  // the outputs must be v1.2/prog.*, not something cut at "v1".
  std::filesystem::create_directories(dir.path() / "v1.2");
  dir.write("v1.2/prog.msa", kProgram);
  CommandRun r = asmRun({(dir.path() / "v1.2" / "prog.msa").string(), "--labels"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  // One data record: 09 bytes, address 0100, type 00, the data, checksum 30. The bytes before the
  // checksum add up to 2D0H, and D0H + 30H gives a low byte of zero. The second line is the end
  // record.
  EXPECT_EQ(dir.read("v1.2/prog.A01"), ":090100003E0510FEC30001486930\r\n:00000001FF\r\n");
  // Each row holds the line number, address, code and source fields padded to fixed widths, so
  // trailing blanks count. END has no address, which leaves its row blank between the colon and
  // the instruction.
  EXPECT_EQ(dir.read("v1.2/prog.LST"),
            "   1 0100:                  ORG 100H     \r\n"
            "   2 0100:3E05     _START   LD A,5       ;init\r\n"
            "   3 0102:10FE     LOOP     DJNZ LOOP    \r\n"
            "   4 0104:C30001            JP _START    \r\n"
            "   5 0107:         MSG      DEFM         'Hi'\r\n"
            "   6 :" +
                std::string(18, ' ') + "END          \r\n");
  // LOOP and MSG are labels too, but the label file takes just the names that begin with an
  // underscore.
  EXPECT_EQ(dir.read("v1.2/prog.LBL"), "_START       = 0100H\r\n");
  // Without --labels no label file is written.
  dir.write("p2.MSA", kProgram);
  EXPECT_EQ(asmRun({(dir.path() / "p2.MSA").string()}).code, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "p2.LBL"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "p2.LST"));
}

// The closing line of a run with errors.
std::string nothingWritten(const std::string& file, int errors) {
  // The count covers errors alone, and the noun follows it: "1 error", "5 errors".
  return "kavri asm: " + file + ": " + std::to_string(errors) +
         (errors == 1 ? " error" : " errors") + "; nothing written\n";
}

TEST(AsmCommand, AssemblyErrorNamesTheLineAndWritesNothing) {
  TempDir dir;
  dir.write("E.MSA", " ORG 100H\r\n LD A,5\r\n LD A,300\r\n");
  // An object file from an earlier run must survive a failed one, so its content is checked below,
  // not just its existence.
  dir.write("E.A01", "previous");
  const std::string file = (dir.path() / "E.MSA").string();
  CommandRun r = asmRun({file, "--labels"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, file + ":3: error: Num. range\n    3 |  LD A,300\n" + nothingWritten(file, 1));
  EXPECT_EQ(dir.read("E.A01"), "previous");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "E.LST"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "E.LBL"));

  dir.write("D.MSA", " ORG 0\r\nX NOP\r\nX NOP\r\n");
  r = asmRun({(dir.path() / "D.MSA").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, (dir.path() / "D.MSA").string() + ":3: error: Duplicate Label\n    3 | X NOP\n" +
                       nothingWritten((dir.path() / "D.MSA").string(), 1));

  // A full label table says so.
  std::string full = " ORG 0\r\n";
  for (int i = 1; i <= LabelTable::kCapacity + 1; ++i) full += "L" + std::to_string(i) + " NOP\r\n";
  dir.write("F.MSA", full);
  const std::string f = (dir.path() / "F.MSA").string();
  r = asmRun({f});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, f + ":402: error: Duplicate Label (the label table holds 400 labels)\n" +
                       "  402 | L401 NOP\n" + nothingWritten(f, 1));
}

TEST(AsmCommand, WarningsNameEveryLineAndDoNotStopTheAssembly) {
  TempDir dir;
  dir.write("W.MSA",
            " ORG 100H\r\nX:       NOP\r\nM        DEFM         'it''s'\r\n"
            "         JP X:\r\n");
  const std::string file = (dir.path() / "W.MSA").string();
  const CommandRun r = asmRun({file});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, file + ":2: warning: a label ends in ':'\n    2 | X:       NOP\n" + file +
                       ":3: warning: a message holds a doubled apostrophe\n" +
                       "    3 | M        DEFM         'it''s'\n");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "W.A01"));
}

TEST(AsmCommand, SourcesThatCannotBeTakenWholeAreRefused) {
  TempDir dir;
  // Code 1 means that the assembler reported an error in a line, and the closing line with the
  // count follows. Code 2 means that the source was turned down as a whole, and its message stands
  // alone.
  struct Case {
    std::string text;
    int code;
    const char* err;  // the report after the file's name
  };
  std::string long3001;
  // Every line after the ORG is " NOP" plus CR LF, six characters. Dropping the last six
  // characters of the text therefore leaves exactly 3000 lines for the check at the end of this
  // test.
  for (int i = 0; i < 3001; ++i) long3001 += i == 0 ? " ORG 100H\r\n" : " NOP\r\n";
  // TABLE+100H is too long for its field, and the cut text could name another value, so it is an
  // error. X = X+1 gives a larger value in each pass and can never settle.
  const Case cases[] = {
      {" ORG 100H\r\nTABLE NOP\r\n LD HL,TABLE+100H\r\n", 1,
       ":3: error: Num. range (the label or instruction is longer than its field and was cut)\n"
       "    3 |  LD HL,TABLE+100H\n"},
      {" ORG 100H\r\n JP X\r\nX = X+1\r\n", 1,
       ":3: error: Num. range (the value does not settle from one pass to the next)\n"
       "    3 | X = X+1\n"},
      {long3001, 2, ":3001: error: more than 3000 lines; the program cannot hold them\n"},
  };
  for (const auto& c : cases) {
    dir.write("W.MSA", c.text);
    const std::string file = (dir.path() / "W.MSA").string();
    CommandRun r = asmRun({file});
    EXPECT_EQ(r.code, c.code) << c.err;
    EXPECT_EQ(r.err, file + c.err + (c.code == 1 ? nothingWritten(file, 1) : ""));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "W.A01")) << c.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "W.LST")) << c.err;
  }
  // Exactly 3000 lines are a whole program.
  dir.write("W.MSA", long3001.substr(0, long3001.size() - 6));
  EXPECT_EQ(asmRun({(dir.path() / "W.MSA").string()}).code, 0);
}

// Every error of the run, in line order, each with its source line as the file holds it; text
// a line lost without failing is a warning among them.
TEST(AsmCommand, ReportsEveryErrorWithItsSourceLine) {
  TempDir dir;
  const std::string longComment(300, 'c');
  dir.write("M.MSA",
            " ORG 100H\r\n"
            "\tLDX A,5\t; tabs as written\r\n"
            " NOP ;" +
                longComment +
                "\r\n"
                " LD A,300\r\n"
                "TOOLONGLABEL NOP\r\n"
                " JR FAR\r\n"
                " LD B,C\r\n"
                " EX HL,AF\r\n");
  const std::string file = (dir.path() / "M.MSA").string();
  const std::string report = file +
                             ":2: error: Ist. code\n"
                             "    2 | \tLDX A,5\t; tabs as written\n" +
                             file +
                             ":3: warning: Text cut (the comment is not kept whole)\n"
                             "    3 |  NOP ;" +
                             longComment + "\n" + file +
                             ":4: error: Num. range\n"
                             "    4 |  LD A,300\n" +
                             file +
                             ":5: error: Num. range (the label or instruction is longer "
                             "than its field and was cut)\n"
                             "    5 | TOOLONGLABEL NOP\n" +
                             file +
                             ":6: error: 1st operand\n"
                             "    6 |  JR FAR\n" +
                             file +
                             ":8: error: 1st and 2nd operand\n"
                             "    8 |  EX HL,AF\n";
  CommandRun r = asmRun({file});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, report + nothingWritten(file, 5));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "M.A01"));

  // A limit shows the errors up to it (the warnings between them too) and says so.
  r = asmRun({"--max-errors=2", file});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, report.substr(0, report.find(file + ":5:")) + "kavri asm: " + file +
                       ": 5 errors, the first 2 shown (--max-errors=N shows more); nothing "
                       "written\n");
  // A limit of 0 means no limit. The value may also be a separate argument instead of following
  // "=".
  EXPECT_EQ(asmRun({"--max-errors", "0", file}).err,
            r.err.empty() ? "" : report + nothingWritten(file, 5));

  // 20 unless told otherwise.
  std::string many = " ORG 100H\r\n";
  for (int i = 0; i < 25; ++i) many += " LDX\r\n";
  dir.write("MANY.MSA", many);
  const std::string manyFile = (dir.path() / "MANY.MSA").string();
  r = asmRun({manyFile});
  EXPECT_NE(r.err.find(manyFile + ":21: error: Ist. code"), std::string::npos);
  EXPECT_EQ(r.err.find(manyFile + ":22:"), std::string::npos);
  EXPECT_NE(r.err.find("25 errors, the first 20 shown"), std::string::npos);

  // Warnings alone: the files are written, the exit code is 0.
  dir.write("OK.MSA", " ORG 100H\r\n NOP ;" + longComment + "\r\n END\r\n LD HL,VERYLONGLABEL\r\n");
  const std::string okFile = (dir.path() / "OK.MSA").string();
  // The overlong label comes after END, where the passes no longer assemble, so it is a warning
  // here. The same kind of cut before END, as in TOOLONGLABEL above, is an error.
  r = asmRun({okFile});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, okFile +
                       ":2: warning: Text cut (the comment is not kept whole)\n"
                       "    2 |  NOP ;" +
                       longComment + "\n" + okFile +
                       ":4: warning: Text cut (the label or instruction is longer than its "
                       "field)\n"
                       "    4 |  LD HL,VERYLONGLABEL\n");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "OK.A01"));
}

// -o, --listing and --labels=FILE name the outputs, so a Makefile can; the defaults stay
// beside the source.
TEST(AsmCommand, NamedOutputs) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "out");
  dir.write("P.MSA", kProgram);
  const std::string src = (dir.path() / "P.MSA").string();
  const std::string out = (dir.path() / "out").string();
  // Covers the spellings of the options: value separate, joined to -o or after "=", options before
  // or after the source, and --lab as a short form of --labels. A bare --labels takes no value
  // from the next argument, so the source path after it remains the source and the default P.LBL
  // is written.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> written;  // relative to the directory
  } cases[] = {
      {{"-o", out + "/p.hex", src}, {"out/p.hex", "P.LST"}},
      {{"-o" + out + "/p.hex", "--listing", out + "/p.lst", src}, {"out/p.hex", "out/p.lst"}},
      {{src, "--object=" + out + "/p.hex", "--listing=" + out + "/p.lst",
        "--labels=" + out + "/p.lbl"},
       {"out/p.hex", "out/p.lst", "out/p.lbl"}},
      {{"--labels", src}, {"P.A01", "P.LST", "P.LBL"}},
      {{"--lab", "--", src}, {"P.A01", "P.LST", "P.LBL"}},
  };
  for (const auto& c : cases) {
    // The cases share one directory, so files of the previous case are removed first; otherwise
    // they would count as written by this one.
    for (const char* name : {"out/p.hex", "out/p.lst", "out/p.lbl", "P.A01", "P.LST", "P.LBL"})
      std::filesystem::remove(dir.path() / name);
    const CommandRun r = asmRun(c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    int present = 0;
    for (const char* name : {"out/p.hex", "out/p.lst", "out/p.lbl", "P.A01", "P.LST", "P.LBL"})
      present += std::filesystem::exists(dir.path() / name);
    // The count of files present and the check of each expected name below work together: equal
    // numbers with every expected name present leave no room for an extra output.
    EXPECT_EQ(present, static_cast<int>(c.written.size())) << c.args[0];
    for (const std::string& name : c.written) {
      ASSERT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
      const std::string text = dir.read(name);
      if (name.ends_with("hex") || name.ends_with("A01"))
        EXPECT_EQ(text, ":090100003E0510FEC30001486930\r\n:00000001FF\r\n");
      else if (name.ends_with("lbl") || name.ends_with("LBL"))
        EXPECT_EQ(text, "_START       = 0100H\r\n");
      else
        EXPECT_TRUE(text.starts_with("   1 0100:")) << name;
    }
  }
  // A source whose name starts with "-" after "--".
  dir.write("-odd.msa", kProgram);
  const std::string odd = (dir.path() / "-odd.msa").string();
  EXPECT_EQ(asmRun({"-o", out + "/odd.hex", "--", odd}).code, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "odd.hex"));
}

// Nothing is read or written when an output would land on the source or on another output.
TEST(AsmCommand, OutputsThatWouldOverwriteAreRefused) {
  TempDir dir;
  dir.write("P.MSA", kProgram);
  const std::string src = (dir.path() / "P.MSA").string();
  const std::string lst = (dir.path() / "P.LST").string();
  // The second case spells the source path with an extra "." component, so comparing the path
  // strings would not find the clash. The last two name one output explicitly and collide with the
  // default listing P.LST, which the command must work out before it compares.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-o", src, src}, "kavri asm: the object file " + src + " is the source file itself\n"},
      {{"--listing=" + (dir.path() / "." / "P.MSA").string(), src},
       "kavri asm: the listing file " + (dir.path() / "." / "P.MSA").string() +
           " is the source file itself\n"},
      {{"-o", lst, src}, "kavri asm: the object file and the listing file are both " + lst + "\n"},
      {{"--labels=" + lst, src},
       "kavri asm: the listing file and the label file are both " + lst + "\n"},
  };
  for (const auto& c : cases) {
    const CommandRun r = asmRun(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(dir.read("P.MSA"), kProgram);
    EXPECT_FALSE(std::filesystem::exists(lst));
  }
}

// Every message about a file carries the system's reason.
TEST(AsmCommand, FileMessagesCarryTheSystemsReason) {
  TempDir dir;
  dir.write("P.MSA", kProgram);
  dir.write("P.BIN", "\x76");
  const std::string p = dir.path().string();
  // The reasons are the system's own error texts as POSIX systems word them. A missing file, a
  // missing directory and a directory in place of a file each have to keep their own reason.
  const struct {
    bool disasm;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {false,
       {p + "/none.msa"},
       "kavri asm: cannot read " + p + "/none.msa: No such file or directory\n"},
      {false, {p}, "kavri asm: cannot read " + p + ": Is a directory\n"},
      {false,
       {"-o", p + "/no/P.A01", p + "/P.MSA"},
       "kavri asm: cannot write " + p + "/no/P.A01: No such file or directory\n"},
      {false,
       {"--listing", p, p + "/P.MSA"},
       "kavri asm: cannot write " + p + ": Is a directory\n"},
      {true,
       {p + "/none.bin", "0", "1"},
       "kavri disasm: cannot read " + p + "/none.bin: No such file or directory\n"},
      {true, {p, "0", "1"}, "kavri disasm: cannot read " + p + ": Is a directory\n"},
  };
  for (const auto& c : cases) {
    const CommandRun r = c.disasm ? disasmRun(c.args) : asmRun(c.args);
    EXPECT_EQ(r.code, 2) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(AsmCommand, ProgramsThatSaveNothingAndBadArguments) {
  TempDir dir;
  for (const char* text : {" ORG 100H\r\n", ";comment\r\n NOP\r\n NOP\r\n"}) {
    dir.write("N.MSA", text);
    CommandRun r = asmRun({(dir.path() / "N.MSA").string()});
    EXPECT_EQ(r.code, 1) << text;
    EXPECT_EQ(r.err, (dir.path() / "N.MSA").string() +
                         ":1: error: nothing to assemble (a program needs more than one line and "
                         "an instruction on line 1)\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "N.A01"));
  }
  CommandRun missing = asmRun({(dir.path() / "none.MSA").string()});
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("none.MSA"), std::string::npos);
  EXPECT_EQ(asmRun({dir.path().string()}).code, 2);
  // The test creates none of these sources, yet the messages are about the arguments: those are
  // checked before a file is opened. An empty value ("needs a file name") and a value missing at
  // the end of the list ("requires an argument") are different errors.
  const struct {
    std::vector<std::string> args;
    std::string err;  // the first line
  } usage[] = {
      {{}, "no source file named"},
      {{"a.msa", "b.msa"}, "one source file at a time ('b.msa' is a second)"},
      {{"-o", "", "a.msa"}, "option '-o' needs a file name"},
      {{"--labels=", "a.msa"}, "option '--labels' needs a file name"},
      {{"--max-errors=-1", "a.msa"}, "--max-errors needs a whole number, 0 or more: '-1'"},
      {{"--max-errors=2x", "a.msa"}, "--max-errors needs a whole number, 0 or more: '2x'"},
      {{"--object"}, "option '--object' requires an argument"},
  };
  for (const auto& u : usage) {
    const CommandRun r = asmRun(u.args);
    EXPECT_EQ(r.code, 2) << u.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kavri asm: " + u.err + "\nTry 'kavri asm --help'.\n");
  }
}

TEST(DisasmCommand, DisassemblesTheFileBytesAtTheirAddresses) {
  TempDir dir;
  // A byte's offset in the file is its address, so 100H filler bytes (76H, HALT) put the code at
  // 0100H.
  std::string bytes(0x100, '\x76');
  // The explicit length 9 is needed because the data holds a zero byte, where a plain C string
  // would end.
  bytes += std::string("\x3E\x05\xC3\x00\x01\x18\xFE\xED\xFF", 9);
  dir.write("P.BIN", bytes);
  const std::string file = (dir.path() / "P.BIN").string();
  CommandRun r = disasmRun({file, "0100", "0010"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "         ORG 0100H    \r\n"
            "L1       LD A,05H     \r\n"
            "         JP L1        \r\n"
            "L2       JR L2        \r\n"
            "         DEFB 0EDH    ;?????\r\n"
            "         DEFB 0FFH    \r\n"
            "                      \r\n");
  // A length beyond the file takes the bytes present; an instruction cut by the end of the
  // bytes read is not completed from elsewhere.
  r = disasmRun({file, "FF", "2"});
  EXPECT_EQ(r.out,
            "         ORG 00FFH    \r\n         HALT         \r\n"
            "         DEFB 3EH     ;?????\r\n                      \r\n");
  EXPECT_EQ(disasmRun({file, "0", "zz"}).err,
            "kavri disasm: LENGTH is not a hex number of 1 to 4 digits: 'zz'\n"
            "Try 'kavri disasm --help'.\n");
  EXPECT_EQ(disasmRun({file, "0"}).code, 2);
  EXPECT_EQ(disasmRun({file, "12345", "1"}).code, 2);
  EXPECT_EQ(disasmRun({file, "12345", "1"}).err.substr(0, 53),
            "kavri disasm: START is not a hex number of 1 to 4 dig");
  EXPECT_EQ(disasmRun({(dir.path() / "none.BIN").string(), "0", "1"}).code, 2);
}

// The printed program, saved as a source file and assembled, gives the file's bytes at their
// addresses: unknown bytes, spare encodings and values written in decimal included.
TEST(DisasmCommand, ItsOutputAssemblesBackToTheFile) {
  TempDir dir;
  // Bytes that are easy to lose on the way back: a negative index offset (A0), the long ED 6B form
  // of a load that also has a shorter encoding, a jump to the start, and a final 3E whose operand
  // is missing. The length 23 keeps the embedded zeros.
  const std::string code(
      "\xDD\x36\xA0\xFF\xED\x6B\x00\x80\xED\x70\xC3\x00\xA0\x18\xFE"
      "\xCD\x34\x12\xFD\xCB\xFB\x7E\x3E",
      23);
  dir.write("P.BIN", std::string(0xA000, '\0') + code);
  CommandRun r = disasmRun({(dir.path() / "P.BIN").string(), "A000", "100"});
  ASSERT_EQ(r.code, 0) << r.err;
  dir.write("P.MSA", r.out);
  ASSERT_EQ(asmRun({(dir.path() / "P.MSA").string()}).code, 0);
  std::string assembled;
  std::uint16_t first = 0;
  // The first record sets the start address. Each later one must begin where the bytes collected
  // so far end, so a gap or an overlap fails even if the bytes themselves are right.
  ASSERT_TRUE(readObjectFile(dir.path() / "P.A01", [&](std::uint16_t a, auto bytes) {
    if (assembled.empty()) first = a;
    EXPECT_EQ(a, first + assembled.size());
    assembled.append(bytes.begin(), bytes.end());
  }));
  EXPECT_EQ(first, 0xA000);
  EXPECT_EQ(assembled, code);
}

// The SDCC program of tests/symbols with its NoICE file and, second, a map of its own that
// gives _main again and has a bad line: the first name stays, and the note says what each
// file gave.
TEST(DisasmCommand, SymbolFilesNameTheLines) {
  const std::filesystem::path sdcc = std::filesystem::path(KAVRI_SYMBOL_FIXTURES) / "sdcc";
  TempDir dir;
  // Turns the HEX records into a flat image in which offset equals address, as the disassembler
  // expects. The string grows when a record reaches past its end and never shrinks, so the records
  // may come in any order; gaps stay zero.
  std::string image(0x200, '\0');
  ASSERT_TRUE(readObjectFile(sdcc / "prog.ihx", [&](std::uint16_t a, auto bytes) {
    image.resize(std::max<std::size_t>(image.size(), a + bytes.size()));
    std::copy(bytes.begin(), bytes.end(), image.begin() + a);
  }));
  dir.write("P.BIN", image);
  dir.write("other.map",
            "_main = $0300 ; addr, public, , m, code, m.c:1\n_done = $0224 ; addr\n"
            "junk\n");
  const std::string bin = (dir.path() / "P.BIN").string();
  const std::string noi = (sdcc / "prog.noi").string();
  const std::string map = (dir.path() / "other.map").string();
  // The order of the two symbol files matters: the first one to give a name wins, so _main keeps
  // the NoICE value and the map's 0300H is reported as left out. Both ways to write --symbols are
  // used, one before and one after the positional arguments.
  CommandRun r = disasmRun({"--symbols", noi, bin, "200", "26", "--symbols=" + map});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* line :
       {"_twice   ADD A,A", "         CALL _twice", "_main    LD A,0AH", "         CALL _sum_to",
        "         LD (9000H),DE;_result", "_done    JR _done"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_EQ(r.err,
            "kavri disasm: " + noi + ": 14 names taken from the NoICE file\n" + "kavri disasm: " +
                noi + ": 9 values left out: lengths or constants, no addresses\n" +
                "kavri disasm: " + map + ": 1 name taken from the z88dk map\n" +
                "kavri disasm: " + map + ": 1 name already known keeps its first value (_main)\n" +
                "kavri disasm: " + map + ": 1 bad line left out (line 3: no \"=\")\n");
  // A symbol file that cannot be read ends the command before any disassembly is printed.
  r = disasmRun({"--symbols", (dir.path() / "none.noi").string(), bin, "200", "26"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "kavri disasm: cannot read " + (dir.path() / "none.noi").string() +
                       ": No such file or directory\n");
  EXPECT_EQ(r.out, "");
}

// Whatever the command cannot do is a message on standard error and a non-zero exit; output
// cut short is written as far as it goes, with where it ends.
// An Intel HEX file (SDCC's .ihx) is no memory image: its text would be disassembled as bytes,
// or its offsets miss. Either way standard error says what the file is and what is wanted.
TEST(DisasmCommand, SaysThatAnIntelHexFileIsNoImage) {
  TempDir dir;
  dir.write("prog.ihx", ":020200008700F5\n:00000001FF\n");
  const std::string ihx = (dir.path() / "prog.ihx").string();
  const std::string hint = "kavri disasm: " + ihx +
                           ": its first line is an Intel HEX record; the bytes are the text's "
                           "(makebin or objcopy -I ihex -O binary make an image)\n";
  // The text is 28 bytes long. Offset 0 lies inside it, so the run succeeds and the hint is the
  // only sign of trouble; offset 200H, the address in the record, lies beyond it, so the hint
  // comes before the error.
  CommandRun r = disasmRun({ihx, "0", "4"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, hint);
  r = disasmRun({ihx, "200", "2"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err,
            hint + "kavri disasm: " + ihx + ": no byte at offset 0200H (the file is shorter)\n");
}

TEST(DisasmCommand, SaysWhenItDropsWork) {
  TempDir dir;
  dir.write("N.BIN", std::string(4000, '\0'));
  std::string ldIx;  // LD IX,1234H: 9000 bytes make 2250 lines
  // Four bytes to a line keep the two limits apart: 8000 bytes make 2000 lines, so the byte limit
  // is reached well before the line limit.
  for (int i = 0; i < 2250; ++i) ldIx += "\xDD\x21\x34\x12";
  dir.write("BIG.BIN", ldIx);
  const std::string nops = (dir.path() / "N.BIN").string();
  const std::string big = (dir.path() / "BIG.BIN").string();
  // 2997 NOPs fit between the ORG line and the empty last line.
  CommandRun r = disasmRun({nops, "0", "BB5"});
  EXPECT_EQ(r.code, 0) << r.err;
  // BB6H is 2998, one NOP too many. The message names 0BB5H (2997), the first address left out,
  // which is where a second run could go on.
  r = disasmRun({nops, "0", "BB6"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "kavri disasm: the program holds at most 3000 lines; the output ends before address "
            "0BB5H (2997 of 2998 bytes)\n");
  EXPECT_NE(r.out.find("NOP"), std::string::npos);
  // More than the buffer holds.
  r = disasmRun({big, "0", "2000"});
  // 2000H asks for 8192 bytes and the file has 9000, so the run stops at 8000, which is 1F40H.
  // Asking for exactly 1F40H bytes is no loss and returns 0.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "kavri disasm: at most 8000 bytes are taken; the output ends before address 1F40H\n");
  EXPECT_EQ(disasmRun({big, "0", "1F40"}).code, 0);
  // From 1EF0H (7920) just 1080 bytes remain, so although the length asked for is above the limit,
  // nothing is dropped.
  EXPECT_EQ(disasmRun({big, "1EF0", "2000"}).code, 0);  // the file ends within the buffer
  // An output that takes nothing: said, not lost.
  {
    std::ostringstream err;
    // A stream without a buffer is in a failed state from the start, so nothing written to it can
    // succeed.
    std::ostream nowhere(nullptr);
    const std::vector<std::string> args{nops, "0", "10"};
    EXPECT_EQ(runDisasmCommand(args, nowhere, err), 2);
    EXPECT_EQ(err.str(), "kavri disasm: cannot write the disassembly: the output stream failed\n");
  }
  // Nothing to disassemble.
  for (const auto& args :
       {std::vector<std::string>{nops, "FA0", "10"}, std::vector<std::string>{nops, "FFFF", "1"},
        std::vector<std::string>{nops, "0", "0"},
        std::vector<std::string>{dir.path().string(), "0", "10"}}) {
    // The cases are a start just past the 4000 bytes (FA0H), one far past them, a length of zero
    // and a directory. With no output at all the code is 2, unlike the 1 of a listing that ends
    // early.
    r = disasmRun(args);
    EXPECT_EQ(r.code, 2) << args[0] << " " << args[1];
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
  }
}

}  // namespace
}  // namespace kavri::test
