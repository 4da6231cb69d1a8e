#include <sstream>

#include "asm/frontend.h"
#include "asm_fixture.h"

namespace kavri::test {
namespace {

struct CommandRun {
  int code;
  std::string out;
  std::string err;
};

CommandRun asmRun(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = runAsmCommand(args, out, err);
  return {code, out.str(), err.str()};
}

CommandRun disasmRun(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = runDisasmCommand(args, out, err);
  return {code, out.str(), err.str()};
}

const char* const kProgram =
    "         ORG 100H\r\n"
    "_START   LD A,5       ;init\r\n"
    "LOOP     DJNZ LOOP\r\n"
    "         JP _START\r\n"
    "MSG      DEFM         'Hi'\r\n"
    "         END\r\n";

TEST(AsmCommand, WritesObjectListingAndLabelsBesideTheSource) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "v1.2");
  dir.write("v1.2/prog.msa", kProgram);
  CommandRun r = asmRun({(dir.path() / "v1.2" / "prog.msa").string(), "--labels"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(dir.read("v1.2/prog.A01"), ":090100003E0510FEC30001486930\r\n:00000001FF\r\n");
  EXPECT_EQ(dir.read("v1.2/prog.LST"),
            "   1 0100:                  ORG 100H     \r\n"
            "   2 0100:3E05     _START   LD A,5       ;init\r\n"
            "   3 0102:10FE     LOOP     DJNZ LOOP    \r\n"
            "   4 0104:C30001            JP _START    \r\n"
            "   5 0107:         MSG      DEFM         'Hi'\r\n"
            "   6 :" +
                std::string(18, ' ') + "END          \r\n");
  EXPECT_EQ(dir.read("v1.2/prog.LBL"), "_START       = 0100H\r\n");
  // Without --labels no label file is written.
  dir.write("p2.MSA", kProgram);
  EXPECT_EQ(asmRun({(dir.path() / "p2.MSA").string()}).code, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "p2.LBL"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "p2.LST"));
}

TEST(AsmCommand, AssemblyErrorNamesTheLineAndWritesNothing) {
  TempDir dir;
  dir.write("E.MSA", " ORG 100H\r\n LD A,5\r\n LD A,300\r\n");
  dir.write("E.A01", "previous");
  const std::string file = (dir.path() / "E.MSA").string();
  CommandRun r = asmRun({file, "--labels"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, file + ":3: Num. range\n");
  EXPECT_EQ(dir.read("E.A01"), "previous");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "E.LST"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "E.LBL"));

  dir.write("D.MSA", " ORG 0\r\nX NOP\r\nX NOP\r\n");
  r = asmRun({(dir.path() / "D.MSA").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, (dir.path() / "D.MSA").string() + ":3: Duplicate Label\n");
}

TEST(AsmCommand, SourcesThatCannotBeTakenWholeAreRefused) {
  TempDir dir;
  struct Case {
    std::string text;
    int code;
    const char* err;  // the end of the message
  };
  std::string long3001;
  for (int i = 0; i < 3001; ++i) long3001 += i == 0 ? " ORG 100H\r\n" : " NOP\r\n";
  const Case cases[] = {
      {" ORG 100H\r\nTABLE NOP\r\n LD HL,TABLE+100H\r\n", 1,
       ":3: Num. range (the label or instruction is longer than its field and was cut)\n"},
      {" ORG 100H\r\n JP X\r\nX = X+1\r\n", 1,
       ":3: Num. range (the value does not settle from one pass to the next)\n"},
      {long3001, 2, ": more than 3000 lines; the program cannot hold them\n"},
  };
  for (const auto& c : cases) {
    dir.write("W.MSA", c.text);
    const std::string file = (dir.path() / "W.MSA").string();
    CommandRun r = asmRun({file});
    EXPECT_EQ(r.code, c.code) << c.err;
    EXPECT_EQ(r.err, file + c.err);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "W.A01")) << c.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "W.LST")) << c.err;
  }
  // Exactly 3000 lines are a whole program.
  dir.write("W.MSA", long3001.substr(0, long3001.size() - 6));
  EXPECT_EQ(asmRun({(dir.path() / "W.MSA").string()}).code, 0);
}

TEST(AsmCommand, ProgramsThatSaveNothingAndBadArguments) {
  TempDir dir;
  for (const char* text : {" ORG 100H\r\n", ";comment\r\n NOP\r\n NOP\r\n"}) {
    dir.write("N.MSA", text);
    CommandRun r = asmRun({(dir.path() / "N.MSA").string()});
    EXPECT_EQ(r.code, 1) << text;
    EXPECT_NE(r.err, "");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "N.A01"));
  }
  CommandRun missing = asmRun({(dir.path() / "none.MSA").string()});
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("none.MSA"), std::string::npos);
  EXPECT_EQ(asmRun({dir.path().string()}).code, 2);
  EXPECT_EQ(asmRun({}).code, 2);
  EXPECT_EQ(asmRun({"a.msa", "b.msa"}).code, 2);
}

TEST(DisasmCommand, DisassemblesTheFileBytesAtTheirAddresses) {
  TempDir dir;
  std::string bytes(0x100, '\x76');
  bytes += std::string("\x3E\x05\xC3\x00\x01\x18\xFE\xED\xFF", 9);
  dir.write("P.BIN", bytes);
  const std::string file = (dir.path() / "P.BIN").string();
  CommandRun r = disasmRun({file, "0100", "0010"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "L1       LD A,05H     \r\n"
            "         JP L1        \r\n"
            "L2       JR L2        \r\n"
            "         ?????        \r\n"
            "         RST 38H      \r\n"
            "                      \r\n");
  // A length beyond the file takes the bytes present; an instruction cut by the end of the
  // bytes read is not completed from elsewhere.
  r = disasmRun({file, "FF", "2"});
  EXPECT_EQ(r.out,
            "         HALT         \r\n         ?????        \r\n                      \r\n");
  EXPECT_EQ(disasmRun({file, "0", "zz"}).code, 2);
  EXPECT_EQ(disasmRun({file, "0"}).code, 2);
  EXPECT_EQ(disasmRun({file, "12345", "1"}).code, 2);
  EXPECT_EQ(disasmRun({(dir.path() / "none.BIN").string(), "0", "1"}).code, 2);
}

}  // namespace
}  // namespace kavri::test
