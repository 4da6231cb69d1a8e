#include <sstream>

#include "asm/frontend.h"
#include "asm/object_file.h"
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

  // A full label table says so.
  std::string full = " ORG 0\r\n";
  for (int i = 1; i <= LabelTable::kCapacity + 1; ++i) full += "L" + std::to_string(i) + " NOP\r\n";
  dir.write("F.MSA", full);
  r = asmRun({(dir.path() / "F.MSA").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, (dir.path() / "F.MSA").string() +
                       ":402: Duplicate Label (the label table holds 400 labels)\n");
}

TEST(AsmCommand, WarningsNameEveryLineAndDoNotStopTheAssembly) {
  TempDir dir;
  dir.write("W.MSA",
            " ORG 100H\r\nX:       NOP\r\nM        DEFM         'it''s'\r\n"
            "         JP X:\r\n");
  const std::string file = (dir.path() / "W.MSA").string();
  const CommandRun r = asmRun({file});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, file + ":2: warning: a label ends in ':'\n" + file +
                       ":3: warning: a message holds a doubled apostrophe\n");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "W.A01"));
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
  EXPECT_EQ(disasmRun({file, "0", "zz"}).code, 2);
  EXPECT_EQ(disasmRun({file, "0"}).code, 2);
  EXPECT_EQ(disasmRun({file, "12345", "1"}).code, 2);
  EXPECT_EQ(disasmRun({(dir.path() / "none.BIN").string(), "0", "1"}).code, 2);
}

// The printed program, saved as a source file and assembled, gives the file's bytes at their
// addresses: unknown bytes, spare encodings and values written in decimal included.
TEST(DisasmCommand, ItsOutputAssemblesBackToTheFile) {
  TempDir dir;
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
  ASSERT_TRUE(readObjectFile(dir.path() / "P.A01", [&](std::uint16_t a, auto bytes) {
    if (assembled.empty()) first = a;
    EXPECT_EQ(a, first + assembled.size());
    assembled.append(bytes.begin(), bytes.end());
  }));
  EXPECT_EQ(first, 0xA000);
  EXPECT_EQ(assembled, code);
}

// Whatever the command cannot do is a message on standard error and a non-zero exit; output
// cut short is written as far as it goes, with where it ends.
TEST(DisasmCommand, SaysWhenItDropsWork) {
  TempDir dir;
  dir.write("N.BIN", std::string(4000, '\0'));
  std::string ldIx;  // LD IX,1234H: 9000 bytes make 2250 lines
  for (int i = 0; i < 2250; ++i) ldIx += "\xDD\x21\x34\x12";
  dir.write("BIG.BIN", ldIx);
  const std::string nops = (dir.path() / "N.BIN").string();
  const std::string big = (dir.path() / "BIG.BIN").string();
  // 2997 NOPs fit between the ORG line and the empty last line.
  CommandRun r = disasmRun({nops, "0", "BB5"});
  EXPECT_EQ(r.code, 0) << r.err;
  r = disasmRun({nops, "0", "BB6"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "kavri disasm: the program holds at most 3000 lines; the output ends before address "
            "0BB5H (2997 of 2998 bytes)\n");
  EXPECT_NE(r.out.find("NOP"), std::string::npos);
  // More than the buffer holds.
  r = disasmRun({big, "0", "2000"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "kavri disasm: at most 8000 bytes are taken; the output ends before address 1F40H\n");
  EXPECT_EQ(disasmRun({big, "0", "1F40"}).code, 0);
  EXPECT_EQ(disasmRun({big, "1EF0", "2000"}).code, 0);  // the file ends within the buffer
  // Nothing to disassemble.
  for (const auto& args :
       {std::vector<std::string>{nops, "FA0", "10"}, std::vector<std::string>{nops, "FFFF", "1"},
        std::vector<std::string>{nops, "0", "0"},
        std::vector<std::string>{dir.path().string(), "0", "10"}}) {
    r = disasmRun(args);
    EXPECT_EQ(r.code, 2) << args[0] << " " << args[1];
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
  }
}

}  // namespace
}  // namespace kavri::test
