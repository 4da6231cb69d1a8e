#include "source/source_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kavri {
namespace {

using testing::TempDir;

struct Table {
  Table() : table(heap, [this](std::string_view m) { alerts.emplace_back(m); }) {
    table.clearSource();
  }
  Heap heap;
  std::vector<std::string> alerts;
  LineTable table;
};

struct Record {
  std::string label;
  std::string instruction;
  bool hasExtension;
  std::string extension;
};

// 255 characters of apostrophes, ";" and blanks, ending in an apostrophe.
std::string awkwardText() {
  std::string s;
  while (s.size() < SourceLine::kExtensionMax) s += "a'; ";
  s.resize(SourceLine::kExtensionMax);
  s.back() = '\'';
  return s;
}

TEST(SourceFile, EveryRecordTheWriterMakesReadsBackTheSame) {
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
  ASSERT_EQ(in.table.lineCount(), n);
  for (int i = 1; i <= n; ++i) {
    const SourceLine& l = in.table.line(i);
    const Record& r = records[i - 1];
    const std::string written = sourceTextLine(t.line(i));
    EXPECT_EQ(l.label(), r.label) << written;
    EXPECT_EQ(l.instruction(), r.instruction) << written;
    EXPECT_EQ(l.hasExtension(), r.hasExtension) << written;
    EXPECT_EQ(l.extension(), r.extension) << written;
    EXPECT_FALSE(l.cut()) << written;
  }
  EXPECT_EQ(sourceFileText(in.table, 1, n), text);
}

TEST(SourceFile, TextPastWhatTheWriterMakesIsReportedAndMarked) {
  TempDir dir;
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
  SourceLoad load = loadSourceFile(in.table, dir.path() / "L.MSA");
  ASSERT_TRUE(load);
  EXPECT_EQ(load.linesCut, 3);
  EXPECT_EQ(load.firstCut, 2);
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
  Heap heap(LineTable::kRecordSize);  // room for one record, none for an extension block
  std::vector<std::string> alerts;
  LineTable t(heap, [&](std::string_view m) { alerts.emplace_back(m); });
  t.clearSource();
  EXPECT_FALSE(parseSourceLine(t, 1, " DEFM 'Hello'"));
  EXPECT_FALSE(t.line(1).hasExtension());
  EXPECT_TRUE(t.line(1).cut());
}

}  // namespace
}  // namespace kavri
