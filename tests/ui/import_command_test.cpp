/*
 * Runs the Import-Asm command from the menu key to the summary box, with the shipped instruction
 * database loaded. Each test writes an assembler file, queues the keys for the whole dialogue and
 * then lets the main loop play them. The results are read from the source lines in memory, the
 * source file's name and the message row of the screen. The tests also check when the old source
 * is kept and that importing alone writes no file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;

// File, Import-Asm through the main loop: the load dialog, the save prompt, the summary.
class ImportCommandTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    useShippedDatabase();
    start();
  }
  // Alt-F, M, the name typed in the load dialog, Enter; then `after`.
  void importKeys(std::string_view name, std::initializer_list<KeyCode> after = {}) {
    // This only queues the keys; nothing happens until the test calls runMainLoop(). Keys in
    // `after` answer whatever comes up once the name is accepted.
    p.keys.press({key::alt('f'), key::forChar('m')}).type(name).press(key::kEnter).press(after);
  }
  std::string instructions() const {
    // Each line is closed by a bar, the last one too, so a line without an instruction shows up as
    // two bars in a row.
    std::string s;
    for (int i = 1; i <= app->lines().lineCount(); ++i)
      s += app->lines().line(i).instruction() + "|";
    return s;
  }
  bool errorBoxSays(std::string_view message) const {
    return text(1, 19, 80).find(message) != std::string::npos;
  }
};

TEST_F(ImportCommandTest, TheConvertedProgramBecomesTheSourceUnderItsMsaName) {
  dir.write("prog.asm", "\torg 100h\nprint_string:\tret\n\tsll a\n\tcall print_string\n\tdb 300\n");
  importKeys("prog");
  runMainLoop();
  EXPECT_TRUE(errorBoxSays("Imported: 5 read, 7 written, 1 renamed, 1 not converted, 1 warning"));
  EXPECT_EQ(instructions(), "ORG 100H|||RET||CALL PRINT_ST|DEFB 300|");
  EXPECT_EQ(app->lines().line(5).extension(), "not converted: sll a");
  // The cursor is on the line that needs the user; nothing is written until it is saved.
  EXPECT_EQ(app->lines().currentLine(), 5);
  EXPECT_EQ(app->files().sourceFileName(), full("prog.MSA"));
  EXPECT_TRUE(app->lines().modified());
  EXPECT_TRUE(app->lines().needsCompile());
  EXPECT_FALSE(fs::exists(dir.path() / "PROG.MSA"));
}

TEST_F(ImportCommandTest, AModifiedSourceIsOfferedForSavingFirst) {
  app->files().setSourceFileName("MINE.MSA");
  program({" NOP", " RET"});
  app->lines().setModified(true);
  dir.write("p.asm", "\torg 100h\n\thalt\n");
  // Esc answers the save prompt and gives up the import, so both the old lines and the old name
  // stay.
  importKeys("p", {key::kEsc});
  runMainLoop();
  EXPECT_EQ(instructions(), "NOP|RET|") << "Esc at the prompt keeps everything";
  EXPECT_EQ(app->files().sourceFileName(), "MINE.MSA");

  // The source is still marked as modified, so the prompt comes again. This time 'n' goes on
  // without saving: the new program replaces the old one and MINE.MSA is never written.
  importKeys("p", {key::forChar('n')});
  runMainLoop();
  EXPECT_EQ(instructions(), "ORG 100H|HALT|");
  EXPECT_FALSE(fs::exists(dir.path() / "MINE.MSA"));
}

TEST_F(ImportCommandTest, WhatCannotBeImportedChangesNothing) {
  std::string big = "\torg 100h\n";
  // With the org line this makes 3001 lines, one more than the program holds.
  for (int i = 0; i < 3000; ++i) big += "\tnop\n";
  dir.write("big.asm", big);
  struct Case {
    const char* name;
    const char* box;
  };
  const Case cases[] = {
      {"big", "Import: 3001 lines and 0 labels; KAVRI holds 3000 lines and 400 labels"},
      {"none", "Dos Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program({" NOP"});
    // A modified source would bring up the save prompt if the import got that far. No answer to it
    // is queued, so finding the error message shows that the file is checked before the user is
    // asked.
    app->lines().setModified(true);
    importKeys(c.name);
    runMainLoop();
    EXPECT_TRUE(errorBoxSays(c.box)) << text(1, 19, 80);
    EXPECT_EQ(instructions(), "NOP|") << "no save prompt, no change";
  }
}

TEST_F(ImportCommandTest, F1OnTheSummaryShowsTheImportPage) {
  useShippedHelp();
  dir.write("p.asm", "\tnop\n");
  importKeys("p");
  // The source is not modified here, so no save prompt comes between, and this F1 is read by the
  // summary box.
  p.keys.press(key::kF1);
  runMainLoop();
  EXPECT_TRUE(screenShows("the editor's source")) << "the Import-Asm page";
}

}  // namespace
}  // namespace kavri
