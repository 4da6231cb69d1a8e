/*
 * Checks how a typed file name or pattern turns into real files, and the pure string helpers
 * around it. The fixture builds a small tree in a temporary directory and passes its root and home
 * folder as the context, so the lookups do not depend on the working directory or the real home.
 * Searches answer with an outcome, a directory, a list of names and a problem text, and which of
 * these a test may look at depends on the outcome. The remaining tests work on strings alone and
 * need no files.
 */
#include "dialogs/file_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using Outcome = FileSearch::Outcome;

// The tree holds two folders below home/me. The dot in v1.2 gives a path whose folder looks as if
// it had an extension.
class FileNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "home/me/work");
    fs::create_directories(dir.path() / "home/me/v1.2");
    // The first path is where relative names start, the second is what "~" stands for:
    // "~/WORK/T.MSA" is found as home/me/work/t.msa.
    context = {dir.path(), dir.path() / "home/me"};
  }
  void file(const std::string& relative) { dir.write(relative, "x"); }
  testing::TempDir dir;
  FileContext context;
};

// The files differ in case alone, so this needs a file system that tells BOTH.MSA from both.msa.
// Each typed name goes through searchFiles and filePath, which must agree on the result.
TEST_F(FileNamesTest, NamesAreFoundInAnyCaseExactSpellingFirstThenNameOrder) {
  file("home/me/work/t.msa");
  file("home/me/work/Both.msa");
  file("home/me/work/BOTH.MSA");
  file("home/me/work/both.msa");
  file("home/me/work/Two.msa");
  file("home/me/work/tWO.msa");
  // The name fits the typed DIRNAME.MSA in all but case, so its kNoMatch result comes from its
  // being a directory.
  fs::create_directory(dir.path() / "home/me/work/DIRNAME.MSA");
  const std::string home = (dir.path() / "home").string();
  struct Case {
    std::string typed;
    Outcome outcome;
    fs::path found;  // relative to the temporary directory
  } cases[] = {
      {"HOME/ME/WORK/T.MSA", Outcome::kFound, "home/me/work/t.msa"},
      {home + "/ME/WORK/T.MSA", Outcome::kFound, "home/me/work/t.msa"},
      {"HOME\\ME\\WORK\\T.MSA", Outcome::kFound, "home/me/work/t.msa"},
      {"~/WORK/T.MSA", Outcome::kFound, "home/me/work/t.msa"},
      {"HOME/ME/V1.2/../WORK/T.MSA", Outcome::kFound, "home/me/work/t.msa"},
      {"HOME/ME/WORK/BOTH.MSA", Outcome::kFound, "home/me/work/BOTH.MSA"},  // exact wins
      {"HOME/ME/WORK/TWO.MSA", Outcome::kFound, "home/me/work/Two.msa"},    // first in order
      {"HOME/ME/WORK/NEW.MSA", Outcome::kNoMatch, "home/me/work"},
      {"HOME/ME/WORK/DIRNAME.MSA", Outcome::kNoMatch, "home/me/work"},  // not a regular file
      {"HOME/ME/MISSING/T.MSA", Outcome::kError, ""},
      {"HOME/ME/WORK/T.MSA/X.MSA", Outcome::kError, ""},  // a path through a file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const FileSearch r = searchFiles(c.typed, context);
    EXPECT_EQ(r.outcome, c.outcome);
    if (c.outcome == Outcome::kFound) {
      // An ASSERT, because front() on an empty list is undefined.
      ASSERT_EQ(r.names.size(), 1u);
      EXPECT_EQ(r.directory / r.names.front(), dir.path() / c.found);
      EXPECT_EQ(filePath(c.typed, context), dir.path() / c.found);
    } else if (c.outcome == Outcome::kNoMatch) {
      // The directory comes back in its real spelling even without a match: HOME/ME/WORK gives
      // home/me/work, and filePath then adds NEW.MSA as typed.
      EXPECT_EQ(r.directory, dir.path() / c.found);
      // A new file keeps the name as typed, in the real directory.
      EXPECT_EQ(filePath(c.typed, context),
                dir.path() / c.found / std::string(fileNamePart(c.typed)));
    } else {
      EXPECT_FALSE(r.problem.empty());
    }
  }
}

TEST_F(FileNamesTest, AnUnreadableDirectoryIsAnErrorNotNoMatch) {
  // Mode 0 does not stop root from reading, so the error could not arise.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  const fs::path locked = dir.path() / "locked";
  fs::create_directory(locked);
  ::chmod(locked.c_str(), 0);
  // The mode is given back straight after the search, before the results are checked, so a failed
  // check cannot leave the directory locked.
  const FileSearch r = searchFiles("LOCKED/*.MSA", context);
  ::chmod(locked.c_str(), 0700);
  EXPECT_EQ(r.outcome, Outcome::kError);
  // The problem names the directory as it is spelled on disk, not as typed, and relative to the
  // context's root.
  EXPECT_EQ(r.problem, "locked: Permission denied");
}

TEST_F(FileNamesTest, PatternsListRegularFilesInNameOrderAtMost299) {
  file("b.msa");
  file("A.MSA");
  file("c.MsA");
  file("c.lst");
  fs::create_directory(dir.path() / "d.msa");
  // A link to a regular file counts as one, so link.msa is listed while the directory d.msa is
  // not.
  fs::create_symlink(dir.path() / "b.msa", dir.path() / "link.msa");
  FileSearch r = searchFiles("*.MSA", context);
  EXPECT_EQ(r.outcome, Outcome::kFound);
  EXPECT_EQ(r.names, (std::vector<std::string>{"A.MSA", "b.msa", "c.MsA", "link.msa"}));
  EXPECT_EQ(r.directory, dir.path());
  // "?" takes exactly one character: A.MSA, b.msa and c.MsA fit, link.msa does not.
  EXPECT_EQ(searchFiles("?.MSA", context).names.size(), 3u);
  EXPECT_EQ(searchFiles("*.Z80", context).outcome, Outcome::kNoMatch);

  fs::create_directory(dir.path() / "many");
  for (int i = 0; i < 310; ++i) file("many/f" + std::to_string(1000 + i) + ".msa");
  r = searchFiles("MANY/*.MSA", context);
  // total counts the matches before the list is cut, so a caller can tell that 310 - 299 = 11
  // names are left out. The cut comes after sorting: f1000 to f1298 are the first 299.
  EXPECT_EQ(r.total, 310u);
  ASSERT_EQ(r.names.size(), 299u);
  EXPECT_EQ(r.names.front(), "f1000.msa");
  EXPECT_EQ(r.names.back(), "f1298.msa");
}

TEST(FileNames, PatternMatching) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.MSA", "test.msa", true},
      {"*.MSA", "test.msa.bak", false},
      {"T?ST.*", "tEst.x", true},
      {"T?ST.*", "tst.x", false},
      {"*", "", true},
      {"A*B*C", "aXXbYc", true},
      {"A*B*C", "aXXbYcD", false},
      {"*.*", "noext", false},
      {"\xE9*", "\xE9t", true},
      {"\xC9*", "\xE9t", false},  // only ASCII letters fold
  };
  for (const Case& c : cases)
    EXPECT_EQ(matchesPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// A dot in a folder name is no extension, with "/" as well as "\\" between folders. A default
// extension is added only when the file name has none, while nameWithExtension replaces from the
// first dot of the name, so A.B.MSA becomes A.LST.
TEST(FileNames, ExtensionsLookAtTheFileNameOnly) {
  EXPECT_EQ(withDefaultExtension("TEST", "MSA"), "TEST.MSA");
  EXPECT_EQ(withDefaultExtension("/home/me/v1.2/TEST", "MSA"), "/home/me/v1.2/TEST.MSA");
  EXPECT_EQ(withDefaultExtension("A.B", "MSA"), "A.B");
  EXPECT_EQ(nameWithExtension("/home/me/v1.2/TEST.MSA", "LST"), "/home/me/v1.2/TEST.LST");
  EXPECT_EQ(nameWithExtension("C:\\WORK\\TEST.MSA", "LST"), "C:\\WORK\\TEST.LST");
  EXPECT_EQ(nameWithExtension("A.B.MSA", "LST"), "A.LST");
  EXPECT_EQ(nameWithExtension("v1.2/TEST", "LST"), "v1.2/TEST.LST");
  EXPECT_TRUE(emptyFileName(".MSA", "MSA"));
  EXPECT_TRUE(emptyFileName("/w/.MSA", "MSA"));
  EXPECT_FALSE(emptyFileName("A.MSA", "MSA"));
}

// A name from the disk in code page 437 for the screen: UTF-8 letters the code page has, one mark
// for each character or byte it cannot show.
TEST(FileNames, ShownNameShowsWhatTheCodePageHasAndMarksTheRest) {
  const std::string mark(1, kNotShownMark);
  const struct {
    std::string name;
    bool utf8;
    std::string shown;
  } cases[] = {
      {"plain.msa", true, "plain.msa"},
      {"n\xC3\xA9.msa", true, "n\x82.msa"},
      {"n\xC3\xA9.msa", false, "n" + mark + mark + ".msa"},
      {"\xE4\xB8\xAD", true, mark},  // a letter code page 437 lacks
      {"a\xFF"
       "b",
       true, "a" + mark + "b"},  // no part of any UTF-8 character
      {"\xC3"
       "b",
       true, mark + "b"},                          // a lead byte broken off
      {"\xE0\x80\x80", true, mark + mark + mark},  // overlong
      {"\xED\xA0\x80", true, mark + mark + mark},  // a surrogate
      {"\xF0\x9F\x98\x80", true, mark},            // outside the code page
      {"tab\there", true, "tab" + mark + "here"},
      {"\xC3", true, mark},  // cut short at the end
  };
  for (const auto& c : cases) EXPECT_EQ(shownName(c.name, c.utf8), c.shown) << c.name;
}

// Twelve characters fit. A name of 13 keeps its first 11 and the mark takes the twelfth place.
TEST(FileNames, ChooserTextCutsLongNamesWithAMark) {
  EXPECT_EQ(chooserText("TWELVE45.MSA"), "TWELVE45.MSA");
  EXPECT_EQ(chooserText("thirteen.msa1"), std::string("thirteen.ms") + kCutMark);
  EXPECT_TRUE(nameBefore("a.msa", "B.MSA"));
  // Names equal but for case are ordered by their exact bytes, capitals first, so the order of two
  // different spellings is fixed.
  EXPECT_TRUE(nameBefore("BOTH", "both"));
  EXPECT_FALSE(nameBefore("both", "BOTH"));
}

}  // namespace
}  // namespace kavri
