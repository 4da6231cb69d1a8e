/*
 * Drives the whole application with scripted key presses and checks the text and colour attributes
 * left on its screen. Where a command ends the loop by itself, a test calls run or mainLoop
 * directly and lets it return; where the program would go on waiting for keys, runMainLoop or
 * untilScriptEnds stops it once the script is used up, with the screen as it stood. text and attr
 * count columns and rows from 1, so the bottom right is 80, 25, while video().at counts from 0.
 */
#include "shell/app.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/commands.h"
#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

class AppTest : public testing::AppFixture {};

// The points of the main screen's layout; the whole screen is the golden case main_screen.
TEST_F(AppTest, MainScreenAfterStartUp) {
  start();
  app->keyboard().present();
  EXPECT_EQ(text(1, 1, 13), " ≡  File  Run");
  EXPECT_EQ(text(1, 2, 1), "╔");
  EXPECT_EQ(text(58, 17, 1), "╝");
  EXPECT_EQ(text(24, 2, 12), "═NONAME.MSA═");
  EXPECT_EQ(text(59, 2, 22), "░░░░░░░░░░░░░░░░░░░░░░") << "no debugger windows before Initialize";
  EXPECT_EQ(text(1, 24, 1), "░");
  // The high digit of an attribute is the background and the low one the foreground: 0x71 is blue
  // on light grey, and 0x17 below is the reverse.
  EXPECT_EQ(attr(1, 24), 0x71);
  EXPECT_EQ(attr(2, 3), 0x17);
  EXPECT_EQ(text(2, 3, 6), "   1 :");
}

TEST_F(AppTest, MissingInstructionDatabaseIsReported) {
  // The file has to be gone before the App is built and run, so this test does that itself and
  // does not call start.
  std::filesystem::remove(dir.path() / "mnemcom.z80");
  app = std::make_unique<App>(p, options());
  untilScriptEnds([&] { app->run(); });
  // 37 letters and two frame cells make 39, from column 21 to 59, centred on the 80 columns.
  EXPECT_EQ(text(21, 19, 39), "║Database codici mnemonici non trovato║");
}

TEST_F(AppTest, MissingInstructionDatabaseEndsTheProgram) {
  std::filesystem::remove(dir.path() / "mnemcom.z80");
  app = std::make_unique<App>(p, options());
  p.keys.press(key::kEnter).press(key::kEsc);
  EXPECT_EQ(app->run(), 0);
  EXPECT_TRUE(p.keys.empty())
      << "Enter offers no retry; Esc dismissed the box and the program ended";
  // These cells hold " ≡ " once the menu bar has been drawn.
  EXPECT_EQ(text(1, 1, 3), "   ") << "before the main screen was built";
}

// What the keyboard cannot tell apart (a console that sends Ctrl-F7 as F7) is said at start,
// before the first key acts.
TEST_F(AppTest, TheKeySourcesNoticeIsShownAtStart) {
  p.keys.notice = "Ctrl-F keys arrive as F keys here";
  app = std::make_unique<App>(p, options());
  // No key is scripted, so whatever is on the screen appeared without one.
  untilScriptEnds([&] { app->run(); });
  EXPECT_TRUE(screenShows("Ctrl-F keys arrive as F keys here"));
}

TEST_F(AppTest, AltXEndsTheProgramAndClearsTheScreen) {
  app = std::make_unique<App>(p, options());
  p.keys.press(key::kAltX);
  EXPECT_EQ(app->run(), 0);
  EXPECT_EQ(screenText(p.display.video(), 1, 1, 80), std::string(80, ' '));
  // Two opposite corners stand for the whole screen: light grey on black, with no program colour
  // left behind.
  EXPECT_EQ(p.display.video().at(0, 0).attr, 0x07);
  EXPECT_EQ(p.display.video().at(79, 24).attr, 0x07);
}

TEST_F(AppTest, QuitWithAModifiedSourceAsksFirst) {
  start();
  app->lines().setModified(true);
  p.keys.press({key::kAltX, key::kEsc});
  // The cancelled quit leaves the loop running, so it has to be stopped from outside when the keys
  // run out.
  runMainLoop();
  EXPECT_EQ(app->menus().selected(), Command::kNone) << "Esc at the prompt cancels the quit";
  p.keys.press({key::kAltX, key::forChar('n')});
  app->mainLoop();  // returns: N ends without saving
  // N also drops the modified mark, so nothing is left to ask about.
  EXPECT_FALSE(app->lines().modified());
}

TEST_F(AppTest, TheQuitPromptIsAnAlert) {
  start();
  app->lines().setModified(true);
  // No answer is scripted, so the loop stops with the prompt still open and its cells can be read.
  p.keys.press(key::kAltX);
  runMainLoop();
  const Colours& c = app->screen().colours();
  EXPECT_EQ(text(30, 10, 1), "╔");
  EXPECT_EQ(text(60, 12, 1), "╝");
  // The box spans columns 30 to 60 and rows 10 to 12; the sample takes both top corners, both
  // sides and the bottom edge.
  for (const auto& [col, row] : {std::pair{30, 10}, {60, 10}, {30, 11}, {60, 11}, {45, 12}}) {
    EXPECT_EQ(attr(col, row), c.alertFrame) << "frame cell " << col << "," << row;
  }
  EXPECT_EQ(attr(32, 11), c.alertText) << "the question inside";
}

TEST_F(AppTest, AboutBoxAndItsHelp) {
  start();
  // Left closes the File pull-down, a second Left moves to the first title.
  p.keys.press({key::alt('f'), key::kLeft, key::kLeft, key::kEnter});
  runMainLoop();
  EXPECT_EQ(text(20, 5, 41), "╔════════════════ About ════════════════╗");
  EXPECT_EQ(text(1, 2, 1), "┌") << "the editor frame is single while a command runs";
  EXPECT_EQ(text(1, 25, 20), " F1 Help  Esc Exit  ");
  p.keys.press(key::kF1);
  // Opens the box directly, without the walk through the menu, so F1 is the first key it receives.
  untilScriptEnds([&] { app->desk().aboutBox(); });
  EXPECT_EQ(text(2, 3, 15), "The about page.");
}

TEST_F(AppTest, EscClosesTheAboutBoxAndRestoresTheEditor) {
  start();
  p.keys.press({key::alt('f'), key::kLeft, key::kLeft, key::kEnter, key::kEsc});
  runMainLoop();
  EXPECT_EQ(text(1, 2, 1), "╔") << "double again after the command";
  // Columns 20 to 57 are empty editor text, 58 is the editor's right frame, and 59 and 60 are the
  // backdrop beyond it.
  EXPECT_EQ(text(20, 5, 41), std::string(38, ' ') + "║░░") << "the editor under the box is back";
  EXPECT_EQ(text(1, 25, 9), " F1 Help ");
  EXPECT_EQ(text(10, 25, 9), " F2 Save ");
}

TEST_F(AppTest, CommandsNeedingTheTargetWaitForInitialize) {
  start();
  int target = 0;
  for (const CommandInfo& row : commandTable()) {
    EXPECT_EQ(app->menus().commandEnabled(row.command), !row.needsTarget) << row.helpTopic;
    target += row.needsTarget;
  }
  // Pins the number of commands that need the target; a change to that column of the table has to
  // be matched here.
  EXPECT_EQ(target, 26);
  p.keys.press(key::kF7);
  runMainLoop();
  EXPECT_EQ(app->menus().selected(), Command::kNone) << "a disabled command does nothing";
  p.keys.press({key::alt('o'), key::forChar('i')});
  runMainLoop();
  for (const CommandInfo& row : commandTable()) {
    EXPECT_TRUE(app->menus().commandEnabled(row.command)) << row.helpTopic;
  }
  // Red on light grey, in the same cell.
  EXPECT_EQ(attr(29, 25), 0x74) << "F7 Step no longer dimmed";
}

// Every menu item reaches a handler its owner registered (Quit ends the main loop instead), and
// a command has one handler.
TEST_F(AppTest, EveryMenuItemHasOneHandler) {
  start();
  for (const CommandInfo& row : commandTable()) {
    // Rows without a menu title are not menu items, so they need no handler here.
    if (row.title == MenuTitle::kNone || row.command == Command::kQuit) continue;
    EXPECT_TRUE(app->dispatcher().handles(row.command)) << row.helpTopic;
  }
  EXPECT_FALSE(app->dispatcher().handles(Command::kQuit));
  // Step already has its handler, so a second registration must throw instead of quietly replacing
  // the first.
  EXPECT_THROW(app->dispatcher().on(Command::kStep, [] {}), std::logic_error);
}

// A status-line entry that runs a command runs it on the key of the command's row.
TEST_F(AppTest, StatusKeysAreTheKeysOfTheCommandTable) {
  start();
  for (const StatusLine* line : app->statusLines()) {
    for (const StatusKey& k : *line) {
      // Entries without a command have no row in the table to agree with.
      if (k.command == Command::kNone) continue;
      EXPECT_EQ(k.key, commandInfo(k.command).key) << k.text;
    }
  }
}

// F4 in the editor reaches Ed Memory through the dispatcher: the memory window active with its
// status line; Esc gives the editor back its own.
TEST_F(AppTest, F4InTheEditorEditsMemory) {
  start();
  app->runControl().initialize();
  p.keys.press(key::kF4);
  runMainLoop();
  // A double frame marks the active window; after Esc the same corner is expected to be single.
  EXPECT_EQ(text(1, MemoryWindow::kWindow.top, 1), "╔");
  EXPECT_NE(text(1, 25, 80).find("Alt-F4 Read"), std::string::npos) << text(1, 25, 80);
  // The set-up is repeated so that Esc is tried in a script of its own, following a fresh F4.
  start();
  app->runControl().initialize();
  p.keys.press({key::kF4, key::kEsc});
  runMainLoop();
  EXPECT_EQ(text(1, MemoryWindow::kWindow.top, 1), "┌");
  EXPECT_NE(text(1, 25, 80).find("F7 Step"), std::string::npos) << text(1, 25, 80);
}

TEST_F(AppTest, F1InTheEditorShowsTheEditorPage) {
  start();
  p.keys.press(key::kF1);
  runMainLoop();
  EXPECT_EQ(text(2, 3, 16), "The editor page.");
}

TEST_F(AppTest, HelpKeyCheckShowsTheContextsPageForTheHelpCommandOnly) {
  start();
  app->menus().setHelpContext("~L~oad-Mnem");
  app->menus().select(Command::kHelp);
  // Esc closes the help page. It must not remain as the last key, or the caller could act on it
  // again.
  p.keys.press(key::kEsc);
  EXPECT_TRUE(app->dispatcher().helpKeyCheck());
  EXPECT_EQ(app->keyboard().lastKey(), 0);
  app->menus().select(Command::kSaveMnem);
  // No key is scripted for this call, so it has to return without opening a page that waits for
  // one.
  EXPECT_FALSE(app->dispatcher().helpKeyCheck());
}

class ConversionTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    // The base set-up comes first because start relies on what it prepares.
    AppFixture::SetUp();
    start();
  }
  // The converter edits v in place. The script may end with the converter still open, which leaves
  // its rows on the screen to be read.
  void convert(std::uint16_t& v, int digits, std::initializer_list<KeyCode> keys) {
    p.keys.press(keys);
    untilScriptEnds([&] { app->converter().run(v, digits); });
  }
  // Rows 1 to 3 are screen rows 11 to 13. The 30 columns from 26 lie inside the frame, which runs
  // from 25 to 56.
  std::string row(int r) { return text(26, 10 + r, 30); }
};

TEST_F(ConversionTest, ShowsTheValueThreeWays) {
  std::uint16_t v = 0;
  convert(v, 4, {});
  EXPECT_EQ(text(25, 10, 32), "╔═════════Conversioni══════════╗");
  EXPECT_EQ(row(1), " Esadecimale 0000             ");
  EXPECT_EQ(row(2), " Binario     0000000000000000 ");
  // The decimal value starts out right-aligned in five columns, enough for 65535.
  EXPECT_EQ(row(3), " Decimale        0            ");
  // Column 27 is the first letter of the label. The current row is bright white on cyan, the
  // others blue on cyan.
  EXPECT_EQ(attr(27, 11), 0x3F) << "label of the current row";
  EXPECT_EQ(attr(27, 12), 0x31);
  EXPECT_EQ(text(1, 25, 10), " F1 Help  ");
}

TEST_F(ConversionTest, EditingRows) {
  struct Case {
    int digits;
    std::uint16_t start;
    int row;
    const char* typed;
    std::uint16_t result;
  };
  // Unreadable decimal text gives 0 and does not keep 0x1234; -1 wraps to 0xFFFF; a $ prefix means
  // hexadecimal. With 2 digits the binary row takes 8 characters, so the ninth of "111100001" is
  // dropped and 11110000 is 0xF0.
  const Case cases[] = {
      {4, 0, 3, "255", 0x00FF},       {2, 0, 3, "300", 0x012C}, {4, 0x1234, 3, "abc", 0},
      {4, 0, 3, "-1", 0xFFFF},        {4, 0, 3, "$1F", 0x1F},   {4, 0, 1, "beef", 0xBEEF},
      {2, 0, 2, "111100001", 0x00F0}, {4, 7, 1, "", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::uint16_t v = c.start;
    // Two steps down and two up return to the first row, so the loop below can count from there.
    p.keys.press(key::kDown).press(key::kDown).press(key::kUp).press(key::kUp);
    for (int r = 1; r < c.row; ++r) p.keys.press(key::kDown);
    p.keys.press(key::kEnter);
    if (*c.typed) {
      p.keys.type(c.typed).press(key::kEnter);
    } else {
      p.keys.press({key::kEsc, key::kEsc});  // Esc twice in the input line keeps the old text
    }
    // This Esc leaves the converter, so run returns by itself and is called directly.
    p.keys.press(key::kEsc);
    app->converter().run(v, c.digits);
    EXPECT_EQ(v, c.result) << c.typed;
  }
}

TEST_F(ConversionTest, RowsAfterAnEdit) {
  std::uint16_t v = 0;
  convert(v, 2,
          {key::kDown, key::kDown, key::kEnter, key::forChar('3'), key::forChar('0'),
           key::forChar('0'), key::forChar('0'), key::kEnter});
  EXPECT_EQ(v, 0x012C) << "the decimal row takes d + 1 = 3 characters";
  // 300 is 256 + 44. The hexadecimal and binary rows show just the low byte, 2C and 00101100,
  // while v keeps the full 0x012C.
  EXPECT_EQ(row(1).substr(13, 3), "2C ");
  EXPECT_EQ(row(2).substr(13, 9), "00101100 ");
  // After the edit the decimal text starts at the left of its field; the fourth typed digit is
  // gone.
  EXPECT_EQ(row(3).substr(13, 4), "300 ");
}

TEST_F(ConversionTest, F1InTheConverterShowsTheConversPage) {
  // Starts from another context, so the check below shows that the converter sets its own.
  app->menus().setHelpContext("Load-Mnem");
  p.keys.press({key::alt('n'), key::kF1});
  runMainLoop();
  EXPECT_EQ(app->menus().helpContext(), "Convers");
  EXPECT_EQ(text(2, 3, 19), "The converter page.");
}

}  // namespace
}  // namespace kavri
