/*
 * Drives the object commands end to end on the built-in board: source lines are compiled, the
 * object is written to the target or to a hex file, and the bytes are read back from target
 * memory. Dialogs are answered by keys queued before the command runs, so each test first sets up
 * its files and program, then its keys, then the command. The flag read through objectTransfer()
 * ties the tests together: a compile raises it, and a completed write clears it.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "base/numfmt.h"
#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

// Make object current, Trasf Ogg, Save-Intel and Load-Intel on the built-in board.
class ObjectCommandsTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    useShippedDatabase();
    // The menus are reached through app, which start() creates, so the commands can be enabled
    // only after it.
    start();
    app->menus().enableAllCommands();
  }
  // Reads n bytes back as upper-case hex without separators, so 3E 05 gives "3E05". n must not
  // exceed 64, the size of the buffer; a short read fails the expectation but still returns a
  // string.
  std::string target(std::uint16_t address, std::size_t n) {
    std::array<std::uint8_t, 64> bytes{};
    EXPECT_EQ(app->memoryLink().readMemoryBlock(address, std::span(bytes).first(n)), n);
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += hexText(bytes[i], 2);
    return s;
  }
  // Goes through the menu selection and the dispatcher. A failed ASSERT here leaves only this
  // helper, and the calling test carries on.
  void compile() {
    app->menus().select(Command::kCompile);
    app->dispatcher().dispatch();
    ASSERT_FALSE(app->lines().needsCompile());
  }
};

// The saved record's checksum brings its byte sum to zero: 04+A0+00+00+3E+05+06+06 is F3 modulo
// 100h, hence 0D. The jump is source text with a leading 0, since a number starting with A would
// read as a name; once compiled it is C3 with the address low byte first.
TEST_F(ObjectCommandsTest, SaveIntelThenLoadIntelPutsTheObjectAndAJumpThatAssembles) {
  program({" ORG 0A000H", " LD A,5", " LD B,6", " END"});
  compile();  // before the keys: a key waiting stops Compile
  p.keys.type("p").press(key::kEnter);
  run(Command::kSaveIntel);
  EXPECT_EQ(dir.read("P.A01"), ":04A000003E0506060D\r\n:00000001FF\r\n");
  EXPECT_EQ(app->objects().objectFileName(), "P.A01");

  program({" ORG 0", " NOP", " END"});
  p.keys.press(key::kEnter);  // the name offered: the file just written
  run(Command::kLoadIntel);
  EXPECT_EQ(target(0xA000, 4), "3E050606");
  EXPECT_EQ(app->lines().line(3).instruction(), "JP 0A000H");
  EXPECT_TRUE(app->lines().needsCompile());
  compile();
  EXPECT_EQ(app->lines().line(3).code(), "C300A0");
}

// The empty record carries address 0000, yet the jump goes to 8000H, where the first data byte
// lies.
TEST_F(ObjectCommandsTest, LoadIntelTakesLowerCaseDigitsAndSkipsEndAndEmptyRecords) {
  dir.write("other.a01", ":0000000000\r\n:038000003e050634\r\n:00000001ff\r\n");
  program({" NOP"});
  p.keys.type("other").press(key::kEnter);
  run(Command::kLoadIntel);
  EXPECT_EQ(target(0x8000, 3), "3E0506");
  EXPECT_EQ(app->lines().line(1).instruction(), "JP 8000H");
}

// A name no file has loads nothing, and says so.
TEST_F(ObjectCommandsTest, LoadIntelOfAMissingFileSaysSo) {
  program({" NOP"});
  p.keys.type("absent").press(key::kEnter);
  run(Command::kLoadIntel);
  EXPECT_TRUE(screenShows("Dos Error")) << dumpScreen(app->video(), {});
  EXPECT_TRUE(screenShows("ABSENT.A01: No such file or directory"));
  EXPECT_EQ(app->lines().line(1).instruction(), "NOP") << "no jump written";
}

// The second record sums to 1F7h with its checksum of 00, where 09 would be needed. The record
// before it is still loaded, and the bytes preset at 9000h show that the bad one left memory
// alone.
TEST_F(ObjectCommandsTest, ABadRecordIsNamedAndNotWritten) {
  const std::array<std::uint8_t, 2> before{0x11, 0x22};
  app->memoryLink().writeMemoryBlock(0x9000, before);
  dir.write("BAD.A01", ":038000003E050634\r\n:02900000AABB00\r\n:00000001FF\r\n");
  p.keys.type("bad").press(key::kEnter);
  run(Command::kLoadIntel);
  EXPECT_TRUE(screenShows("Record in line 2: bad record, not written"));
  EXPECT_EQ(target(0x8000, 3), "3E0506");
  EXPECT_EQ(target(0x9000, 2), "1122");
}

// EXTOGG LIB is looked up in the source file's directory and matches lib.A01 there, though the
// name reported is upper case.
TEST_F(ObjectCommandsTest, MakeObjectCurrentWritesOnceAndExtoggFindsItsFileInAnyCase) {
  std::filesystem::create_directory(dir.path() / "work");
  dir.write("work/lib.A01", ":0290000055AA6F\r\n:00000001FF\r\n");
  app->files().setSourceFileName((dir.path() / "work" / "MAIN.MSA").string());
  program({" ORG 8800H", " EXTOGG LIB", " LD A,5", " DEFM"});
  app->lines().setExtension(4, "AB");
  compile();
  EXPECT_TRUE(app->objects().objectTransfer());
  EXPECT_TRUE(app->objects().makeObjectCurrent());
  EXPECT_FALSE(app->objects().objectTransfer());
  EXPECT_EQ(target(0x8800, 4), "3E054142");
  EXPECT_EQ(target(0x9000, 2), "55AA");
  EXPECT_EQ(app->objects().objectFileName(), (dir.path() / "work" / "LIB.A01").string());

  // With the flag clear nothing is written.
  const std::array<std::uint8_t, 1> changed{0x77};
  app->memoryLink().writeMemoryBlock(0x8800, changed);
  EXPECT_TRUE(app->objects().makeObjectCurrent());
  EXPECT_EQ(target(0x8800, 1), "77");
  // The transfer command writes even with the flag clear, so 3E replaces the 77.
  run(Command::kTransferObject);
  EXPECT_EQ(target(0x8800, 1), "3E");
}

TEST_F(ObjectCommandsTest, AFailedBlockWriteKeepsTheObjectTransferFlag) {
  startWithNothingBehindPort(0);
  // A fatal failure inside the helper returns only from the helper, so the test has to stop
  // itself.
  if (HasFatalFailure()) return;
  program({" ORG 8000H", " NOP"});
  compile();
  for (int i = 0; i < 8; ++i) p.keys.press(key::kEsc);  // the link's boxes
  bool made = false;
  untilScriptEnds([&] { made = app->objects().makeObjectCurrent(); });
  EXPECT_FALSE(made) << "no run starts on an object the target may not hold";
  EXPECT_TRUE(app->objects().objectTransfer()) << "the target does not hold the object";
}

// The object is written all the same, and the user is told which monitor area it covers (the
// script ends at the box).
TEST_F(ObjectCommandsTest, AnObjectOverMonitorMemoryIsWrittenAndNamed) {
  program({" ORG 8200H", " LD A,5"});
  compile();
  ASSERT_TRUE(app->objects().makeObjectCurrent());
  EXPECT_FALSE(screenShows("monitor memory")) << "a program clear of the monitor";

  // 7D80h lies within the mailbox area 7D00h-7DFEh. The box is only a notice: the write counts as
  // done and the flag is cleared.
  program({" ORG 7D80H", " LD A,5", " ORG 8000H", " NOP"});
  compile();
  untilScriptEnds([&] { app->objects().makeObjectCurrent(); });
  EXPECT_TRUE(screenShows("Object over monitor memory 7D00H-7DFEH (port mailbox)"));
  EXPECT_FALSE(app->objects().objectTransfer());
  EXPECT_EQ(target(0x7D80, 2), "3E05");
}

// Loading a file gives the same notice as writing a compiled object, here for two bytes at 0000h.
TEST_F(ObjectCommandsTest, LoadIntelOverMonitorMemoryIsWrittenAndNamed) {
  dir.write("LOW.A01", ":0200000055AAFF\r\n:00000001FF\r\n");
  p.keys.type("low").press(key::kEnter);
  run(Command::kLoadIntel);
  EXPECT_TRUE(screenShows("Object over monitor memory 0000H-003FH (monitor code)"));
  EXPECT_EQ(target(0x0000, 2), "55AA");
}

}  // namespace
}  // namespace kavri
