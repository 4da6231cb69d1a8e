#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/decompile.h"
#include "tests/link/fakes.h"
#include "tests/support/app_fixture.h"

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

// Decompile Mem. and Decompile Disk without their form: the range in decompileSettings().
class DecompileTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    useShippedDatabase();
    start();
  }
  bool screenShows(std::string_view s) const {
    for (int row = 1; row <= 25; ++row)
      if (text(1, row, 80).find(s) != std::string::npos) return true;
    return false;
  }
};

TEST_F(DecompileTest, DiskTakesTheFileBytesOfTheRangeAsThoseAddressesAsFarAsTheFileGoes) {
  // Bytes 256 to 259 of a 260-byte file; Length 0010 asks for 16.
  Bytes file(0x100, 0xC9);
  for (std::uint8_t b : {0x3E, 0x05, 0xC9, 0x00}) file.push_back(b);
  dir.write("PROG.BIN", asText(file));
  app->setBinaryFileName("PROG.BIN");
  app->decompileSettings() = {0x0100, 0x0010};
  EXPECT_TRUE(app->decompileFromFile());
  EXPECT_EQ(listing(app->lines()),
            " 0100 3E05 LD A,05H\n"
            " 0102 C9 RET\n"
            " 0103 00 NOP\n"
            "   \n");
  EXPECT_EQ(app->lines().currentLine(), 4);
  // No key is scripted: a note box would have ended the script.
  EXPECT_TRUE(app->lines().modified());
}

TEST_F(DecompileTest, ASmallBinaryFileShowsItsInstructionsInTheEditor) {
  dir.write("SMALL.BIN", asText(kSmallProgram));
  app->setBinaryFileName("SMALL.BIN");
  app->decompileSettings() = {0x0000, 0x00FF};
  EXPECT_TRUE(app->decompileFromFile());
  EXPECT_EQ(listing(app->lines()),
            "L1 0000 210080 LD HL,8000H\n"
            " 0003 060A LD B,0AH\n"
            " 0005 3600 LD (HL),00H\n"
            " 0007 23 INC HL\n"
            " 0008 10FB DJNZ 0005H\n"
            " 000A C30000 JP L1\n"
            "   \n");
  for (const char* shown : {"LD HL,8000H", "DJNZ 0005H", "JP L1"})
    EXPECT_TRUE(screenShows(shown)) << shown << " in the editor";
}

TEST_F(DecompileTest, WhatADecompileLeavesOutIsSaid) {
  // 4-byte instructions: 8000 bytes are 2000 lines, within the line limit; one-byte NOPs are not.
  Bytes ldIx;
  for (int i = 0; i < 2250; ++i) ldIx.insert(ldIx.end(), {0xDD, 0x21, 0x34, 0x12});
  struct Case {
    const char* name;
    Bytes file;
    DecompileSettings range;
    int lineCount;
    const char* lastAddress;  // of the last produced line
    const char* note;
  } cases[] = {
      {"Length over the buffer",
       ldIx,
       {0x0000, 0xFFFF},
       2001,
       "1F3C",
       "Only the first 8000 bytes were decompiled: the buffer holds no more"},
      {"one byte over",
       ldIx,
       {0x0000, 8001},
       2001,
       "1F3C",
       "Only the first 8000 bytes were decompiled: the buffer holds no more"},
      {"the whole buffer", ldIx, {0x0000, 8000}, 2001, "1F3C", nullptr},
      {"line limit",
       Bytes(9000, 0x00),
       {0x0000, 0x1F40},
       2999,
       "0BB5",
       "Source full at line 2999: 2998 of 8000 bytes decompiled"},
      {"Start beyond the file",
       kSmallProgram,
       {0x0100, 0x0010},
       1,
       nullptr,
       "Nothing decompiled: the file has no byte at 0100H"},
      {"Length 0",
       kSmallProgram,
       {0x0000, 0x0000},
       1,
       nullptr,
       "Nothing decompiled: the Length is 0000"},
  };
  for (const Case& c : cases) {
    start();
    dir.write("C.BIN", asText(c.file));
    app->setBinaryFileName("C.BIN");
    app->decompileSettings() = c.range;
    // No key is scripted: a note box ends the script, with the box on the screen.
    bool closed = false;
    untilScriptEnds([&] { closed = app->decompileFromFile(); });
    EXPECT_EQ(closed, c.note == nullptr) << c.name;
    if (c.note) {
      EXPECT_TRUE(screenShows(c.note)) << c.name;
    }
    EXPECT_EQ(app->lines().lineCount(), c.lineCount) << c.name;
    if (c.lastAddress) {
      EXPECT_EQ(app->lines().line(c.lineCount - 1).address(), c.lastAddress) << c.name;
    } else {
      EXPECT_EQ(listing(app->lines()), "   \n") << c.name << ": the source unchanged";
    }
  }
}

TEST_F(DecompileTest, AFileThatCannotBeReadIsADosErrorAndChangesNothing) {
  app->setBinaryFileName("MISSING.BIN");
  app->decompileSettings() = {0x0000, 0x0010};
  untilScriptEnds([&] { app->decompileFromFile(); });
  EXPECT_TRUE(screenShows("Dos Error"));
  EXPECT_TRUE(screenShows("Retry"));
  p.keys.press(key::kEsc);
  EXPECT_FALSE(app->decompileFromFile()) << "the form stays open";
  EXPECT_EQ(listing(app->lines()), "   \n");
  EXPECT_FALSE(app->lines().modified());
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
  RecordingUi progress;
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
