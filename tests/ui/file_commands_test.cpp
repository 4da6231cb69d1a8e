#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <set>

#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;

// Save, Load, Save-List, the save prompt and the block files, through the main loop.
class FileCommandsTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    useShippedDatabase();
    start();
  }
  std::string instructions() const {
    std::string s;
    for (int i = 1; i <= app->lines().lineCount(); ++i)
      s += app->lines().line(i).instruction() + "|";
    return s;
  }
  bool errorBoxSays(std::string_view message) const {
    return text(1, 19, 80).find(message) != std::string::npos;
  }
  // A name too long for the file written beside it: saving it fails whoever runs the test.
  std::string unwritableName() const { return full(std::string(250, 'A') + ".MSA"); }
};

TEST_F(FileCommandsTest, SaveThenLoadInANewProgramGivesTheSameLines) {
  program({"START LD A,5 ;loop", " DEFM 'Hello'", "ALONE ", " NOP", ";only a comment"});
  app->lines().setModified(true);
  p.keys.press(key::kF2).type("t").press(key::kEnter);
  runMainLoop();
  EXPECT_EQ(dir.read("T.MSA"),
            "START    LD A,5       ;loop\r\n"
            "         DEFM         'Hello'\r\n"
            "ALONE                 \r\n"
            "         NOP          \r\n"
            "                      ;only a comment\r\n");
  EXPECT_FALSE(app->lines().modified());
  EXPECT_EQ(app->files().sourceFileName(), "T.MSA");
  EXPECT_NE(text(1, 2, 80).find("═T.MSA═"), std::string::npos) << "the editor's title";

  start();
  p.keys.press(key::kF3).type("t.msa").press(key::kEnter);
  runMainLoop();
  EXPECT_EQ(app->files().sourceFileName(), full("T.MSA"));
  ASSERT_EQ(app->lines().lineCount(), 5);
  EXPECT_EQ(app->lines().line(1).label(), "START");
  EXPECT_EQ(app->lines().line(1).extension(), "loop");
  EXPECT_EQ(app->lines().line(2).instruction(), "DEFM");
  EXPECT_EQ(app->lines().line(2).extension(), "Hello");
  EXPECT_EQ(app->lines().line(3).label(), "ALONE");
  EXPECT_EQ(app->lines().line(3).instruction(), "");
  EXPECT_EQ(app->lines().line(5).extension(), "only a comment");
  EXPECT_FALSE(app->lines().modified());
}

TEST_F(FileCommandsTest, SaveWritesTheOfferedNameOrTheTypedOne) {
  app->files().setSourceFileName("OLD.MSA");
  dir.write("OLD.MSA", "old");
  program({" NOP"});
  p.keys.press({key::kF2, key::kEnter});
  runMainLoop();
  EXPECT_EQ(dir.read("OLD.MSA"), "         NOP          \r\n") << "replaced without a question";
  program({" RET"});
  p.keys.press(key::kF2).type("new").press(key::kEnter);
  runMainLoop();
  EXPECT_EQ(dir.read("NEW.MSA"), "         RET          \r\n");
  EXPECT_EQ(app->files().sourceFileName(), "NEW.MSA");
}

TEST_F(FileCommandsTest, AFailedSaveKeepsTheOldFileAndTheModifiedFlag) {
  const std::string file = fs::path(unwritableName()).filename().string();
  dir.write(file, "old");
  for (bool dismissed : {false, true}) {
    start();
    app->files().setSourceFileName(unwritableName());
    program({" NOP"});
    app->lines().setModified(true);
    p.keys.press({key::kF2, key::kEnter});
    if (dismissed) p.keys.press(key::kEsc);
    runMainLoop();
    if (!dismissed) {
      EXPECT_TRUE(screenShows("Dos Error: cannot write"));
      EXPECT_TRUE(screenShows(dir.path().string() + "/AAAA")) << "the file";
      EXPECT_TRUE(screenShows("AAAA.MSA: File name too long")) << "the system's reason";
      continue;
    }
    EXPECT_EQ(dir.read(file), "old");
    EXPECT_TRUE(app->lines().modified());
    EXPECT_EQ(app->files().sourceFileName(), unwritableName());
  }
}

// A yes at "Save editor file? (Y/N)" whose save did not happen abandons the Quit or the Load.
TEST_F(FileCommandsTest, AYesWithoutASaveKeepsTheSource) {
  program({" NOP"});
  app->lines().setModified(true);
  // Esc in the save dialog (the first Esc keeps the name on the line, the second cancels).
  p.keys.press({key::kAltX, key::forChar('y'), key::kEsc, key::kEsc});
  runMainLoop();
  EXPECT_NE(app->menus().selected(), Command::kQuit);
  EXPECT_TRUE(app->lines().modified());

  app->files().setSourceFileName(unwritableName());
  p.keys.press({key::kAltX, key::forChar('y'), key::kEnter, key::kEsc});  // the save fails
  runMainLoop();
  EXPECT_NE(app->menus().selected(), Command::kQuit);
  EXPECT_TRUE(app->lines().modified());

  dir.write("OTHER.MSA", " RET\r\n");
  p.keys.press(key::kF3).type("other").press(
      {key::kEnter, key::forChar('y'), key::kEsc, key::kEsc});
  runMainLoop();
  EXPECT_EQ(instructions(), "NOP|");
  EXPECT_TRUE(app->lines().modified());
  EXPECT_EQ(app->files().sourceFileName(), unwritableName());
}

TEST_F(FileCommandsTest, EscAtTheSavePromptDuringLoadKeepsEverything) {
  app->files().setSourceFileName("MINE.MSA");
  program({" NOP", " RET"});
  app->lines().setModified(true);
  dir.write("OTHER.MSA", " HALT\r\n");
  p.keys.press(key::kF3).type("other").press({key::kEnter, key::kEsc});
  runMainLoop();
  EXPECT_EQ(instructions(), "NOP|RET|");
  EXPECT_EQ(app->files().sourceFileName(), "MINE.MSA");
  EXPECT_NE(text(1, 2, 80).find("═MINE.MSA═"), std::string::npos);
  EXPECT_TRUE(app->lines().modified());

  // N loads without saving.
  p.keys.press(key::kF3).type("other").press({key::kEnter, key::forChar('n')});
  runMainLoop();
  EXPECT_EQ(instructions(), "HALT|");
  EXPECT_FALSE(fs::exists(dir.path() / "MINE.MSA"));
}

// A signal that ends the program writes a modified source beside its file; the next start
// offers it, Y loads it as a modified source, and the save that follows removes it. An
// unmodified source leaves nothing.
TEST_F(FileCommandsTest, ASignalLeavesTheModifiedSourceInARecoveryFileTheNextStartOffers) {
  const fs::path recovery = dir.path() / "NONAME.MSA.save";
  auto entriesOf = [&] {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename());
    return names;
  };
  const std::set<std::string> before = entriesOf();
  app = std::make_unique<App>(p, options());
  p.keys.endBySignal(SIGTERM);
  EXPECT_THROW(app->run(), TerminationRequested);
  EXPECT_EQ(entriesOf(), before) << "nothing to recover";

  // The note said once the terminal is put right: where the source went, or why it could not.
  auto endingNote = [&] {
    try {
      app->run();
    } catch (const TerminationRequested& t) {
      return t.note;
    }
    return std::string("not ended");
  };
  fs::create_directory(recovery);
  app = std::make_unique<App>(p, options());
  // Esc: the box at start that says the recovery name is no file.
  p.keys.press(key::kEsc).type("LOOP").press(key::kRight).type("nop").endBySignal(SIGTERM);
  EXPECT_EQ(endingNote(), "the unsaved source could not be kept: cannot write " +
                              recovery.string() + ": Is a directory");
  fs::remove(recovery);

  app = std::make_unique<App>(p, options());
  p.keys.type("LOOP").press(key::kRight).type("nop").endBySignal(SIGHUP);
  EXPECT_EQ(endingNote(), "the unsaved source was written to " + recovery.string() +
                              "; Load of NONAME.MSA offers it");
  EXPECT_EQ(dir.read("NONAME.MSA.save"), "LOOP     NOP          \r\n");
  std::set<std::string> after = before;
  after.insert("NONAME.MSA.save");
  EXPECT_EQ(entriesOf(), after) << "no temporary file left";

  app = std::make_unique<App>(p, options());
  p.keys.press(key::forChar('y'));
  ASSERT_TRUE(app->startUp());
  EXPECT_EQ(app->lines().line(1).label(), "LOOP");
  EXPECT_EQ(app->lines().line(1).instruction(), "NOP");
  EXPECT_TRUE(app->lines().modified()) << "not in NONAME.MSA yet";
  EXPECT_EQ(app->files().sourceFileName(), "NONAME.MSA");
  EXPECT_TRUE(fs::exists(recovery)) << "kept until the source is saved";
  p.keys.press({key::kF2, key::kEnter});
  runMainLoop();
  EXPECT_EQ(dir.read("NONAME.MSA"), "LOOP     NOP          \r\n");
  EXPECT_FALSE(fs::exists(recovery));
}

// Load of a source with a recovery file asks: Y loads the recovery file, N removes it and
// loads the file.
TEST_F(FileCommandsTest, LoadOffersTheRecoveryFileOfItsSource) {
  struct Case {
    char answer;
    std::string instructions;
    bool recoveryKept;
    bool modified;
  };
  for (const Case& c : {Case{'y', "RET|", true, true}, Case{'n', "NOP|", false, false}}) {
    dir.write("P.MSA", " NOP\r\n");
    dir.write("P.MSA.save", " RET\r\n");
    p.keys.press(key::kF3).type("p").press(
        {key::kEnter, key::forChar('x'), key::forChar(c.answer)});
    runMainLoop();
    EXPECT_EQ(instructions(), c.instructions) << c.answer;
    EXPECT_EQ(fs::exists(dir.path() / "P.MSA.save"), c.recoveryKept) << c.answer;
    EXPECT_EQ(app->lines().modified(), c.modified) << c.answer;
    EXPECT_EQ(app->files().sourceFileName(), full("P.MSA"));
    app->lines().setModified(false);
  }
}

// A recovery file that is no regular file (a folder, a FIFO) is not read, and the load says so.
TEST_F(FileCommandsTest, ARecoveryNameThatIsNoFileIsSaid) {
  dir.write("P.MSA", " NOP\r\n");
  fs::create_directory(dir.path() / "P.MSA.save");
  p.keys.press(key::kF3).type("p").press(key::kEnter);
  runMainLoop();
  EXPECT_TRUE(errorBoxSays("P.MSA.save is not a regular file")) << dumpScreen(app->video(), {});
  p.keys.press(key::kF3).type("p").press({key::kEnter, key::kEsc});
  runMainLoop();
  EXPECT_EQ(instructions(), "NOP|") << "the file is loaded after the box";
  EXPECT_TRUE(fs::is_directory(dir.path() / "P.MSA.save")) << "left as it is";
}

TEST_F(FileCommandsTest, LoadOfAMissingNameStartsANewProgram) {
  program({" NOP", " RET"});
  p.keys.press(key::kF3).type("fresh").press(key::kEnter);
  runMainLoop();
  EXPECT_EQ(instructions(), "|");
  EXPECT_EQ(app->files().sourceFileName(), "FRESH.MSA");
  EXPECT_NE(text(1, 2, 80).find("═FRESH.MSA═"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path() / "FRESH.MSA"));
}

// A path too long for the frame keeps the file name in view, its start cut behind "...", in the
// normal and the zoomed editor.
TEST_F(FileCommandsTest, ALongPathKeepsTheFileNameInTheTitle) {
  const std::string folder(30, 'D');
  fs::create_directories(dir.path() / folder / folder);
  dir.write(folder + "/" + folder + "/PROGRAM.MSA", " NOP\r\n");
  p.keys.press(key::kF3).type(folder + "/" + folder + "/PROGRAM.MSA").press(key::kEnter);
  runMainLoop();
  ASSERT_TRUE(app->files().sourceFileName().ends_with(folder + "/PROGRAM.MSA"));
  EXPECT_NE(text(1, 2, 58).find("╔...DDDDD"), std::string::npos) << text(1, 2, 58);
  EXPECT_NE(text(1, 2, 58).find("D/PROGRAM.MSA╗"), std::string::npos) << text(1, 2, 58);
  p.keys.press(key::kCtrlF5);
  runMainLoop();
  EXPECT_NE(text(1, 2, 80).find("═...DDD"), std::string::npos) << text(1, 2, 80);
  EXPECT_NE(text(1, 2, 80).find("D/PROGRAM.MSA═"), std::string::npos) << text(1, 2, 80);
}

TEST_F(FileCommandsTest, LoadOfMoreThan3000LinesSaysWhatItLeftOut) {
  std::string text;
  for (int i = 0; i < 3001; ++i) text += " NOP\r\n";
  dir.write("BIG.MSA", text);
  p.keys.press(key::kF3).type("big").press(key::kEnter);
  runMainLoop();
  EXPECT_EQ(app->lines().lineCount(), 3000);
  EXPECT_TRUE(errorBoxSays("Only the first 3000 lines were loaded"));
}

// A load's report is shown over the loaded source and its name, not over the program it replaced.
TEST_F(FileCommandsTest, ALoadsReportIsShownOverTheNewSource) {
  std::string big;
  for (int i = 0; i < 3001; ++i) big += " NOP\r\n";
  dir.write("BIG.MSA", big);
  dir.write("CUT.MSA", " NOP\r\n" + std::string(300, ';') + "\r\n");
  for (const char* name : {"BIG", "CUT"}) {
    SCOPED_TRACE(name);
    start();
    program({" HALT", " HALT"});
    app->editor().redrawLines();
    p.keys.press(key::kF3).type(name).press(key::kEnter);
    runMainLoop();
    ASSERT_TRUE(errorBoxSays(name == std::string("BIG") ? "Only the first 3000 lines"
                                                        : "Text cut in line 2"));
    EXPECT_NE(text(1, 3, 58).find("NOP"), std::string::npos) << text(1, 3, 58);
    EXPECT_EQ(text(1, 4, 58).find("HALT"), std::string::npos) << text(1, 4, 58);
    EXPECT_NE(text(1, 2, 58).find(std::string(name) + ".MSA"), std::string::npos) << text(1, 2, 58);
  }
}

// The reports hold numbers or are new to the help file: F1 on them finds their page all the same.
TEST_F(FileCommandsTest, F1OnAReportShowsItsPage) {
  useShippedHelp();  // read at F1, so it may change after the start
  dir.write("CUT.MSA", " LD HL,TABLE+100H\r\n");
  struct Case {
    std::vector<std::string> program;
    std::vector<KeyCode> keys;
    const char* message;  // the report, shown under the help window
    const char* pageText;
  } cases[] = {
      {{},
       {key::kF3, key::forChar('c'), key::forChar('u'), key::forChar('t'), key::kEnter},
       "Text cut in line 1",
       "not all of it fits the program's source lines"},
      {{"", " NOP"},
       {key::alt('f'), key::forChar('v')},
       "No listing: line 1 has no instruction",
       "first line holds an"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    start();
    if (!c.program.empty()) program(c.program);
    for (KeyCode k : c.keys) p.keys.press(k);
    p.keys.after(1).press(key::kF1);  // in the error box (a key waiting would stop a compile)
    runMainLoop();
    std::string screen;
    for (int row = 1; row <= 25; ++row) screen += text(1, row, 80);
    EXPECT_NE(screen.find(c.pageText), std::string::npos) << screen;
  }
}

TEST_F(FileCommandsTest, TheListingIsNamedAfterTheSourceAndNeedsACleanCompile) {
  fs::create_directory(dir.path() / "v1.2");
  app->files().setSourceFileName(full("v1.2/TEST.MSA"));
  program({" ORG 100H", "START LD A,5"});
  // Keys waiting during a compile would stop it: the dialog's key comes later.
  p.keys.press({key::alt('f'), key::forChar('v')}).after(1).press(key::kEnter);
  runMainLoop();
  EXPECT_EQ(dir.read("v1.2/TEST.LST"),
            "   1 0100:                  ORG 100H     \r\n"
            "   2 0100:3E05     START    LD A,5       \r\n");
  EXPECT_EQ(app->files().sourceFileName(), full("v1.2/TEST.MSA")) << "the listing's name is a copy";

  program({" ORG 100H", " LD A,300"});
  fs::remove(dir.path() / "v1.2/TEST.LST");
  p.keys.press({key::alt('f'), key::forChar('v')}).after(1).press({key::kEsc, key::kEnter});
  runMainLoop();
  EXPECT_TRUE(app->lines().needsCompile());
  EXPECT_FALSE(fs::exists(dir.path() / "v1.2/TEST.LST")) << "no save dialog after the error";

  program({"", " NOP"});
  p.keys.press({key::alt('f'), key::forChar('v')});
  runMainLoop();
  EXPECT_TRUE(errorBoxSays("No listing: line 1 has no instruction"));
}

TEST_F(FileCommandsTest, BlockWriteAndReadUseTheBlockFileName) {
  program({" LD A,1", " LD A,2", " LD A,3"});
  p.keys.type("part").press(key::kEnter);
  bool written = false;
  untilScriptEnds([&] { written = app->files().blockWrite(2, 3); });
  EXPECT_TRUE(written);
  EXPECT_EQ(dir.read("PART.MSA"), "         LD A,2       \r\n         LD A,3       \r\n");
  EXPECT_EQ(app->files().blockFileName(), "PART.MSA");

  // The load dialog offers the block file name.
  p.keys.press(key::kEnter);
  int inserted = 0;
  untilScriptEnds([&] { inserted = app->files().blockRead(1); });
  EXPECT_EQ(inserted, 2);
  EXPECT_EQ(instructions(), "LD A,2|LD A,3|LD A,1|LD A,2|LD A,3|");
  EXPECT_TRUE(app->lines().modified());
  EXPECT_EQ(app->files().blockFileName(), full("PART.MSA"));

  p.keys.type("missing").press(key::kEnter);
  untilScriptEnds([&] { inserted = app->files().blockRead(1); });
  EXPECT_EQ(inserted, 0) << "only an existing file is read";
  EXPECT_EQ(app->lines().lineCount(), 5);
}

// The block file name starts as the source's default name does; a block write to it asks before
// it replaces the saved program, and N keeps the program's file.
TEST_F(FileCommandsTest, ABlockWriteAsksBeforeItReplacesTheSavedProgram) {
  program({" LD A,1", " LD A,2", " LD A,3"});
  app->lines().setModified(true);
  const KeyCode ctrlK = key::ctrl('k');
  p.keys.press({key::kF2, key::kEnter});  // saves NONAME.MSA
  p.keys.press({key::kDown, ctrlK, key::forChar('b'), ctrlK, key::forChar('k')});
  p.keys.press({ctrlK, key::forChar('w')}).type("noname").press(key::kEnter);
  runMainLoop();
  const std::string saved = dir.read("NONAME.MSA");
  EXPECT_EQ(saved,
            "         LD A,1       \r\n         LD A,2       \r\n         LD A,3       \r\n");
  EXPECT_TRUE(screenShows("Overwrite file ? (Y/N)")) << "a typed name asks";
  p.keys.press({key::forChar('n'), key::kEsc, key::kEsc});
  runMainLoop();
  p.keys.press({ctrlK, key::forChar('w'), key::kEnter});
  runMainLoop();
  EXPECT_TRUE(screenShows("Overwrite file ? (Y/N)")) << "the offered name asks too";
  p.keys.press(key::forChar('n'));
  runMainLoop();
  EXPECT_EQ(dir.read("NONAME.MSA"), saved);
}

// Load of a pipe or a device is refused with the reason, never opened to wait for its bytes; a
// block read says the same. A name of full length is shown whole beside the reason.
TEST_F(FileCommandsTest, LoadOfAPipeIsRefusedWithTheReason) {
  ASSERT_EQ(::mkfifo((dir.path() / "PROGRAM1.MSA").c_str(), 0600), 0);
  program({" NOP"});
  p.keys.press(key::kF3).type("program1.msa").press(key::kEnter);
  runMainLoop();
  EXPECT_TRUE(screenShows("Dos Error")) << "F3";
  EXPECT_TRUE(screenShows("PROGRAM1.MSA: not a regular file"));
  p.keys.press(key::kEsc);
  runMainLoop();
  int inserted = 0;
  p.keys.type("program1.msa").press(key::kEnter);
  untilScriptEnds([&] { inserted = app->files().blockRead(1); });
  EXPECT_EQ(inserted, 0);
  EXPECT_TRUE(screenShows("PROGRAM1.MSA: not a regular file")) << "Ctrl-K R";
}

}  // namespace
}  // namespace kavri
