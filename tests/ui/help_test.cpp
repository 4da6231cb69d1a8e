/*
 * Checks the help viewer and the hint line by queueing keys, running the program on them and
 * reading back the text screen. The tests fall into three groups: help files written for one case,
 * no help file at all, and the file the program ships with. The help file has to be in its place
 * before the program starts, since start-up already looks for it. Keys have to be queued before
 * the call that reads them. The tests on the shipped file also hold it against the menus, the
 * status lines and the command table, so a new command without a help page fails here.
 */
#include "dialogs/help.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "shell/commands.h"
#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

class HelpTest : public testing::AppFixture {
 protected:
  // The file is written before start(), because the tests look at the topic index as soon as
  // start-up is over.
  void startWithHelp(const std::string& contents) {
    dir.write("KAVRI.HLP", contents);
    start();
  }
  HelpViewer& help() { return app->help(); }
  // Shows `topic`, pressing `keys`, and leaves the viewer open where the script ends.
  void view(std::string_view topic, std::initializer_list<KeyCode> keys) {
    // The keys go into the queue first, as showHelp() reads them while it runs. With an empty list
    // the script ends at the viewer's first wait, which leaves the top of the topic on the screen.
    p.keys.press(keys);
    untilScriptEnds([&] { help().showHelp(topic); });
  }
  // Row r of the page without its frame: page row 1 is screen row 3, columns 2 to 79, and page row
  // 21 is screen row 23.
  std::string pageRow(int r) { return text(2, r + 2, 78); }
};

std::string topicOfLines(const std::string& name, int n) {
  std::string s = "#:" + name + "\r\nTitle of " + name + "\r\n";
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s + "#.\r\n";
}

TEST_F(HelpTest, HintLineShowsTheTopicTitle) {
  startWithHelp(
      "outside\r\n#:Edit\r\nEditing the source\r\npage\r\n#.\r\n#:Load-Mnem\r\nLoad\r\n#.\r\n");
  // The index holds a header and its title in turn, the header still with its "#:" in front: slot
  // 0 is the first header, slot 1 its title. The text before the first header takes no slot.
  EXPECT_EQ(*help().index()[0], "#:Edit");
  EXPECT_EQ(*help().index()[1], "Editing the source");
  help().showHint("Edit");
  EXPECT_EQ(text(1, 25, 32), " F1 Help │ Editing the source   ");
  // Column 2 is the F of "F1" and column 5 the H of "Help", so the key name and its label have
  // different colours.
  EXPECT_EQ(attr(2, 25), 0x74);
  EXPECT_EQ(attr(5, 25), 0x70);
  help().showHint("Nothing");
  // A topic that is not found blanks the whole row, so the hint shown just before does not stay.
  EXPECT_EQ(text(1, 25, 80), std::string(80, ' '));
  // Menu names are looked up without their marks.
  view("~L~oad-Mnem", {});
  // The frame character takes three bytes in UTF-8, so the first three bytes of the row are the
  // one cell in column 1.
  EXPECT_EQ(text(1, 2, 80).substr(0, 3), "╔");
}

TEST_F(HelpTest, HeadersMustMatchExactly) {
  // The first header has a blank after the colon and the second a small letter. Both stand before
  // the right one, so a search that trimmed blanks or ignored case would stop at a wrong page.
  startWithHelp(
      "#: Edit\r\nt\r\nwrong one\r\n#.\r\n#:edit\r\nt\r\nwrong "
      "two\r\n#.\r\n#:Edit\r\nt\r\nright\r\n#.\r\n");
  view("Edit", {});
  EXPECT_EQ(pageRow(1).substr(0, 6), "right ");
  EXPECT_EQ(text(38, 2, 6), " Help ");
}

TEST_F(HelpTest, PagingThroughALongTopic) {
  startWithHelp(topicOfLines("Long", 45));
  struct Case {
    // The key lists stay valid because aggregate initialisation makes their arrays live as long as
    // the cases array. A Case copied to somewhere that lives longer would point at arrays that are
    // gone.
    std::initializer_list<KeyCode> keys;
    const char* firstRow;
    const char* lastRow;
  };
  const Case cases[] = {
      {{}, "line 1", "line 21"},
      {{key::kPgDn}, "line 21", "line 41"},
      {{key::kPgDn, key::kPgDn}, "line 41", ""},
      {{key::kPgDn, key::kPgDn, key::kPgDn}, "line 41", ""},
      {{key::kPgDn, key::kPgDn, key::kPgDn, key::kPgUp}, "line 21", "line 41"},
      {{key::kDown, key::kDown, key::kUp}, "line 2", "line 22"},
      {{key::kUp}, "line 1", "line 21"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    // view() leaves the viewer open and scrolled, so each case starts the program again.
    start();
    view("Long", c.keys);
    auto trimmed = [](std::string s) {
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return s;
    };
    EXPECT_EQ(trimmed(pageRow(1)), c.firstRow);
    EXPECT_EQ(trimmed(pageRow(21)), c.lastRow);
  }
  EXPECT_EQ(text(1, 25, 11), " Esc Exit  ") << "the viewer's status line";
}

TEST_F(HelpTest, EscClosesTheViewerAndGivesItsLinesBack) {
  startWithHelp(topicOfLines("T", 5));
  // A copy of the screen and the heap figure from before the viewer opens, to compare with what it
  // leaves behind.
  const VideoMemory before = app->video();
  const std::size_t used = app->heap().usedBytes();
  p.keys.press(key::kEsc);
  // Called directly and not through untilScriptEnds(), because Esc makes showHelp() return by
  // itself.
  help().showHelp("T");
  // Row 25 is left out: the viewer puts back what its window covered, but not the status line.
  for (int r = 1; r <= 24; ++r) {
    EXPECT_EQ(screenText(app->video(), 1, r, 80), screenText(before, 1, r, 80)) << r;
  }
  EXPECT_EQ(text(1, 25, 11), " Esc Exit  ") << "the caller redraws its own status line";
  // The same figure as before means that the memory taken for the topic's lines and for the window
  // has been released.
  EXPECT_EQ(app->heap().usedBytes(), used);
}

TEST_F(HelpTest, LastLineWithoutEndMarkAndLongLines) {
  // The file ends without a "#." and without a line end, and its first page line is 90 characters
  // long. That line is cut to the 78 columns of the page: the frame in column 80 stays whole, and
  // the 12 characters left over do not run on into the next row.
  startWithHelp("#:T\r\ntitle\r\n" + std::string(90, 'x') + "\r\nlast line");
  view("T", {});
  EXPECT_EQ(pageRow(1), std::string(78, 'x'));
  EXPECT_EQ(text(80, 3, 1), "║");
  EXPECT_EQ(pageRow(2).substr(0, 9), "last line");
}

TEST_F(HelpTest, UnknownTopicGivesAnEmptyPage) {
  startWithHelp(topicOfLines("T", 3));
  view("Missing", {});
  // The viewer still opens for a topic the file lacks; only the page stays blank.
  EXPECT_EQ(pageRow(1), std::string(78, ' '));
}

TEST_F(HelpTest, OnlyTheFirstTopicsAreIndexedButAllCanBeShown) {
  constexpr int kIndexed = static_cast<int>(HelpViewer::kIndexedTopics);
  std::string file;
  // Five topics more than the index takes, so the last ones can be found only by reading the file
  // itself.
  for (int i = 1; i <= kIndexed + 5; ++i) file += topicOfLines("T" + std::to_string(i), 1);
  startWithHelp(file);
  // Each indexed topic fills two slots, so the last slot holds the title of the last indexed
  // topic.
  EXPECT_EQ(*help().index()[HelpViewer::kIndexSlots - 1], "Title of T" + std::to_string(kIndexed));
  const std::string past = "T" + std::to_string(kIndexed + 1);
  // The hint line knows only the index and stays blank for the first topic behind it, while
  // showHelp() below finds the same topic.
  help().showHint(past);
  EXPECT_EQ(text(1, 25, 10), std::string(10, ' '));
  view(past, {});
  EXPECT_EQ(pageRow(1).substr(0, 6), "line 1");
}

// Start-up reports the missing file in an error box (dismissed with Esc) and goes on.
class MissingHelpTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    std::filesystem::remove(dir.path() / "KAVRI.HLP");
    app = std::make_unique<App>(p, options());
    // Esc has to be queued before startUp(), because the error box waits for its key inside that
    // call. An empty queue afterwards proves that the box came up and took it.
    p.keys.press(key::kEsc);
    ASSERT_TRUE(app->startUp()) << "start-up goes on without help";
    ASSERT_TRUE(p.keys.empty()) << "the error box was shown and dismissed";
  }
  HelpViewer& help() { return app->help(); }
};

TEST_F(MissingHelpTest, HelpShowsTheDosErrorBox) {
  // With no file to read, even the first slot of the index is without a value.
  EXPECT_FALSE(help().index()[0].has_value());
  // No key is queued, so the script ends while the error box waits, and its text can still be read
  // from the screen.
  untilScriptEnds([&] { help().showHelp("Edit"); });
  EXPECT_EQ(text(29, 19, 22), "Dos Error in Help file");
}

TEST_F(MissingHelpTest, F1InTheDosErrorBoxOpensNoSecondBox) {
  // F1 in that box finds no help either; it neither opens a second box nor loops.
  p.keys.press({key::kF1, key::kF1, key::kEsc});
  // The box takes both F1 presses without effect and closes on the single Esc, so the queue ends
  // empty and no window stays open.
  help().showHelp("Edit");
  EXPECT_TRUE(p.keys.empty());
  EXPECT_EQ(app->screen().openWindows(), 0u);
}

// The help file the program is delivered with.
class ShippedHelpTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // overwrite_existing is needed in case the directory already has a KAVRI.HLP, as copy_file()
    // otherwise fails on an existing target. The copy comes before start() so that the index is
    // built from the shipped file.
    std::filesystem::copy_file(std::filesystem::path(KAVRI_DATA_DIR) / "KAVRI.HLP",
                               dir.path() / "KAVRI.HLP",
                               std::filesystem::copy_options::overwrite_existing);
    start();
  }
  // The topic headers of the shipped file.
  std::set<std::string> headers() const {
    std::set<std::string> found;
    std::istringstream in(dir.read("KAVRI.HLP"));
    std::string line;
    while (std::getline(in, line)) {
      // The lines end in CR LF and getline() removes only the LF. With the CR left on, no name
      // would match a topic from the command table.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Names are kept without the "#:", in the form in which menus and commands give them.
      if (line.rfind("#:", 0) == 0) found.insert(line.substr(2));
    }
    return found;
  }
  std::string hintLine() const { return text(1, 25, 80); }
  HelpViewer& help() { return app->help(); }
  std::string pageRow(int r) { return text(2, r + 2, 78); }
};

// The keys a terminal or desktop keeps for itself have a chord; the help the program ships
// explains it on the page F1 shows in the editor, and the About page points there.
TEST_F(ShippedHelpTest, TheEditorPageExplainsTheChordForKeysTheTerminalKeeps) {
  // Every row F1 in the editor shows, paging down through the whole page.
  std::string seen;
  // Each round starts afresh and pages down once more than the last. At 20 lines a step, the five
  // rounds cover up to 101 lines of the page; rows seen twice do no harm, as the text is only
  // searched.
  for (int pages = 0; pages < 5; ++pages) {
    SCOPED_TRACE("pages down: " + std::to_string(pages));
    start();
    p.keys.press(key::kF1);
    for (int i = 0; i < pages; ++i) p.keys.press(key::kPgDn);
    runMainLoop();
    for (int r = 1; r <= 21; ++r) seen += pageRow(r) + "\n";
  }
  for (const char* row : {"Press Ctrl-\\ and then:", "1 ... 9, 0         F1 ... F10",
                          "a, then 1 ... 9, 0 Alt-F1 ... Alt-F10",
                          "a, then a letter   Alt+letter   (Ctrl-\\ a f opens File",
                          "Ctrl-\\ again       Ctrl-\\ itself"}) {
    // The rows are joined with line ends between them, so each text has to stand within a single
    // row.
    EXPECT_NE(seen.find(row), std::string::npos) << row;
  }
}

TEST_F(ShippedHelpTest, TheAboutPagePointsToTheChord) {
  p.keys.press(key::kPgDn);
  untilScriptEnds([&] { help().showHelp("\xF0"); });
  std::string about;
  // The rows are read after one PgDn, so the sentence has to be on the screen which that key
  // gives.
  for (int r = 1; r <= 21; ++r) about += pageRow(r) + "\n";
  EXPECT_NE(about.find("Ctrl-\\ a f Alt-F. F1 in the editor"), std::string::npos) << about;
}

TEST_F(ShippedHelpTest, EveryMenuItemHasItsHintAndItsPage) {
  const std::set<std::string> topics = headers();
  for (const Submenu& title : app->menus().menuBar()) {
    app->help().showHint(withoutMarks(title.name));
    // The bytes are the upright bar in UTF-8. "Help" followed by the bar appears only when a title
    // was found, since an unknown topic leaves the row blank.
    EXPECT_NE(hintLine().find("Help \xE2\x94\x82 "), std::string::npos) << title.name;
    for (const MenuItem& item : title.items) {
      // Two separate conditions: the file must have the page, and the index must have its title. A
      // topic placed too far back in the file passes this check and fails the hint check below.
      EXPECT_TRUE(topics.count(item.topic)) << item.name << " -> " << item.topic;
      app->help().showHint(item.topic);
      EXPECT_NE(hintLine().find("Help \xE2\x94\x82 "), std::string::npos)
          << item.name << ": no hint line";
    }
  }
}

TEST_F(ShippedHelpTest, EveryStatusLineCommandHasItsPage) {
  const std::set<std::string> topics = headers();
  for (const StatusLine* line : app->statusLines()) {
    for (const StatusKey& k : *line) {
      if (k.command == Command::kNone || k.command == Command::kExit) continue;  // no page
      const std::string_view topic = commandInfo(k.command).helpTopic;
      // Only the page is required here, not a hint, so these topics may stand behind the indexed
      // ones.
      EXPECT_TRUE(topics.count(std::string(topic))) << k.text << " -> " << topic;
    }
  }
}

// Items whose names are cut to the 15 characters an item holds.
struct CutItem {
  Command command;
  // Text the item's row in the open pull-down must contain, with the end of the name lost.
  const char* shown;
  const char* hint;
  const char* pageHeading;
};
const CutItem kCutItems[] = {
    {Command::kToggleBreakpoint, "Toggle Brk-Pt ", "Set or clear a breakpoint", "Toggle Brk-Ptr"},
    {Command::kDecompileMemory, "Decompile Mem ", "Disassemble target memory", "Decompile Mem."},
    {Command::kDecompileDisk, "Decompile Dis ", "Disassemble the bytes", "Decompile Disk"},
};

TEST_F(ShippedHelpTest, ItemsCutToTheirFifteenCharactersFindTheirPages) {
  for (const CutItem& c : kCutItems) {
    SCOPED_TRACE(c.pageHeading);
    start();
    for (KeyCode k : downsTo(c.command)) p.keys.press(k);
    p.keys.press(key::kF1);
    // The title's key is set as the pending key, which menuKey() acts on first to open the
    // pull-down. The Down keys and F1 wait in the queue and are read after it, although they were
    // pressed earlier.
    app->keyboard().putKey(titleKey(c.command));
    untilScriptEnds([&] { app->menus().menuKey(); });
    EXPECT_NE(text(1, 2, 80).find(" Help "), std::string::npos) << c.pageHeading;
    EXPECT_NE(text(2, 3, 78).find(c.pageHeading), std::string::npos)
        << c.pageHeading << ": " << text(2, 3, 78);
  }
}

TEST_F(ShippedHelpTest, ItemsCutToTheirFifteenCharactersFindTheirHints) {
  for (const CutItem& c : kCutItems) {
    SCOPED_TRACE(c.pageHeading);
    start();
    for (KeyCode k : downsTo(c.command)) p.keys.press(k);
    app->keyboard().putKey(titleKey(c.command));
    untilScriptEnds([&] { app->menus().menuKey(); });
    // No F1 is queued here, so the pull-down is still open when the script ends and both its row
    // and the hint line can be read.
    EXPECT_NE(text(1, itemRow(c.command), 80).find(c.shown), std::string::npos)
        << "the item as the pull-down shows it";
    EXPECT_NE(hintLine().find(c.hint), std::string::npos) << c.pageHeading << ": " << hintLine();
  }
}

// The hint line reads the first topics of the file, so the menu topics lead it in menu order:
// each title, its items as the command table lists them (an item named as its title shares the
// title's page), then the editor's page.
TEST_F(ShippedHelpTest, TheMenuTopicsLeadTheFileInTheOrderOfTheCommandTable) {
  std::vector<std::string> expected;
  for (int t = 0; t < kMenuTitles; ++t) {
    std::string title(menuTitleText(static_cast<MenuTitle>(t)));
    // The table's titles carry '~' marks around the hot letter, while the headers in the file do
    // not.
    std::erase(title, '~');
    expected.push_back(title);
    for (const CommandInfo& row : commandTable())
      if (static_cast<int>(row.title) == t && !row.itemText.empty() && row.helpTopic != title)
        expected.emplace_back(row.helpTopic);
  }
  expected.emplace_back("Edit");
  std::vector<std::string> found;
  std::istringstream in(dir.read("KAVRI.HLP"));
  // Reading stops once as many headers are found as are expected, so topics after the editor's
  // page may come in any order. A file with too few headers gives a shorter list and fails the
  // comparison.
  for (std::string line; std::getline(in, line) && found.size() < expected.size();) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("#:", 0) == 0) found.push_back(line.substr(2));
  }
  EXPECT_EQ(found, expected) << "MENU_TOPICS in data/make_help.py must follow the command table";
}

// The error boxes that name a page of their own find it.
TEST_F(ShippedHelpTest, MessagesWithAPageOfTheirOwnFindIt) {
  const std::set<std::string> topics = headers();
  // These topics are named by constants in the code and not by the command table, so the menu and
  // status line tests do not reach them.
  for (const std::string_view topic : {kNotHexTopic, Target::kDeviceHelpTopic}) {
    EXPECT_TRUE(topics.count(std::string(topic))) << topic;
  }
}

TEST_F(ShippedHelpTest, TheShippedFileIsWhatItsGeneratorWrites) {
  // The generator needs Python, so a machine without it skips the test instead of failing it.
  if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const std::string script = std::string(KAVRI_DATA_DIR) + "/make_help.py";
  const std::filesystem::path out = dir.path() / "generated.HLP";
  // The script writes to a file in the test's own directory, so the shipped file is not touched.
  // The quotes keep paths with blanks in one piece for the shell.
  ASSERT_EQ(std::system(("python3 '" + script + "' '" + out.string() + "' > /dev/null").c_str()),
            0);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both whole files on a mismatch.
  EXPECT_TRUE(dir.read("generated.HLP") == dir.read("KAVRI.HLP"))
      << "data/KAVRI.HLP is out of date: run python3 data/make_help.py";
}

}  // namespace
}  // namespace kavri
