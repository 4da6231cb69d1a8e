/*
 * Checks that source text survives the way from table to file and back, and that saves either
 * replace a file whole or explain why not. The reading tests load text into a line table and
 * compare labels, instructions and extensions line by line. The saving tests work on real files in
 * a temporary directory and list it afterwards, so a forgotten temporary file shows up. Where a
 * permission, a signal or a size limit matters, the work runs in a forked child and its result
 * comes back as the exit status. For that reason such bodies return a bool: an EXPECT failing
 * inside the child would not be counted by the parent.
 */
#include "source/source_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/file_check.h"
#include "platform/pending_file.h"
#include "tests/support/line_table_fixture.h"
#include "tests/support/temp_dir.h"

namespace kavri {
namespace {

using testing::TempDir;

using Table = testing::LineTableFixture;

// What a source line holds, as plain strings. hasExtension is kept apart from the text because an
// empty extension and no extension are different: the first is written as an empty message or
// comment and must come back as one.
struct Record {
  std::string label;
  std::string instruction;
  bool hasExtension;
  std::string extension;
};

// 255 characters of apostrophes, ";" and blanks, ending in an apostrophe.
std::string awkwardText() {
  // The loop adds four characters at a time and ends at 256, the first multiple of 4 that is not
  // below 255. The resize takes off the last blank, and the ";" now at the end is replaced by the
  // apostrophe.
  std::string s;
  while (s.size() < SourceLine::kExtensionMax) s += "a'; ";
  s.resize(SourceLine::kExtensionMax);
  s.back() = '\'';
  return s;
}

TEST(SourceFile, EveryRecordTheWriterMakesReadsBackTheSame) {
  // With the instruction DEFM the extension is a message in apostrophes, with others it is a
  // comment after ";". The records mix the two signs on purpose: an apostrophe in a label, in AF'
  // or in a comment must not open a message, and the word DEFM in a label or comment must not make
  // one.
  const Record records[] = {
      {"START", "LD A,5", true, "loop"},
      {"MSG", "DEFM", true, "It's; a 'quote'"},
      {"IT'S", "DEFM", true, "x"},
      {"DEFMSG", "NOP", true, "see DEFM; it's"},
      {"", "EX AF,AF'", true, "swap 'em"},
      {"", "EX AF,AF'", false, ""},
      {"", "DEFM", true, ""},
      {"", "DEFM", false, ""},
      {"", "DEFM", true, " ' ;"},
      {"", "DEFM", true, "'"},
      {"", "", true, ""},
      {"", "", true, ";;"},
      {"L", "", false, ""},
      {"", "", false, ""},
      {"A", "LD A,B", true, "  blanks around  "},
      {"\xB0\xB1", "NOP", true, "\xC9"},
      // The longest fields: 8, 15 and 255 characters.
      {"LONGNAME", "LD (IX+05H),10H", true, std::string(SourceLine::kExtensionMax, 'c')},
      {"LONGNAME", "LD (IX+05H),10H", true, awkwardText()},
      {"LONGNAME", "DEFM XXXXXXXXXX", true, awkwardText()},
      {"M", "DEFM", true, std::string(SourceLine::kExtensionMax, '\'')},
  };
  Table out;
  LineTable& t = out.table;
  int n = 0;
  for (const Record& r : records) {
    if (++n > 1) {
      ASSERT_TRUE(t.allocateLine(n));
    }
    t.line(n).setLabel(r.label);
    t.line(n).setInstruction(r.instruction);
    if (r.hasExtension) {
      ASSERT_TRUE(t.setExtension(n, r.extension));
    }
  }
  // Allocating lines does not raise the count, so it is set here before the text is made.
  t.setLineCount(n);
  const std::string text = sourceFileText(t, 1, n);
  // The last record gives the longest line the writer makes.
  EXPECT_EQ(sourceTextLine(t.line(n - 1)).size(), kSourceLineMax);

  TempDir dir;
  ASSERT_TRUE(writeFileReplacing(dir.path() / "R.MSA", text));
  Table in;
  SourceLoad load = loadSourceFile(in.table, dir.path() / "R.MSA");
  ASSERT_TRUE(load);
  EXPECT_EQ(cutReport(load), "");
  // An ASSERT, since the loop below reads line i and records[i - 1] up to n.
  ASSERT_EQ(in.table.lineCount(), n);
  for (int i = 1; i <= n; ++i) {
    const SourceLine& l = in.table.line(i);
    const Record& r = records[i - 1];
    // The written form is attached to each check, so a failure shows the text that was misread.
    const std::string written = sourceTextLine(t.line(i));
    EXPECT_EQ(l.label(), r.label) << written;
    EXPECT_EQ(l.instruction(), r.instruction) << written;
    EXPECT_EQ(l.hasExtension(), r.hasExtension) << written;
    EXPECT_EQ(l.extension(), r.extension) << written;
    EXPECT_FALSE(l.cut()) << written;
  }
  // Writing the loaded table again must give the same bytes, which also covers the column layout
  // that the field checks do not see.
  EXPECT_EQ(sourceFileText(in.table, 1, n), text);
}

TEST(SourceFile, TextPastWhatTheWriterMakesIsReportedAndMarked) {
  TempDir dir;
  // 8 characters of label, a blank, 15 of instruction and 255 of message between two apostrophes:
  // 8 + 1 + 15 + 1 + 255 + 1 = 281, the longest line. It must load without a cut.
  const std::string longest = "LONGNAME DEFM XXXXXXXXXX'" + awkwardText() + "'";
  ASSERT_EQ(longest.size(), kSourceLineMax);
  dir.write("L.MSA", longest + "\r\n" +
                         // a message one character too long: cut, and the line must not assemble
                         "         DEFM         '" + std::string(256, 'm') + "'\r\n" +
                         // code past the longest line: cut, and the line must not assemble
                         std::string(kSourceLineMax, ' ') + "NOP\r\n" +
                         // a comment past the longest line: cut, the code stays usable
                         "         NOP          ;" + std::string(300, 'c') + "\r\n" +
                         "         NOP          ;fine\r\n");
  Table in;
  // The callback receives the number of every cut line, in file order, whereas the result holds
  // just their count and the first.
  std::vector<int> cutLines;
  SourceLoad load =
      loadSourceFile(in.table, dir.path() / "L.MSA", [&](int line) { cutLines.push_back(line); });
  ASSERT_TRUE(load);
  EXPECT_EQ(cutLines, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(load.cuts.lines, 3);
  EXPECT_EQ(load.cuts.first, 2);
  EXPECT_EQ(cutReport(load), "Text cut in 3 lines, the first is line 2");
  const LineTable& t = in.table;
  EXPECT_FALSE(t.line(1).cut());
  EXPECT_EQ(sourceTextLine(t.line(1)), longest);
  EXPECT_TRUE(t.line(2).cut());
  EXPECT_EQ(t.line(2).extension(), std::string(255, 'm'));
  EXPECT_TRUE(t.line(3).cut());
  EXPECT_FALSE(t.line(4).cut());
  EXPECT_EQ(t.line(4).extension(), std::string(255, 'c'));
  EXPECT_EQ(t.line(5).extension(), "fine");
}

TEST(SourceFile, AMessageWithoutRoomIsNoEmptyMessage) {
  Table table(LineTable::kRecordSize);  // room for one record, none for an extension block
  LineTable& t = table.table;
  EXPECT_FALSE(parseSourceLine(t, 1, " DEFM 'Hello'"));
  EXPECT_FALSE(t.line(1).hasExtension());
  // Without the mark the line would look like a DEFM that was written with no message.
  EXPECT_TRUE(t.line(1).cut());
}

namespace fs = std::filesystem;

// A set, because the directory is listed in no fixed order. Links are listed under their own
// names, whether or not their targets exist.
std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Follows symbolic links: the answer is the mode of the target.
fs::perms permsOf(const fs::path& p) {
  return fs::status(p).permissions();
}

// Runs `body` as an unprivileged user when the tests run as root (root may write any file) and
// answers what it answered.
bool asUser(const std::function<bool()>& body) {
  // Without root the body runs right here in the test process; with root it runs in a child, where
  // changes to variables are lost to the caller.
  if (::geteuid() != 0) return body();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group must change first, since the right to change it goes with the user id. _exit
    // leaves without running destructors, so the child does not remove the temporary directory
    // that the parent still uses.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  // Status 2 is kept for a failed change of user, so that it is not taken for a body that answered
  // false.
  EXPECT_NE(WEXITSTATUS(status), 2) << "cannot become an unprivileged user";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A signal that ends the program while a new copy is pending removes the copy; the program
// still ends by that signal. Once the guard is gone the file stays.
TEST(PendingFile, ASignalThatEndsTheProgramRemovesIt) {
  // Each signal gets a fresh directory and its own child, as the child is meant to die of it.
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    TempDir dir;
    // Two files show both sides: the copy is guarded when the signal comes and must go, while the
    // guard of K.MSA has already ended and the file must stay.
    const fs::path copy = dir.write("P.MSA.kavri-1", "half");
    const fs::path kept = dir.write("K.MSA", "whole");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      { const PendingFile done(kept); }
      const PendingFile pending(copy);
      ::raise(sig);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child reaches its _exit(0) only if the signal did not end it, and then WIFSIGNALED is
    // false.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"K.MSA"}) << sig;
  }
}

// A pipe, a missing file and a directory are refused with the system's reason and the file's
// name; a pipe is never opened to wait for a writer.
TEST(LoadSourceFile, WhatIsNoReadableFileIsRefusedWithTheReason) {
  TempDir dir;
  // No process ever opens this pipe for writing, so a blocking open for reading would hang the
  // test rather than fail it.
  ASSERT_EQ(::mkfifo((dir.path() / "P.MSA").c_str(), 0600), 0);
  fs::create_directory(dir.path() / "D.MSA");
  const std::pair<const char*, const char*> cases[] = {
      {"P.MSA", "P.MSA: not a regular file"},
      {"N.MSA", "N.MSA: No such file or directory"},
      {"D.MSA", "D.MSA: Is a directory"},
  };
  for (const auto& [name, reason] : cases) {
    Table t;
    const SourceLoad load = loadSourceFile(t.table, dir.path() / name);
    EXPECT_FALSE(load) << name;
    // Joining an empty name to the directory adds the closing separator, so the expected text is
    // the full path followed by the reason.
    EXPECT_EQ(load.reason, "cannot read " + (dir.path() / "").string() + reason) << name;
    const SourceInsert insert = insertSourceFile(t.table, 1, dir.path() / name);
    EXPECT_FALSE(insert) << name;
    EXPECT_EQ(insert.reason, load.reason) << name;
    EXPECT_EQ(dosError(load.reason), "Dos Error: " + load.reason);
  }
}

TEST(WriteFileReplacing, KeepsTheModeOfTheFileItReplaces) {
  TempDir dir;
  const fs::path p = dir.write("P.MSA", "old");
  // Mode 0640 differs from what a new file usually gets, so a replacement that did not copy the
  // mode would be noticed.
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(writeFileReplacing(p, "new"));
  EXPECT_EQ(dir.read("P.MSA"), "new");
  EXPECT_EQ(permsOf(p), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A new file gets the mode any new file gets here.
  const fs::path plain = dir.write("plain", "");
  ASSERT_TRUE(writeFileReplacing(dir.path() / "N.MSA", "n"));
  EXPECT_EQ(permsOf(dir.path() / "N.MSA"), permsOf(plain));
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"P.MSA", "plain", "N.MSA"}));
}

TEST(WriteFileReplacing, AFileOfAnotherOwnerKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another owner";
  TempDir dir;
  // Opened to everyone so that the unprivileged child can reach the file. That child could even
  // create files here, so the write in place is chosen for the owner's sake and not for want of
  // permission.
  fs::permissions(dir.path(), fs::perms::all);
  const fs::path p = dir.write("S.MSA", "old");
  // Mode 0666: the file belongs to root, yet the other user may write it.
  fs::permissions(p, fs::perms::all &
                         ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  // A new file could not belong to root: the file is written where it is.
  EXPECT_TRUE(asUser([&] { return writeFileReplacing(p, "new"); }));
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(dir.read("S.MSA"), "new");
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"S.MSA"});
}

TEST(WriteFileReplacing, WritesTheTargetOfASymbolicLink) {
  TempDir dir;
  fs::create_directory(dir.path() / "real");
  dir.write("real/T.MSA", "old");
  // The target is relative to the folder of the link, not to the working directory. LL.MSA leads
  // to L.MSA and that to real/T.MSA, so the save has to follow two steps.
  fs::create_symlink("real/T.MSA", dir.path() / "L.MSA");
  fs::create_symlink("L.MSA", dir.path() / "LL.MSA");
  ASSERT_TRUE(writeFileReplacing(dir.path() / "LL.MSA", "new"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "LL.MSA"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "L.MSA"));
  EXPECT_EQ(dir.read("real/T.MSA"), "new");
  // The folder of the target is checked, because that is where a temporary copy could be left.
  EXPECT_EQ(entries(dir.path() / "real"), std::set<std::string>{"T.MSA"});
  // A link to a file that does not exist yet makes that file.
  fs::create_symlink("real/N.MSA", dir.path() / "D.MSA");
  ASSERT_TRUE(writeFileReplacing(dir.path() / "D.MSA", "n"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "D.MSA"));
  EXPECT_EQ(dir.read("real/N.MSA"), "n");
}

TEST(WriteFileReplacing, LeavesAFileTheUserCannotWrite) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);  // the directory itself is open to everyone
  const fs::path p = dir.write("R.MSA", "old");
  // Mode 0444 in an open folder: a rename over the file would be permitted there, so the refusal
  // has to come from the file's own mode.
  fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(asUser([&] { return writeFileReplacing(p, "new"); }));
  EXPECT_EQ(dir.read("R.MSA"), "old");
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"R.MSA"});
}

TEST(WriteFileReplacing, ItsTemporaryFileCollidesWithNothing) {
  TempDir dir;
  // Whatever stands beside the target under a name a save might pick is left alone.
  const fs::path victim = dir.write("victim", "keep");
  // A save that opened this name for its temporary copy would follow the link and overwrite
  // victim.
  fs::create_symlink(victim, dir.path() / "P.MSA.kavri-new");
  ASSERT_TRUE(writeFileReplacing(dir.path() / "P.MSA", "new"));
  EXPECT_EQ(dir.read("victim"), "keep");
  EXPECT_EQ(dir.read("P.MSA"), "new");
  EXPECT_FALSE(fs::is_symlink(dir.path() / "P.MSA"));
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"victim", "P.MSA.kavri-new", "P.MSA"}));

  // Two saves of one file at once: each writes its own temporary file, and the file ends whole.
  const std::string a(4000, 'a'), b(3000, 'b');
  // Each thread has its own flag and reads shared data that does not change, so the threads meet
  // only at the file.
  auto save = [&](const std::string& text, bool& ok) {
    // The save stands before "&& ok", so it is still made after an earlier one has failed.
    for (int i = 0; i < 30; ++i) ok = writeFileReplacing(dir.path() / "P.MSA", text) && ok;
  };
  bool okA = true, okB = true;
  // std::thread copies its arguments; std::ref lets the flags reach the variables read after the
  // joins.
  std::thread ta(save, std::cref(a), std::ref(okA)), tb(save, std::cref(b), std::ref(okB));
  ta.join();
  tb.join();
  EXPECT_TRUE(okA && okB);
  const std::string got = dir.read("P.MSA");
  // Which thread saved last is open, so either text is right. A mixture is not: 3000 b's written
  // over 4000 a's without shortening the file would leave 1000 a's at the end.
  EXPECT_TRUE(got == a || got == b) << got.size();
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"victim", "P.MSA.kavri-new", "P.MSA"}));
}

TEST(WriteFileReplacing, AFailureLeavesNoFileBehind) {
  TempDir dir;
  fs::create_directory(dir.path() / "D.MSA");
  // A directory cannot be replaced by a file, and the path below has no folder to put one in.
  EXPECT_FALSE(writeFileReplacing(dir.path() / "D.MSA", "x"));
  EXPECT_FALSE(writeFileReplacing(dir.path() / "nodir" / "P.MSA", "x"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "D.MSA"));
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"D.MSA"});
  // A directory the user cannot write: nothing is made there.
  fs::create_directory(dir.path() / "ro");
  fs::permissions(dir.path(), fs::perms::all);
  fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
  // P.MSA does not exist in this folder, so there is no file that could be written in place and
  // the save must fail.
  EXPECT_FALSE(asUser([&] { return writeFileReplacing(dir.path() / "ro" / "P.MSA", "x"); }));
  EXPECT_TRUE(entries(dir.path() / "ro").empty());
}

// A file the user may write in a folder that takes no new file for them: written where it is.
// `body` runs in a child with files limited to `sizeLimit` bytes (0: no limit), as an
// unprivileged user when the tests run as root; answers what `body` answered.
bool inLockedFolder(const TempDir& dir, rlim_t sizeLimit, const std::function<bool()>& body) {
  // The order matters: the old file of 2000 bytes has to be written before its folder loses the
  // write permission further down.
  fs::permissions(dir.path(), fs::perms::all);
  fs::create_directory(dir.path() / "ro");
  dir.write("ro/P.MSA", std::string(2000, 'o'));
  // Mode 0666, so that the unprivileged user may write the file even when root owns it.
  fs::permissions(
      dir.path() / "ro" / "P.MSA",
      fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
  // The size limit lasts for the rest of a process's life, so it is set in a child. When the tests
  // run as root, asUser forks again, and that second child inherits both the limit and the ignored
  // signal.
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (sizeLimit != 0) {
      std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
      // The soft and the hard limit are the same, so the process cannot raise its limit again
      // without privilege.
      const rlimit limit{sizeLimit, sizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    }
    ::_exit(asUser(body) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The folder can be emptied again by whoever runs the tests.
  fs::permissions(dir.path() / "ro", fs::perms::owner_write, fs::perm_options::add);
  // Any exit other than 0 counts as false, including 3 for a limit that could not be set.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ReplaceFile, AWritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
  TempDir dir;
  const fs::path p = dir.path() / "ro" / "P.MSA";
  EXPECT_TRUE(inLockedFolder(dir, 0, [&] {
    const Opened<void> r = replaceFile(p, "new");
    // The reason is printed in the child, as only true or false gets back to the test.
    if (!r) std::fprintf(stderr, "%s\n", r.reason().c_str());
    return static_cast<bool>(r);
  }));
  EXPECT_EQ(dir.read("ro/P.MSA"), "new");
  EXPECT_EQ(entries(dir.path() / "ro"), std::set<std::string>{"P.MSA"});
}

// A write in place that fails part-way (here: past the size a file may have) puts the old
// content back and says why; one that cannot put it back says so.
TEST(ReplaceFile, AFailedWriteInPlaceKeepsTheOldContentOrSaysItCouldNot) {
  // The old content is 2000 bytes. With a limit of 3000 a write of 5000 fails, but the old 2000
  // fit again; with a limit of 1000 not even those can be written back.
  const struct {
    rlim_t limit;
    std::size_t newSize;
    bool putBack;
  } cases[] = {{3000, 5000, true}, {1000, 5000, false}};
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path p = dir.path() / "ro" / "P.MSA";
    // "File too large" is the system's text for EFBIG, which the ignored SIGXFSZ lets the write
    // return.
    const std::string want = "cannot write " + p.string() + ": File too large";
    EXPECT_TRUE(inLockedFolder(dir, c.limit, [&] {
      const Opened<void> r = replaceFile(p, std::string(c.newSize, 'n'));
      // A save that succeeds would mean the limit did not take hold, so the case fails.
      if (r) return false;
      return c.putBack
                 ? r.reason() == want
                 : r.reason().starts_with(want + "; the file could not be put back as it was");
    })) << c.limit;
    // Where the old content cannot be put back, the test makes no claim about what the file holds.
    if (c.putBack) {
      EXPECT_EQ(dir.read("ro/P.MSA"), std::string(2000, 'o'));
    }
    EXPECT_EQ(entries(dir.path() / "ro"), std::set<std::string>{"P.MSA"});
  }
}

// A failure names the file and says why, in the system's words.
TEST(ReplaceFile, TheFailureNamesTheFileAndTheSystemsReason) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  fs::create_directory(dir.path() / "D.MSA");
  ASSERT_EQ(::mkfifo((dir.path() / "F.MSA").c_str(), 0666), 0);
  // The two links lead to each other, so following them never ends at a file and the system gives
  // up with its own message.
  fs::create_symlink(dir.path() / "B.MSA", dir.path() / "A.MSA");
  fs::create_symlink(dir.path() / "A.MSA", dir.path() / "B.MSA");
  const fs::path ro = dir.write("R.MSA", "old");
  fs::permissions(ro, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_directory(dir.path() / "ro");
  // Mode 0555: the folder can be searched but takes no new file. P.MSA is not in it, so writing in
  // place is no way out.
  fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
  const struct {
    fs::path path;
    bool asUnprivileged;
    std::string reason;
  } cases[] = {
      {dir.path() / "D.MSA", false, "Is a directory"},
      {dir.path() / "nodir" / "P.MSA", false, "No such file or directory"},
      {dir.path() / "F.MSA", false, "not a regular file"},
      {dir.path() / "A.MSA", false, "Too many levels of symbolic links"},
      {ro, true, "Permission denied"},
      {dir.path() / "ro" / "P.MSA", true, "Permission denied"},
  };
  for (const auto& c : cases) {
    const std::string want = "cannot write " + c.path.string() + ": " + c.reason;
    // Compares the whole text and answers with a bool, so the same check can run here or in the
    // child of asUser.
    auto check = [&] {
      const Opened<void> r = replaceFile(c.path, "x");
      return !r && r.reason() == want;
    };
    EXPECT_TRUE(c.asUnprivileged ? asUser(check) : check()) << want;
  }
  // A plain save in the same directory succeeds, so the failures above come from their paths and
  // not from the directory.
  EXPECT_TRUE(replaceFile(dir.path() / "P.MSA", "new"));
  EXPECT_EQ(dir.read("P.MSA"), "new");
}

TEST(ReplaceBuiltFile, ReplacesTheFileKeepingItsModeAndSaysWhyNot) {
  TempDir dir;
  const fs::path out = dir.write("P.LST", "old");
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(replaceBuiltFile(out, "new"));
  EXPECT_EQ(dir.read("P.LST"), "new");
  EXPECT_EQ(fs::status(out).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(replaceBuiltFile(dir.path() / "N.A01", "created"));
  EXPECT_EQ(dir.read("N.A01"), "created");
  fs::create_directory(dir.path() / "D.LST");
  // The result is kept, since the reason is read after the failure is checked.
  const Opened<void> r = replaceBuiltFile(dir.path() / "D.LST", "x");
  EXPECT_FALSE(r);
  EXPECT_EQ(r.reason(), "cannot write " + (dir.path() / "D.LST").string() + ": Is a directory");
  // Only the new file is left: no temporary file beside it.
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
  // P.LST, N.A01 and the directory D.LST.
  EXPECT_EQ(files, 3);
}

TEST(ReadableFile, SaysWhyAFileCannotBeRead) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  const fs::path ok = dir.write("P.MSA", "x");
  const fs::path hidden = dir.write("H.MSA", "x");
  fs::permissions(hidden, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(::mkfifo((dir.path() / "F.MSA").c_str(), 0666), 0);
  const struct {
    fs::path path;
    bool asUnprivileged;
    std::string reason;  // empty: readable
  } cases[] = {
      {ok, false, ""},
      {dir.path() / "none.msa", false, "No such file or directory"},
      {dir.path(), false, "Is a directory"},
      {dir.path() / "F.MSA", false, "not a regular file"},
      {hidden, true, "Permission denied"},
  };
  for (const auto& c : cases) {
    auto check = [&] {
      // readableFile gives success or a reason without handing over content. The pipe case would
      // hang if it waited for a writer.
      const Opened<void> r = readableFile(c.path);
      if (c.reason.empty()) return static_cast<bool>(r);
      return !r && r.reason() == "cannot read " + c.path.string() + ": " + c.reason;
    };
    EXPECT_TRUE(c.asUnprivileged ? asUser(check) : check()) << c.path << " " << c.reason;
  }
}

}  // namespace
}  // namespace kavri

namespace kavri {
namespace {

std::vector<Record> records(const LineTable& t) {
  std::vector<Record> out;
  for (int i = 1; i <= t.lineCount(); ++i) {
    const SourceLine& l = t.line(i);
    out.push_back({l.label(), l.instruction(), l.hasExtension(), std::string(l.extension())});
  }
  return out;
}

// Comparing two vectors of Record uses this for each pair. It stands in the namespace of Record,
// where the lookup from std finds it.
bool operator==(const Record& a, const Record& b) {
  return a.label == b.label && a.instruction == b.instruction && a.hasExtension == b.hasExtension &&
         a.extension == b.extension;
}

// GoogleTest calls this by name to print a Record in a failure message; without it the bytes of
// the object would be shown.
void PrintTo(const Record& r, std::ostream* os) {
  *os << "{" << r.label << "|" << r.instruction << "|" << r.hasExtension << "|" << r.extension
      << "}";
}

// Files from other editors: LF alone, no end on the last line, tabs, bytes 80h-FFh.
TEST(SourceFileReading, LineEndsTabsAndHighBytes) {
  TempDir dir;
  Table t;
  // Tabs between label, instruction and extension only separate, and the one inside "LD\\tA,5"
  // becomes a blank. A tab within a message or a comment is text and stays. The last line has no
  // line end and must still be read.
  const auto path = dir.write("OTHER.MSA",
                              "START\tLD A,5\t;loop\r\n"
                              "\tNOP\n"
                              "MSG\tDEFM\t'Hi \xB3'\n"
                              "ALONE   \n"
                              " RET ;\xC4\xCD\n"
                              "\tLD\tA,5\t\t;tab-separated\n"
                              "\tEX\tAF,AF'\t;note\n"
                              "TAB\tDEFM\t'a\tb'\n"
                              "ONE\t;c\td");
  const SourceLoad load = loadSourceFile(t.table, path);
  ASSERT_TRUE(load);
  EXPECT_EQ(cutReport(load), "");
  EXPECT_EQ(records(t.table), (std::vector<Record>{{"START", "LD A,5", true, "loop"},
                                                   {"", "NOP", false, ""},
                                                   {"MSG", "DEFM", true, "Hi \xB3"},
                                                   {"ALONE", "", false, ""},
                                                   {"", "RET", true, "\xC4\xCD"},
                                                   {"", "LD A,5", true, "tab-separated"},
                                                   {"", "EX AF,AF'", true, "note"},
                                                   {"TAB", "DEFM", true, "a\tb"},
                                                   {"ONE", "", true, "c\td"}}));
  // Written back with CR LF, the high bytes as they were.
  EXPECT_EQ(sourceFileText(t.table, 4, 5), "ALONE" + std::string(17, ' ') + "\r\n" +
                                               std::string(9, ' ') + "RET" + std::string(10, ' ') +
                                               ";\xC4\xCD\r\n");
}

TEST(SourceFileReading, AFileLongerThanTheTableIsCutAndSaysSo) {
  TempDir dir;
  Table t;
  std::string text;
  // One line more than the 3000 a table takes, each numbered in its comment so that the last one
  // kept can be recognised.
  for (int i = 1; i <= 3001; ++i) text += " NOP ;" + std::to_string(i) + "\r\n";
  const SourceLoad load = loadSourceFile(t.table, dir.write("LONG.MSA", text));
  EXPECT_EQ(t.table.lineCount(), 3000);
  EXPECT_EQ(t.table.line(3000).extension(), "3000");
  EXPECT_EQ(cutReport(load), "Only the first 3000 lines were loaded");

  text.resize(text.rfind(" NOP ;3001"));
  EXPECT_EQ(cutReport(loadSourceFile(t.table, dir.write("EXACT.MSA", text))), "");
  EXPECT_EQ(t.table.lineCount(), 3000);
}

TEST(SourceFileInsert, InsertsBeforeTheLineUpToTheLimit) {
  TempDir dir;
  Table t;
  t.table.setLineCount(3);
  for (int i = 1; i <= 3; ++i) t.table.line(i).setInstruction("L" + std::to_string(i));
  // Cleared first, so that the check below shows the insert setting it.
  t.table.setNeedsCompile(false);
  // Text in the first column is a label, so "A NOP" splits in two. After a leading blank there is
  // no label, and "B RET" is kept whole as the instruction. The last line has no line end and
  // still counts.
  SourceInsert r = insertSourceFile(t.table, 2, dir.write("B.MSA", "A NOP\r\n B RET"));
  EXPECT_TRUE(r);
  EXPECT_EQ(r.inserted, 2);
  EXPECT_TRUE(t.table.needsCompile());
  EXPECT_EQ(records(t.table), (std::vector<Record>{{"", "L1", false, ""},
                                                   {"A", "NOP", false, ""},
                                                   {"", "B RET", false, ""},
                                                   {"", "L2", false, ""},
                                                   {"", "L3", false, ""}}));
  // An empty file is one empty line; a missing one inserts nothing.
  EXPECT_EQ(insertSourceFile(t.table, 6, dir.write("E.MSA", "")).inserted, 1);
  EXPECT_EQ(t.table.lineCount(), 6);
  // A file that cannot be read must leave the table as it was, so the count stays at 6.
  EXPECT_FALSE(insertSourceFile(t.table, 1, dir.path() / "NONE.MSA"));
  EXPECT_EQ(t.table.lineCount(), 6);

  // One line below the limit, so only the first of the file's three lines has room. The insert
  // still succeeds, and the report says that the rest was left out.
  t.table.setLineCount(LineTable::kLineLimit - 1);
  r = insertSourceFile(t.table, 1, dir.write("C.MSA", " A\r\n B\r\n C\r\n"));
  EXPECT_EQ(r.inserted, 1);
  EXPECT_EQ(t.table.lineCount(), LineTable::kLineLimit);
  EXPECT_EQ(t.table.line(1).instruction(), "A");
  EXPECT_EQ(insertReport(r), "1 lines inserted, the rest left out");
}

}  // namespace
}  // namespace kavri
