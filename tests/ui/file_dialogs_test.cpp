#include "dialogs/file_dialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using Load = FileDialogs::Load;

class FileDialogsTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    start();
  }
  FileDialogs& dialogs() { return app->fileDialogs(); }
  Load load(std::string& name) {
    Load r = Load::kCancelled;
    untilScriptEnds([&] { r = dialogs().load(name, "MSA"); });
    return r;
  }
  bool save(std::string& name, bool ownFile = false) {
    bool r = false;
    untilScriptEnds([&] { r = dialogs().save(name, "MSA", ownFile); });
    return r;
  }
  // The name line: screen columns 21 to 60 of row 11.
  std::string nameLine() const { return text(21, 11, 40); }
  // 40 files F01.MSA to F40.MSA.
  void fortyFiles() {
    for (int i = 1; i <= 40; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%02d.MSA", i);
      dir.write(name, "");
    }
  }
};

TEST_F(FileDialogsTest, LoadAddsTheExtensionAndFindsTheFileInAnyCase) {
  dir.write("test.msa", " NOP\r\n");
  std::string name = "NONAME.MSA";
  p.keys.type("test").press(key::kEnter);
  EXPECT_EQ(load(name), Load::kExisting);
  EXPECT_EQ(name, full("test.msa"));

  name = "NONAME.MSA";
  p.keys.type("new").press(key::kEnter);
  EXPECT_EQ(load(name), Load::kNoSuchFile);
  EXPECT_EQ(name, "NEW.MSA") << "a new file keeps the name as typed";

  name = "NONAME.MSA";
  p.keys.type("t").press(key::kEsc);
  EXPECT_EQ(load(name), Load::kCancelled);
}

TEST_F(FileDialogsTest, TheLoadWindow) {
  std::string name = "NONAME.MSA";
  load(name);
  EXPECT_NE(text(10, 10, 61).find("═ Load ═"), std::string::npos);
  EXPECT_EQ(text(11, 11, 20), "File name:NONAME.MSA");
  EXPECT_EQ(attr(21, 11), app->screen().colours().inputInitial);
  EXPECT_EQ(attr(11, 11), app->screen().colours().dialogBody);
}

// The line shows 40 columns of the 79 a name may have; it scrolls to keep the cursor in view
// and marks the hidden parts.
TEST_F(FileDialogsTest, ALongNameScrollsInTheLine) {
  const std::string typed = "~/" + std::string(50, 'd') + "/long.msa";
  std::string name = "NONAME.MSA";
  p.keys.type(typed);
  load(name);
  EXPECT_EQ(nameLine(), typed.substr(typed.size() - 39) + " ");
  EXPECT_EQ(text(62, 11, 2), "◄ ");
  p.keys.type(typed).press(key::kHome);
  load(name);
  EXPECT_EQ(nameLine(), typed.substr(0, 40));
  EXPECT_EQ(text(62, 11, 2), " ►");

  fs::create_directories(dir.path() / "home" / std::string(50, 'd'));
  dir.write("home/" + std::string(50, 'd') + "/long.msa", "");
  p.keys.type(typed).press(key::kEnter);
  EXPECT_EQ(load(name), Load::kExisting);
  EXPECT_EQ(name, full("home/" + std::string(50, 'd') + "/long.msa"));
}

// The name takes 79 characters at most: one more, typed at the end or inserted, is refused with a
// message and the name stays as it was; overwriting a letter of a full name is no more.
TEST_F(FileDialogsTest, ALetterPastAFullNameIsRefusedWithAMessage) {
  const std::string full79(79, 'x');
  const struct {
    std::vector<KeyCode> keys;  // after the 79 letters
    bool refused;
    std::string name;
  } cases[] = {
      {{key::kHome, key::kIns, key::forChar('y')}, false, "Y" + std::string(78, 'X')},
      {{key::forChar('y')}, true, std::string(79, 'X')},
      {{key::kHome, key::forChar('y')}, true, std::string(79, 'X')},  // inserted
  };
  for (const auto& c : cases) {
    std::string name = "NONAME.MSA";
    p.keys.type(full79);
    for (KeyCode k : c.keys) p.keys.press(k);
    load(name);
    EXPECT_EQ(screenShows("A file name takes 79 characters at most"), c.refused) << c.name;
    p.keys.type(full79);
    for (KeyCode k : c.keys) p.keys.press(k);
    if (c.refused) p.keys.press(key::kEsc);
    p.keys.press(key::kEnter);
    EXPECT_EQ(load(name), Load::kNoSuchFile);
    EXPECT_EQ(name, c.name + ".MSA");
  }
}

TEST_F(FileDialogsTest, APatternOpensTheChooserAndEnterGivesTheFullPath) {
  dir.write("a.msa", "");
  dir.write("B.MSA", "");
  dir.write("a_very_long_name.msa", "");
  dir.write("c.lst", "");
  std::string name = "NONAME.MSA";
  p.keys.type("*.msa").press(key::kEnter).press(key::kRight);
  load(name);
  EXPECT_NE(text(10, 5, 56).find("═ " + full("*.MSA") + " ═"), std::string::npos);
  EXPECT_EQ(text(12, 6, 40), "a.msa        a_very_long» B.MSA         ");
  EXPECT_EQ(attr(25, 6), app->screen().colours().dialogSelection);
  EXPECT_EQ(attr(12, 6), app->screen().colours().dialogBody);
  EXPECT_FALSE(app->screen().cursorShown());

  p.keys.type("*.msa").press(key::kEnter).press({key::kRight, key::kEnter});
  EXPECT_EQ(load(name), Load::kExisting);
  EXPECT_EQ(name, full("a_very_long_name.msa")) << "the whole name";

  // Esc in the chooser goes back to the name line with the pattern in it.
  const std::size_t windows = app->screen().openWindows();
  p.keys.type("*").press({key::kEnter, key::kEsc});
  load(name);
  EXPECT_EQ(nameLine().substr(0, 5), "*.MSA");
  EXPECT_EQ(app->screen().openWindows(), windows + 1);
}

// Names on the disk in UTF-8 show their letters where code page 437 has them, and a mark where it
// has not or where the locale is no UTF-8; Enter opens the file by its own name all the same.
TEST_F(FileDialogsTest, TheChooserShowsNamesAsTheScreenCanAndOpensThem) {
  dir.write("n\xC3\xA9.msa", "");      // né
  dir.write("x\xE4\xB8\xAD.msa", "");  // x and a letter code page 437 lacks
  const struct {
    bool utf8;
    std::string shown;
  } cases[] = {{true, "né.msa       x¿.msa"}, {false, "n¿¿.msa      x¿¿¿.msa"}};
  for (const auto& c : cases) {
    FileContext context = app->fileDialogs().context();
    context.utf8Names = c.utf8;
    FileDialogs dialogs(app->screen(), app->keyboard(), app->menus(), app->heap(), context);
    std::string name = "NONAME.MSA";
    p.keys.type("*.msa").press(key::kEnter);
    untilScriptEnds([&] { dialogs.load(name, "MSA"); });
    EXPECT_TRUE(text(12, 6, 30).starts_with(c.shown)) << text(12, 6, 30);
    p.keys.type("*.msa").press({key::kEnter, key::kEnter});
    Load r = Load::kCancelled;
    untilScriptEnds([&] { r = dialogs.load(name, "MSA"); });
    EXPECT_EQ(r, Load::kExisting);
    EXPECT_EQ(name, full("n\xC3\xA9.msa"));
  }
}

// A name found on the disk is offered in the name line as the chooser shows it, a UTF-8 letter in
// one column: the cursor keys and Backspace take the letter whole, and Enter at once keeps the
// name's own bytes.
TEST_F(FileDialogsTest, TheNameLineShowsAUtf8NameAsTheChooserDoes) {
  std::string name = "n\xC3\xA9.msa";
  p.keys.press(key::kHome);
  untilScriptEnds([&] { dialogs().load(name, "MSA"); });
  EXPECT_EQ(nameLine(), "né.msa" + std::string(34, ' '));
  p.keys.press(key::kEnter);
  EXPECT_EQ(load(name), Load::kNoSuchFile);
  EXPECT_EQ(fs::path(name).filename(), "n\xC3\xA9.msa") << "Enter at once";
  name = "n\xC3\xA9.msa";
  p.keys.press({key::kHome, key::kRight, key::kRight, key::kBackspace, key::kEnter});
  load(name);
  EXPECT_EQ(fs::path(name).filename(), "N.MSA") << "é went whole";
}

// Keys of the chooser over 40 names (4 columns, 9 rows): the entry Enter chooses and the first
// entry on the page.
TEST_F(FileDialogsTest, ChooserKeysOverFortyNames) {
  fortyFiles();
  using K = std::vector<KeyCode>;
  auto times = [](int n, KeyCode k) { return K(static_cast<std::size_t>(n), k); };
  auto cat = [](K a, const K& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* what;
    K keys;
    const char* chosen;
    const char* first;
  } cases[] = {
      {"nothing", {}, "F01", "F01"},
      {"Left and Up at the start", {key::kLeft, key::kUp}, "F01", "F01"},
      {"Right", {key::kRight}, "F02", "F01"},
      {"Down to the last row", times(8, key::kDown), "F33", "F01"},
      {"Down on the last row scrolls", times(9, key::kDown), "F37", "F05"},
      {"a second time, onto entry 40", times(10, key::kDown), "F40", "F09"},
      {"then nothing", times(11, key::kDown), "F40", "F09"},
      {"Up after the scroll", cat(times(10, key::kDown), {key::kUp}), "F36", "F09"},
      {"Up on the first row scrolls back", cat(times(10, key::kDown), times(9, key::kUp)), "F04",
       "F01"},
      {"Right to the page end", times(35, key::kRight), "F36", "F01"},
      {"Right past it scrolls by one", times(36, key::kRight), "F37", "F02"},
      {"Left on the first entry scrolls back", cat(times(36, key::kRight), times(36, key::kLeft)),
       "F01", "F01"},
      {"PgDn", {key::kPgDn}, "F37", "F37"},
      {"PgDn twice stays", {key::kPgDn, key::kPgDn}, "F37", "F37"},
      {"PgUp", {key::kPgDn, key::kPgUp}, "F01", "F01"},
      {"PgDn keeps the highlight on an entry", cat(times(3, key::kDown), {key::kPgDn}), "F40",
       "F37"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = "*";
    p.keys.press(key::kEnd).press(key::kEnter);
    for (KeyCode k : c.keys) p.keys.press(k);
    load(name);
    EXPECT_EQ(text(12, 6, 3), c.first);
    name = "*";
    p.keys.press({key::kEnd, key::kEnter});
    for (KeyCode k : c.keys) p.keys.press(k);
    p.keys.press(key::kEnter);
    EXPECT_EQ(load(name), Load::kExisting);
    EXPECT_EQ(name, full(std::string(c.chosen) + ".MSA"));
  }
}

TEST_F(FileDialogsTest, AFailedSearchOffersAbandonOrRetry) {
  dir.write("T.MSA", "");
  std::string name = "NONAME.MSA";
  p.keys.type("t.msa/x").press(key::kEnter);
  load(name);
  EXPECT_NE(text(30, 10, 31).find("═ Dos Error ═"), std::string::npos);
  EXPECT_EQ(text(31, 11, 24), "<ESC> abandon, <R> retry");
  EXPECT_NE(text(30, 12, 31).find("T.MSA: Not a directory"), std::string::npos) << text(30, 12, 31);

  // R searches again (the box comes back); Esc abandons, and the name is asked for again.
  p.keys.type("t.msa/x").press({key::kEnter, key::forChar('r'), key::kEsc});
  load(name);
  EXPECT_EQ(text(11, 11, 22), "File name:T.MSA/X.MSA ");
  const std::size_t windows = app->screen().openWindows();
  p.keys.type("t.msa/x").press({key::kEnter, key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(load(name), Load::kCancelled);
  EXPECT_EQ(app->screen().openWindows(), windows);
}

// A letter beyond ASCII typed into a name, one of code page 437 (é) or one it lacks, is named
// in an error box instead of being dropped without a word; the name goes on without it.
TEST_F(FileDialogsTest, ALetterBeyondAsciiInANameIsRefusedWithAMessage) {
  for (const KeyCode letter : {KeyCode{0x0082}, key::kNotInCodePage}) {
    std::string name = "OFFERED.MSA";
    p.keys.type("caf").press(letter);
    save(name);
    EXPECT_TRUE(screenShows("A file name takes ASCII characters only")) << letter;
    p.keys.type("caf").press({letter, key::kEsc}).type("e").press(key::kEnter);
    EXPECT_TRUE(save(name)) << letter;
    EXPECT_EQ(name, "CAFE.MSA") << letter;
  }
}

TEST_F(FileDialogsTest, SaveOfferedAgainstTypedName) {
  dir.write("OLD.MSA", "old");
  std::string name = full("OLD.MSA");
  p.keys.press(key::kEnter);
  EXPECT_TRUE(save(name, true)) << "the caller's own file is replaced without a question";
  EXPECT_EQ(name, full("OLD.MSA"));
  // Any other file the offered name names is replaced only after a Y.
  p.keys.press(key::kEnter);
  EXPECT_FALSE(save(name));
  EXPECT_EQ(text(31, 11, 22), "Overwrite file ? (Y/N)");
  for (const char answer : {'n', 'y'}) {
    p.keys.press({key::kEnter, key::forChar(answer)});
    EXPECT_EQ(save(name), answer == 'y') << answer;
    EXPECT_EQ(name, full("OLD.MSA"));
  }

  // The same name typed asks first; keys other than Y and N do nothing; N brings the offered
  // name back.
  name = "OFFERED.MSA";
  p.keys.type("old").press({key::kEnter, key::forChar('x'), key::kEnter});
  save(name);
  EXPECT_NE(text(30, 10, 31).find("═ Warning ═"), std::string::npos);
  EXPECT_EQ(text(31, 11, 22), "Overwrite file ? (Y/N)");
  const std::size_t windows = app->screen().openWindows();
  name = "OFFERED.MSA";
  p.keys.type("old").press({key::kEnter, key::forChar('n')});
  save(name);
  EXPECT_EQ(nameLine().substr(0, 11), "OFFERED.MSA");
  EXPECT_EQ(app->screen().openWindows(), windows + 1) << "the name line, asked again";
  name = "OFFERED.MSA";
  p.keys.type("old").press({key::kEnter, key::forChar('N'), key::kEnter});
  EXPECT_TRUE(save(name));
  EXPECT_EQ(name, "OFFERED.MSA");
  p.keys.type("old").press({key::kEnter, key::forChar('Y')});
  EXPECT_TRUE(save(name));
  EXPECT_EQ(name, full("OLD.MSA"));

  // A new name needs no question; Esc gives the offered name back.
  name = "OFFERED.MSA";
  p.keys.type("new").press(key::kEnter);
  EXPECT_TRUE(save(name));
  EXPECT_EQ(name, "NEW.MSA");
  p.keys.type("new").press({key::kEsc});
  EXPECT_FALSE(save(name));
  EXPECT_EQ(name, "NEW.MSA");
}

TEST_F(FileDialogsTest, SaveRefusesAnEmptyName) {
  std::string name = ".MSA";
  p.keys.press(key::kEnter);
  save(name);
  EXPECT_EQ(app->screen().openWindows(), 1u) << "asked again";
  name = "A.MSA";
  p.keys.type("x").press({key::kBackspace, key::kEnter});
  save(name);
  EXPECT_EQ(app->screen().openWindows(), 2u) << "asked again";
  EXPECT_EQ(nameLine().substr(0, 6), "A.MSA ");
}

}  // namespace
}  // namespace kavri
