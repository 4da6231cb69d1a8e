/*
 * Drives the menu bar, its pull-downs, the status line and the error box of a whole program with
 * scripted keys, and compares the characters and colours on the screen with what a user should
 * see. offer() hands over the opening key, and the menus then read the rest from the script in
 * p.keys. A script that runs out while a menu or box waits ends the call and leaves the picture
 * standing, so tests that look at an open menu stop the script there, while tests that check a
 * chosen command supply keys until the menus return. The last test needs no program and checks
 * only the helpers for labels with marked hot letters.
 */
#include "ui/menus.h"

#include <gtest/gtest.h>

#include "shell/commands.h"
#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

using KeyList = std::vector<KeyCode>;
// The left list is taken by value, so the append works on a copy and the caller's list is
// unchanged.
KeyList operator+(KeyList a, const KeyList& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The menus of a program whose start each fixture below makes.
class MenuFixture : public testing::AppFixture {
 protected:
  // Goes through app on each call, so it follows whichever App the fixture holds at that moment.
  Menus& menus() { return app->menus(); }
  // Offers `k` to the menus as the main loop does; the script supplies the keys after it.
  // True when the menus handled the key and returned before the script ran out.
  bool offer(KeyCode k) {
    app->keyboard().putKey(k);
    // Stays false when the script runs out inside menuKey(), as the assignment is then not
    // reached. A false result therefore means either a key the menus do not use or a menu still
    // waiting, which is why tests that leave a menu open ignore it.
    bool handled = false;
    untilScriptEnds([&] { handled = menus().menuKey(); });
    return handled;
  }
};

// Has a started program before the test body runs; tests on MenuFixture itself call start() when
// they need it.
class MenuTest : public MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    start();
  }
};

TEST_F(MenuTest, SingleItemTitlesDeliverTheirCommandWithoutAPullDown) {
  // A pull-down draws its top border on row 2, so an unchanged row 2 shows that none was opened.
  const std::string editorTop = text(1, 2, 58);
  EXPECT_TRUE(offer(key::alt('s')));
  EXPECT_EQ(menus().selected(), Command::kReset);
  EXPECT_TRUE(offer(key::alt('n')));
  EXPECT_EQ(menus().selected(), Command::kConvers);
  EXPECT_EQ(text(1, 2, 58), editorTop) << "no pull-down was drawn";
  // The first title has no letter: Enter on it from the bar.
  menus().setCurrentBarEntry(0);
  // Must be in the script before F10 is offered, because the bar reads it inside the same call.
  p.keys.press(key::kEnter);
  EXPECT_TRUE(offer(key::kF10));
  EXPECT_EQ(menus().selected(), Command::kAbout);
  EXPECT_FALSE(offer(key::forChar('q'))) << "a plain letter is no menu key";
}

TEST_F(MenuTest, AltFOpensFileWithItsPullDown) {
  offer(key::alt('f'));
  // File sits at column 4, after the three columns of the first title.
  EXPECT_EQ(text(4, 1, 6), " File ");
  // The high digit is the background and the low digit the foreground: 2x is the highlighted
  // entry, 7x the others, x4 a hot letter and x0 plain text.
  EXPECT_EQ(attr(5, 1), 0x24) << "hot letter on the selected entry";
  EXPECT_EQ(text(4, 2, 18), "┌────────────────┐") << "16 columns inside";
  const int load = itemRow(Command::kLoadMnem), save = itemRow(Command::kSaveMnem);
  EXPECT_EQ(text(4, load, 18), "│ Load-Mnem   F3 │")
      << "two blanks after the widest name, the keys at the right";
  const int quit = itemRow(Command::kQuit), import = itemRow(Command::kImportAsm);
  EXPECT_EQ(text(4, quit, 18), "│ Quit     Alt-X │");
  EXPECT_EQ(import, quit + 1);
  EXPECT_EQ(text(4, import, 18), "│ Import-Asm     │");
  // Column 4 is the border and 5 a blank, so names start at 6: the m of Import-Asm falls on 7 and
  // the y of Load Symbols on 12.
  EXPECT_EQ(attr(7, import), 0x74) << "hot letter m of Import-Asm";
  const int symbols = itemRow(Command::kLoadSymbols);
  EXPECT_EQ(symbols, import + 1) << "the newest item last";
  EXPECT_EQ(text(4, symbols, 18), "│ Load Symbols   │");
  EXPECT_EQ(attr(12, symbols), 0x74) << "hot letter y of Load Symbols";
  EXPECT_EQ(text(4, symbols + 1, 18), "└────────────────┘");
  EXPECT_EQ(attr(6, load), 0x24) << "hot letter of the highlighted item";
  EXPECT_EQ(attr(7, load), 0x20);
  EXPECT_EQ(attr(6, save), 0x74) << "hot letter S of Save-Mnem";
  EXPECT_EQ(attr(7, save), 0x70);
  EXPECT_EQ(text(1, 25, 30), " F1 Help │ Load a source file ")
      << "hint line of the highlighted item";
}

// The active bar shows the heap's free bytes: the figure is true, whatever its length.
TEST_F(MenuFixture, TheBarShowsTheFreeHeap) {
  const std::size_t leftFree[] = {Heap::kDefaultBudget /* all there is after start-up */, 5000, 0};
  for (const std::size_t room : leftFree) {
    SCOPED_TRACE(room);
    start();
    Heap& heap = app->heap();
    // A figure at or above what is free leaves the heap alone, since the unsigned difference would
    // wrap. With 5000 all but 5000 bytes are taken, with 0 everything.
    if (room < heap.freeBytes()) {
      ASSERT_TRUE(heap.take(heap.freeBytes() - room));
    }
    // Read before the bar opens and compared again after it is drawn, so memory held by the open
    // bar would show as a difference.
    const std::string figure = std::to_string(heap.freeBytes());
    offer(key::kF10);
    // Both end columns count, hence the + 1. The comparison runs to the screen's last column, so
    // anything but blanks after the figure fails.
    constexpr int kWidth = VideoMemory::kCols - Menus::kFreeHeapColumn + 1;
    EXPECT_EQ(text(Menus::kFreeHeapColumn, 1, kWidth),
              figure + std::string(kWidth - figure.size(), ' '));
    EXPECT_EQ(heap.freeBytes(), std::stoul(figure)) << "the bar took nothing after the figure";
  }
}

TEST_F(MenuTest, EscClosesThePullDownAndTheBarWaits) {
  const std::string editorTop = text(1, 2, 58);
  p.keys.press(key::kEsc);
  offer(key::alt('f'));
  EXPECT_EQ(text(1, 2, 58), editorTop) << "pull-down gone";
  EXPECT_EQ(attr(5, 1), 0x24) << "File still highlighted: the bar waits";
}

TEST_F(MenuTest, ASecondEscClosesTheBar) {
  p.keys.press({key::kEsc, key::kEsc});
  // Leaving without a choice still counts as a handled key; kNone in selected() is what tells that
  // there is no command to run.
  EXPECT_TRUE(offer(key::alt('f')));
  EXPECT_EQ(menus().selected(), Command::kNone);
  EXPECT_EQ(attr(5, 1), 0x74) << "bar back to normal";
}

TEST_F(MenuTest, F10ReopensTheEntryUsedLastWithoutAPullDown) {
  const std::string editorTop = text(1, 2, 58);
  p.keys.press({key::kEsc, key::kEsc});
  // Leaves Watch as the entry used last, with the bar closed again, before F10 is tried.
  EXPECT_TRUE(offer(key::alt('w')));
  offer(key::kF10);
  EXPECT_EQ(text(33, 1, 7), " Watch ");
  EXPECT_EQ(attr(33, 1), 0x20);
  EXPECT_EQ(text(1, 2, 58), editorTop) << "no pull-down";
}

TEST_F(MenuTest, KeysInsideAPullDown) {
  struct Case {
    const char* name;
    KeyCode opener;
    std::vector<KeyCode> keys;
    Command command;
  };
  // In the Right case the first Right only closes File's pull-down and the second moves to Run;
  // one Enter opens Run and the next takes its top item. Prog Reset is disabled at that point, so
  // selected() names the item chosen, not whether it may run.
  const std::vector<Case> cases = {
      {"a hot key of another menu", key::alt('r'), {key::kF3}, Command::kLoadMnem},
      {"a plain hot letter", key::alt('f'), {key::forChar('a')}, Command::kSaveLabel},
      {"a shifted hot letter", key::alt('f'), {key::forChar('V')}, Command::kSaveList},
      {"Down and Enter", key::alt('o'), downsTo(Command::kSaveConfig) + KeyList{key::kEnter},
       Command::kSaveConfig},
      {"Up stops at the top", key::alt('c'), {key::kUp, key::kEnter}, Command::kCompile},
      {"Alt+letter moves to another pull-down",
       key::alt('f'),
       {key::alt('c'), key::forChar('t')},
       Command::kTransferObject},
      {"Right closes the pull-down, then moves",
       key::alt('f'),
       {key::kRight, key::kRight, key::kEnter, key::kEnter},
       Command::kProgReset},
      {"F1 keeps the pull-down open", key::alt('f'),
       KeyList{key::kF1, key::kEsc} + downsTo(Command::kSaveMnem) + KeyList{key::kEnter},
       Command::kSaveMnem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new program for each case, so the entry the bar remembers and the last selected command do
    // not carry over.
    start();
    const std::string editorTop = text(1, 2, 58);
    for (KeyCode k : c.keys) p.keys.press(k);
    EXPECT_TRUE(offer(c.opener)) << c.name;
    EXPECT_EQ(menus().selected(), c.command) << c.name;
    // A key left here would mean that the menus returned before the sequence was complete.
    EXPECT_TRUE(p.keys.empty()) << c.name;
    EXPECT_EQ(app->screen().openWindows(), 0u) << c.name;
    EXPECT_EQ(text(1, 2, 58), editorTop) << c.name << ": the screen under the menus is back";
  }
}

TEST_F(MenuTest, TheCursorIsHiddenWhileTheBarIsActive) {
  // Shown at the editor's position before, so the bar must hide it itself.
  ASSERT_NO_FATAL_FAILURE(program({" NOP"}));
  for (KeyCode opener : {key::alt('f'), key::kF10}) {
    SCOPED_TRACE(opener == key::kF10 ? "F10" : "Alt-F");
    // The round before ended with its menu still waiting, so the next opener needs a fresh
    // program.
    start();
    app->screen().showCursor(true);
    app->screen().updateCursor();
    offer(opener);
    EXPECT_FALSE(p.display.cursor().visible())
        << std::hex << opener << ": cursor at " << p.display.cursor().col << ","
        << p.display.cursor().row;
  }
}

// The help file is missing: F1 in a pull-down shows the Dos Error box; Esc on it closes the box,
// and the pull-down stays open and goes on taking keys.
class MenuWithoutHelpTest : public MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    // The file has to go before startUp(), which is where its absence is first noticed.
    std::filesystem::remove(dir.path() / "KAVRI.HLP");
    app = std::make_unique<App>(p, options());
    p.keys.press(key::kEsc);  // the start-up's own Dos Error box
    ASSERT_TRUE(app->startUp());
    // An Esc left over would be read by the menus as the first key of the test.
    ASSERT_TRUE(p.keys.empty());
  }
};

TEST_F(MenuWithoutHelpTest, AnErrorBoxInsideAPullDownChoosesNothing) {
  p.keys.press({key::kF1, key::kEsc});
  offer(key::alt('f'));
  EXPECT_EQ(menus().selected(), Command::kNone);
  EXPECT_EQ(text(4, itemRow(Command::kLoadMnem), 18), "│ Load-Mnem   F3 │")
      << "the pull-down is still open";
}

TEST_F(MenuWithoutHelpTest, ThePullDownGoesOnTakingKeysAfterAnErrorBox) {
  p.keys.press({key::kF1, key::kEsc});
  // The same number of Downs as from a freshly opened pull-down, so reaching Save-Mnem also shows
  // that the box did not move the highlight.
  for (KeyCode k : downsTo(Command::kSaveMnem)) p.keys.press(k);
  p.keys.press(key::kEnter);
  EXPECT_TRUE(offer(key::alt('f')));
  EXPECT_EQ(menus().selected(), Command::kSaveMnem);
  EXPECT_TRUE(p.keys.empty());
}

TEST_F(MenuTest, DisabledItemsAreDimmed) {
  offer(key::alt('r'));
  // Run sits at column 10; its pull-down rows start at column 11. Prog Reset, Step and Go Fast
  // are disabled until Initialize; Toggle Brk-Ptr is not.
  EXPECT_EQ(text(11, itemRow(Command::kStep), 8), " Step   ");
  // The low digit 8 marks a disabled item in place of 4 or 0, while the high digit still tells
  // whether it is highlighted.
  EXPECT_EQ(attr(12, itemRow(Command::kProgReset)), 0x28) << "highlighted and disabled";
  EXPECT_EQ(attr(12, itemRow(Command::kStep)), 0x78);
  EXPECT_EQ(attr(14, itemRow(Command::kGoFast)), 0x78);
  EXPECT_EQ(attr(12, itemRow(Command::kToggleBreakpoint)), 0x74)
      << "an enabled item keeps its hot letter";
}

TEST_F(MenuTest, DisabledListAndStatusKeys) {
  // The 40 slots filled with the first 40 commands of the table, then one more.
  const auto table = commandTable();
  // The test reads index kDisabledSlots, one past the commands that fill the list, so the table
  // must reach that far.
  ASSERT_GT(table.size(), Menus::kDisabledSlots + 1);
  const Command last = table[Menus::kDisabledSlots - 1].command;
  const Command extra = table[Menus::kDisabledSlots].command;
  // Commands disabled since the start-up would otherwise hold slots, and the list would be full
  // too early.
  menus().enableAllCommands();
  for (std::size_t i = 0; i < Menus::kDisabledSlots; ++i) menus().disableCommand(table[i].command);
  menus().disableCommand(extra);
  EXPECT_TRUE(menus().commandEnabled(extra)) << "the 41st distinct request is dropped";
  EXPECT_FALSE(menus().commandEnabled(last));
  menus().disableCommand(table[0].command);
  EXPECT_TRUE(menus().commandEnabled(Command::kNone));
  menus().enableAllCommands();
  menus().disableCommand(Command::kStep);
  menus().drawStatusLine(&app->editorStatus());
  // " F7 Step " starts at column 28 of the editor's status line.
  EXPECT_EQ(text(28, 25, 9), " F7 Step ");
  // Column 28 is the blank before the key name, so 29 is the F of F7. Likewise 2 is the F of F1
  // and 4 the blank after it.
  EXPECT_EQ(attr(29, 25), 0x78);
  EXPECT_EQ(attr(2, 25), 0x74) << "an enabled key name";
  EXPECT_EQ(attr(4, 25), 0x70);
}

TEST_F(MenuTest, ErrorBoxOnTimeOut) {
  untilScriptEnds([&] { menus().errorBox(false, "TimeOut"); });
  // Seven letters and two borders make 9 columns; (80 - 9) / 2 gives 35 free columns on the left,
  // so the box starts at 36.
  EXPECT_EQ(text(36, 18, 9), "╔═Error═╗");
  EXPECT_EQ(text(36, 19, 9), "║TimeOut║");
  EXPECT_EQ(text(36, 20, 9), "╚═══════╝");
  EXPECT_EQ(text(35, 19, 1), "░") << "the desktop beside it";
  EXPECT_EQ(attr(37, 19), 0x70);
  EXPECT_EQ(attr(36, 19), 0x4F);
  EXPECT_EQ(text(1, 25, 20), " F1 Help  Esc Exit  ");
}

// A message longer than a row is shown whole: its words on as many rows as it needs (broken at
// blanks), the box growing upwards from its usual last row.
TEST_F(MenuTest, ALongErrorMessageIsShownWholeOnMoreRows) {
  const std::string message =
      "COM2: cannot open /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0: "
      "Permission denied; the group dialout may open it: sudo usermod -aG dialout kavri, then "
      "log in again";
  untilScriptEnds([&] { menus().errorBox(false, message); });
  // The width depends on where the words break, so the box's edges are found from the corners on
  // its last row.
  int left = 0, right = 0;
  for (int col = 1; col <= 80; ++col) {
    if (text(col, 20, 1) == "╚") left = col;
    if (text(col, 20, 1) == "╝") right = col;
  }
  // Without both corners the widths below would be meaningless, so the test stops here.
  ASSERT_GT(right, left + 1);
  EXPECT_LE(right - left - 1, static_cast<int>(Menus::kMessageMax) + 1);
  // The last border stays on row 20 as for a short message; four rows of text put the top at 20 -
  // 4 - 1 = 15, where one row has it at 18.
  EXPECT_EQ(text(left, 15, 1), "╔") << "four rows of text, 16 to 19";
  EXPECT_NE(text(left, 15, right - left + 1).find("Error"), std::string::npos);
  std::vector<std::string> rows;
  for (int row = 16; row <= 19; ++row) {
    EXPECT_EQ(text(left, row, 1), "║") << row;
    // Rows shorter than the box are filled with blanks, which are removed so that only the words
    // are compared.
    std::string inner = text(left + 1, row, right - left - 1);
    while (!inner.empty() && inner.back() == ' ') inner.pop_back();
    rows.push_back(inner);
  }
  // These 17 characters, a blank and the 63 of the device path would make 81, more than the screen
  // is wide, so the row ends early.
  EXPECT_EQ(rows[0], "COM2: cannot open");
  EXPECT_EQ(rows[3], "log in again");
  // Each break stands for exactly one blank, so joining the rows again proves that no word was
  // lost, cut or repeated.
  EXPECT_EQ(rows[0] + " " + rows[1] + " " + rows[2] + " " + rows[3], message);
}

TEST_F(MenuTest, ErrorBoxAnswers) {
  const std::string row19 = text(1, 19, 80);
  p.keys.press(key::kEnter);
  EXPECT_EQ(menus().errorBox(true, "TimeOut"), Command::kRetry);
  EXPECT_EQ(text(1, 19, 80), row19) << "the box is gone";
  // The Esc is needed to end the call: Enter is passed over here and the box goes on waiting.
  p.keys.press(key::kEnter).press(key::kEsc);
  EXPECT_EQ(menus().errorBox(false, "TimeOut"), Command::kExit)
      << "Enter offers no retry without one";
}

TEST_F(MenuTest, F1InTheErrorBoxShowsTheMessagesPage) {
  p.keys.press(key::kF1);
  untilScriptEnds([&] { menus().errorBox(false, "TimeOut"); });
  EXPECT_EQ(text(2, 3, 25), "The board did not answer.");
}

TEST_F(MenuTest, TheErrorBoxStaysAfterItsHelp) {
  // The first Esc closes the help page, the second answers the box.
  p.keys.press({key::kF1, key::kEsc, key::kEsc});
  EXPECT_EQ(menus().errorBox(false, "TimeOut"), Command::kExit);
  EXPECT_TRUE(p.keys.empty());
}

TEST_F(MenuTest, SwitchedOffErrorBoxesShowNothingAndReadNoKey) {
  menus().setErrorBoxesEnabled(false);
  // Bait: a box that read it would answer kExit instead of kNone.
  p.keys.press(key::kEsc);
  EXPECT_EQ(menus().errorBox(false, "TimeOut"), Command::kNone);
  EXPECT_FALSE(p.keys.empty()) << "switched off: no box, no key read";
}

TEST(HotText, SplitAndWidth) {
  HotText h = splitHotText("Sa~v~e-List");
  EXPECT_EQ(h.prefix, "Sa");
  EXPECT_EQ(h.hot, "v");
  EXPECT_EQ(h.suffix, "e-List");
  // Text without marks is all prefix, with an empty hot part.
  h = splitHotText("Plain");
  EXPECT_EQ(h.prefix, "Plain");
  EXPECT_EQ(h.hot, "");
  // The marks take no room and one blank is added on each side: "F1 Help" is 7 characters, so 9,
  // and "Plain" is 5, so 7.
  EXPECT_EQ(labelWidth("~F1~ Help"), 9);
  EXPECT_EQ(labelWidth("Plain"), 7);
  EXPECT_EQ(withoutMarks("~L~oad-Mnem"), "Load-Mnem");
}

}  // namespace
}  // namespace kavri
