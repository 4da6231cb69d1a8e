#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/decompile.h"
#include "tests/link/fakes.h"
#include "tests/support/app_fixture.h"
#include "tests/support/recording_ui.h"

namespace kavri {
namespace {

using Bytes = std::vector<std::uint8_t>;

// "ADDR CODE INSTRUCTION" of lines 1 to the line count, the empty last one included.
std::string listing(const LineTable& lines) {
  std::string s;
  for (int i = 1; i <= lines.lineCount(); ++i) {
    const SourceLine& l = lines.line(i);
    s += l.label() + " " + l.address() + " " + l.code() + " " + l.instruction() + "\n";
  }
  return s;
}

std::string asText(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// A program as another assembler writes it: raw bytes from address 0000, no header.
const Bytes kSmallProgram = {
    0x21, 0x00, 0x80,  // LD HL,8000H
    0x06, 0x0A,        // LD B,0AH
    0x36, 0x00,        // LD (HL),00H
    0x23,              // INC HL
    0x10, 0xFB,        // DJNZ 0005H
    0xC3, 0x00, 0x00,  // JP 0000H
};

// Decompile Mem. and Decompile Disk through their form, on the built-in board.
class DecompileTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    useShippedDatabase();
    begin();
  }
  // A fresh program with every command enabled, as after Initialize.
  void begin() {
    start();
    app->menus().enableAllCommands();
  }
  // The keys that type Start and Length into the form and press F9.
  void fillForm(std::string_view start, std::string_view length) {
    p.keys.press(key::kEnter).type(start).press({key::kEnter, key::kDown, key::kEnter});
    p.keys.type(length).press({key::kEnter, key::kF9});
  }
  // Decompile Disk of the file with the range typed into the form.
  void decompileDisk(std::string_view file, std::string_view start, std::string_view length) {
    p.keys.type(file).press(key::kEnter);
    fillForm(start, length);
    run(Command::kDecompileDisk);
  }
};

TEST_F(DecompileTest, DiskTakesTheFileBytesOfTheRangeAsThoseAddressesAsFarAsTheFileGoes) {
  // Bytes 256 to 259 of a 260-byte file; Length 0010 asks for 16.
  Bytes file(0x100, 0xC9);
  for (std::uint8_t b : Bytes{0x3E, 0x05, 0xC9, 0x00}) file.push_back(b);
  dir.write("PROG.BIN", asText(file));
  decompileDisk("prog", "100", "10");
  EXPECT_EQ(listing(app->lines()),
            " 0100 3E05 LD A,05H\n"
            " 0102 C9 RET\n"
            " 0103 00 NOP\n"
            "   \n");
  EXPECT_EQ(app->lines().currentLine(), 4);
  EXPECT_TRUE(app->lines().modified());
  EXPECT_EQ(app->decompile().binaryFileName(), (dir.path() / "PROG.BIN").string());
  EXPECT_TRUE(app->forms().closed());
  EXPECT_FALSE(screenShows("Decompile"))
      << "the form is gone; a file that ends early needs no note";
}

TEST_F(DecompileTest, ASmallBinaryFileShowsItsInstructionsInTheEditor) {
  dir.write("SMALL.BIN", asText(kSmallProgram));
  decompileDisk("small.bin", "0", "FF");
  EXPECT_EQ(listing(app->lines()),
            "L1 0000 210080 LD HL,8000H\n"
            " 0003 060A LD B,0AH\n"
            " 0005 3600 LD (HL),00H\n"
            " 0007 23 INC HL\n"
            " 0008 10FB DJNZ 0005H\n"
            " 000A C30000 JP L1\n"
            "   \n");
  // The page keeps the first line written where it was: the program is in view.
  EXPECT_NE(text(1, 3, 58).find("0000:210080   L1        LD HL,8000H"), std::string::npos)
      << text(1, 3, 58);
  for (const char* shown : {"LD B,0AH", "DJNZ 0005H", "JP L1"})
    EXPECT_TRUE(screenShows(shown)) << shown << " in the editor";
}

TEST_F(DecompileTest, TheFormKeepsItsValuesAndEscOnItChangesNothing) {
  dir.write("SMALL.BIN", asText(kSmallProgram));
  p.keys.type("small").press(key::kEnter);
  p.keys.press(key::kEnter).type("12ab").press({key::kEnter, key::kDown, key::kEnter});
  p.keys.type("0034").press({key::kEnter, key::kEsc});
  run(Command::kDecompileDisk);
  EXPECT_EQ(listing(app->lines()), "   \n") << "no F9, no lines";
  EXPECT_FALSE(app->lines().modified());
  EXPECT_EQ(app->decompile().settings().start, 0x12AB);
  EXPECT_EQ(app->decompile().settings().length, 0x0034);

  // The next use, Decompile Mem. as well, shows them; the script ends with the form open.
  run(Command::kDecompileMemory);
  EXPECT_FALSE(app->forms().closed());
  EXPECT_NE(text(20, 2, 21).find("Decompile"), std::string::npos) << text(20, 2, 21);
  EXPECT_EQ(text(25, 4, 10), "12AB Start");
  EXPECT_EQ(text(25, 6, 11), "0034 Length");
}

TEST_F(DecompileTest, EscInTheLoadDialogKeepsTheNameAndShowsNoForm) {
  app->decompile().setBinaryFileName("OLD.BIN");
  p.keys.type("other").press(key::kEsc);
  run(Command::kDecompileDisk);
  EXPECT_EQ(app->decompile().binaryFileName(), "OLD.BIN");
  EXPECT_TRUE(app->forms().closed());
  EXPECT_EQ(p.keys.pending(), 0u);
  EXPECT_FALSE(screenShows("Decompile"));
}

TEST_F(DecompileTest, AFileThatCannotBeReadIsADosErrorWithTheFormKeptOpen) {
  p.keys.type("missing").press(key::kEnter);  // a new name: no file behind it
  fillForm("0", "10");
  run(Command::kDecompileDisk);
  EXPECT_TRUE(screenShows("Dos Error"));
  EXPECT_TRUE(screenShows("Retry"));

  // Exit from the box goes back to the form, which waits for the next key.
  begin();
  p.keys.type("missing").press(key::kEnter);
  fillForm("0", "10");
  p.keys.press(key::kEsc);
  run(Command::kDecompileDisk);
  EXPECT_FALSE(screenShows("Dos Error"));
  EXPECT_FALSE(app->forms().closed());
  EXPECT_NE(text(20, 2, 21).find("Decompile"), std::string::npos);
  EXPECT_EQ(listing(app->lines()), "   \n");
  // Row 25 is the form's again: the keys it names are the form's.
  EXPECT_NE(text(1, 25, 80).find("F9 Execute"), std::string::npos) << text(1, 25, 80);
}

// Decompile into the middle of a program inserts its lines before the current line: every line
// of the program stays, the current one and those after it behind the output, and the block
// moves with its lines. From the empty last line the output takes that line's place.
TEST_F(DecompileTest, IntoTheMiddleOfAProgramTheOutputIsInserted) {
  dir.write("P.BIN", asText({0x3E, 0x05, 0xC9}));  // LD A,05H; RET
  struct Case {
    int line;
    int count;        // lines in the program, the empty last one included
    int firstOld;     // where the old line `line` is afterwards
    int currentLine;  // afterwards
  };
  for (const Case& c :
       {Case{5, 34, 7, 7}, Case{1, 34, 3, 3}, Case{34, 34, 36, 36}, Case{35, 35, 0, 37}}) {
    SCOPED_TRACE(c.line);
    begin();
    std::vector<std::string> text;
    for (int i = 1; i < 35; ++i) text.push_back("L" + std::to_string(i) + " NOP");
    if (c.count == 35) text.push_back("");
    program(text);
    app->lines().markBlock(10, 12);
    app->lines().setCurrentLine(c.line);
    decompileDisk("p", "0", "3");
    EXPECT_EQ(app->lines().lineCount(), c.count + 2);
    EXPECT_EQ(app->lines().line(c.line).instruction(), "LD A,05H");
    EXPECT_EQ(app->lines().line(c.line + 1).instruction(), "RET");
    if (c.firstOld != 0) {
      EXPECT_EQ(app->lines().line(c.firstOld).label(), "L" + std::to_string(c.line));
    }
    EXPECT_EQ(app->lines().line(c.count + 2).label(), c.count == 35 ? "" : "L34");
    for (int i = 1; i < c.line; ++i)
      EXPECT_EQ(app->lines().line(i).label(), "L" + std::to_string(i));
    EXPECT_EQ(app->lines().currentLine(), c.currentLine);
    const int shift = c.line <= 10 ? 2 : 0;
    EXPECT_EQ(app->lines().block().start, 10 + shift);
    EXPECT_EQ(app->lines().block().end, 12 + shift);
  }
}

TEST_F(DecompileTest, WhatADecompileLeavesOutIsSaidOnceTheFormIsGone) {
  // 4-byte instructions: 8000 bytes are 2000 lines, within the line limit; one-byte NOPs are not.
  Bytes ldIx;
  for (int i = 0; i < 2250; ++i) ldIx.insert(ldIx.end(), {0xDD, 0x21, 0x34, 0x12});
  struct Case {
    const char* name;
    Bytes file;
    const char* start;
    const char* length;
    int lineCount;
    const char* lastAddress;  // of the last line written
    const char* note;
  } cases[] = {
      {"Length over the buffer", ldIx, "0", "FFFF", 2001, "1F3C",
       "Only the first 8000 bytes were decompiled: the buffer holds no more"},
      {"one byte over", ldIx, "0", "1F41", 2001, "1F3C",
       "Only the first 8000 bytes were decompiled: the buffer holds no more"},
      {"the whole buffer", ldIx, "0", "1F40", 2001, "1F3C", nullptr},
      {"line limit", Bytes(9000, 0x00), "0", "1F40", 2999, "0BB5",
       "Source full at line 2999: 2998 of 8000 bytes decompiled"},
      {"Start beyond the file", kSmallProgram, "100", "10", 1, nullptr,
       "Nothing decompiled: the file has no byte at 0100H"},
      {"Length 0", kSmallProgram, "0", "0", 1, nullptr, "Nothing decompiled: the Length is 0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    begin();
    dir.write("C.BIN", asText(c.file));
    // No key after F9: a note ends the script with its box on the screen.
    decompileDisk("c", c.start, c.length);
    EXPECT_TRUE(app->forms().closed());
    if (c.note) {
      EXPECT_TRUE(screenShows(c.note));
    } else {
      EXPECT_FALSE(screenShows("Error"));
    }
    EXPECT_EQ(app->lines().lineCount(), c.lineCount);
    if (c.lastAddress) {
      EXPECT_EQ(app->lines().line(c.lineCount - 1).address(), c.lastAddress);
    } else {
      EXPECT_EQ(listing(app->lines()), "   \n") << "the source unchanged";
    }
  }
}

TEST_F(DecompileTest, MemoryOnALineWithNothingBehindItSaysNothingWasDecompiled) {
  startWithNothingBehindPort(0);
  if (HasFatalFailure()) return;
  fillForm("8000", "10");
  p.keys.press(key::kEsc);  // the link's box
  run(Command::kDecompileMemory);
  EXPECT_TRUE(screenShows("Nothing decompiled: no byte arrived from the target"));
  EXPECT_TRUE(app->forms().closed());
  EXPECT_EQ(listing(app->lines()), "   \n");
}

TEST_F(DecompileTest, MemoryFromTheBuiltInBoard) {
  // The board's RAM after reset: whatever the monitor holds there; a range of it read whole.
  fillForm("0", "8");
  run(Command::kDecompileMemory);
  EXPECT_TRUE(app->forms().closed());
  EXPECT_FALSE(screenShows("Error"));
  EXPECT_EQ(app->lines().line(1).address(), "0000");
  EXPECT_GE(app->lines().lineCount(), 2);
}

// Decompile Mem. on a scripted line, so that the reply can stop part way.
class DecompileMemoryTest : public test::LinksOnScriptedLines {
 protected:
  DecompileMemoryTest() { lines.clearSource(); }
  void SetUp() override {
    ASSERT_TRUE(InstructionDatabase::usable(
        db.loadFile(std::filesystem::path(KAVRI_DATA_DIR) / "mnemcom.z80")));
  }
  // The read-block reply: `bytes` after the 5-byte request, then nothing more.
  void replyWith(const Bytes& bytes) {
    memPort.responder = [this, bytes](std::uint8_t) {
      if (memPort.sent.size() == 5)
        for (std::uint8_t b : bytes) memPort.reply(b);
    };
  }

  Heap heap;
  LineTable lines{heap, [](std::string_view) {}};
  InstructionDatabase db;
  Disassembler disassembler{db, lines};
  testing::RecordingUi progress;
};

TEST_F(DecompileMemoryTest, ALineFaultDisassemblesOnlyTheBytesThatArrived) {
  // An earlier use left RET bytes in the buffer; of 16 bytes asked for, 3 arrive.
  std::ranges::fill(mem.dataBuffer(), 0xC9);
  replyWith({0x3E, 0x05, 0x00});
  const DecompileResult r = decompileTarget(mem, disassembler, {0x8000, 0x0010}, progress);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].message, "TimeOut");
  EXPECT_EQ(listing(lines),
            " 8000 3E05 LD A,05H\n"
            " 8002 00 NOP\n"
            "   \n");
  EXPECT_EQ(decompileReport(r),
            "Only 3 of 16 bytes arrived from the target; those were decompiled");

  // A line without DSR: no byte at all, no line.
  lines.clearSource();
  memPort.dsrUp = false;
  const DecompileResult none = decompileTarget(mem, disassembler, {0x8000, 0x0010}, progress);
  EXPECT_EQ(ui.boxes.back().message, "Failure in RS232 interface");
  EXPECT_EQ(listing(lines), "   \n");
  EXPECT_EQ(decompileReport(none), "Nothing decompiled: no byte arrived from the target");
}

TEST_F(DecompileMemoryTest, AWholeReadNeedsNoNoteAndALongLengthIsCut) {
  Bytes reply(8000, 0x00);
  reply[0] = 0xC9;
  replyWith(reply);
  const DecompileResult r = decompileTarget(mem, disassembler, {0x0000, 0x2000}, progress);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(r.read, 8000u);
  // The request asked for 8000 bytes: count 1F40 after the address.
  ASSERT_EQ(memPort.sent.size(), 5u);
  EXPECT_EQ(memPort.sent[3], 0x40);
  EXPECT_EQ(memPort.sent[4], 0x1F);
  EXPECT_EQ(lines.line(1).instruction(), "RET");
  EXPECT_EQ(decompileReport(r), "Source full at line 2999: 2998 of 8000 bytes decompiled");
}

}  // namespace
}  // namespace kavri
