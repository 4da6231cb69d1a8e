// kavri import: what it writes, prints and answers.
#include <sstream>

#include "import/frontend.h"
#include "import_fixture.h"

namespace kavri::test {
namespace {

struct CommandRun {
  int code;
  std::string out;
  std::string err;
};

// Runs the command in process with string streams in place of standard output and standard error,
// so the tests can compare each text whole. The arguments are those after "kavri import".
CommandRun importRun(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int code = runImportCommand(args, out, err);
  return {code, out.str(), err.str()};
}

// With no -o the output takes the source's folder and stem, with the extension MSA. Nothing goes
// to the error stream, and the code 0 stands for a program converted in full.
TEST(ImportCommand, WritesTheSourceBesideTheFileAndSummarises) {
  TempDir dir;
  const auto path = dir.write("prog.asm", "\torg 100h\nstart:\tjp start ; loop\n");
  const CommandRun r = importRun({path.string()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, path.string() +
                       ": 2 lines read, 2 lines written, 0 labels renamed, 0 lines not converted, "
                       "0 warnings; written to " +
                       (dir.path() / "prog.MSA").string() + "\n");
  // Lines end in CR LF and keep their column padding: the label takes 9 columns, the instruction
  // with its operands 13, so a comment starts after column 22.
  EXPECT_EQ(dir.read("prog.MSA"), "         ORG 100H     \r\nSTART    JP START     ; loop\r\n");
}

// Code 1 means the file was written but a line in it was not converted. The new name is the first
// 8 characters in capitals, as no other label claims VERY_LON.
TEST(ImportCommand, NamedOutputAndTheReportOfWhatWasNotConverted) {
  TempDir dir;
  const auto path = dir.write("p.asm", "\torg 100h\nvery_long_name:\tsll a\n");
  const auto out = dir.path() / "other.msa";
  const CommandRun r = importRun({"--output=" + out.string(), path.string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, path.string() + ":2: renamed very_long_name to VERY_LON\n" + path.string() +
                       ":2: not converted: KAVRI's instruction set has no SLL: very_long_name: "
                       "sll a\n");
  EXPECT_NE(r.out.find("1 label renamed, 1 line not converted"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(out));
  // The name given replaces the default one; the output is not written twice.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "p.MSA"));
}

// The ORG and 3000 NOPs make 3001 lines, one more than fits. The refusal has code 2 and leaves the
// summary stream empty.
TEST(ImportCommand, NothingIsWrittenForAProgramOverTheLimits) {
  TempDir dir;
  std::string text = "\torg 100h\n";
  for (int i = 0; i < 3000; ++i) text += "\tnop\n";
  const auto path = dir.write("big.asm", text);
  const CommandRun r = importRun({path.string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, path.string() +
                       ": the converted program has 3001 lines and 0 labels; KAVRI holds 3000 "
                       "lines and 400 labels. 0 of the lines are comment lines: drop comment "
                       "lines from the source, or split it into sources of their own, each "
                       "assembled on its own, and join their object files with EXTOGG; nothing "
                       "written\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "big.MSA"));
}

TEST(ImportCommand, BadArgumentsAndUnreadableFiles) {
  TempDir dir;
  const std::string missing = (dir.path() / "none.asm").string();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string help = "Try 'kavri import --help'.\n";
  // Mistakes in the arguments end with the hint about --help; a file that cannot be read gives the
  // system's reason instead.
  const Case cases[] = {
      {{}, "kavri import: no source file named\n" + help},
      {{"a.asm", "b.asm"},
       "kavri import: one source file at a time ('b.asm' is a second)\n" + help},
      {{"a.asm", "-o"}, "kavri import: option requires an argument -- 'o'\n" + help},
      {{"--what", "a.asm"}, "kavri import: unrecognized option '--what'\n" + help},
      {{missing}, "kavri import: cannot read " + missing + ": No such file or directory\n"},
      {{dir.path().string()},
       "kavri import: cannot read " + dir.path().string() + ": Is a directory\n"},
  };
  for (const Case& c : cases) {
    const CommandRun r = importRun(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, c.err);
  }
  // The source is valid here, so the missing output folder is the one thing that can fail: the
  // command does not create it.
  const auto path = dir.write("ok.asm", "\tnop\n");
  const CommandRun r =
      importRun({path.string(), "-o", (dir.path() / "no/such/dir/x.MSA").string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "kavri import: cannot write " + (dir.path() / "no/such/dir/x.MSA").string() +
                       ": No such file or directory\n");
}

}  // namespace
}  // namespace kavri::test
