#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "asm_fixture.h"

namespace kavri::test {
namespace {

using LoadResult = InstructionDatabase::LoadResult;

std::string fileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

LoadResult loadText(InstructionDatabase& db, const std::string& text) {
  std::istringstream in(text);
  return db.load(in);
}

TEST(Database, ShippedFileFollowsEveryOrderingRule) {
  const InstructionDatabase& db = shippedDatabase();
  ASSERT_GT(db.entryCount(), 690);
  ASSERT_LE(db.entryCount(), InstructionDatabase::kEntryCapacity);
  ASSERT_LE(db.mnemonicCount(), InstructionDatabase::kMnemonicCapacity);
  ASSERT_LE(db.templateCount(), 255);

  std::set<int> finishedRuns;
  std::set<std::pair<int, int>> finishedGroups;
  for (int k = 1; k <= db.entryCount(); ++k) {
    const auto& e = db.entry(k);
    if (k > 1) {
      const auto& p = db.entry(k - 1);
      if (p.mnemonic != e.mnemonic) {
        finishedRuns.insert(p.mnemonic);
        // The second-operand search must not run on into the next run.
        EXPECT_NE(p.first, e.first) << "run boundary at entry " << k;
      }
      if (p.mnemonic != e.mnemonic || p.first != e.first)
        finishedGroups.insert({p.mnemonic, p.first});
    }
    EXPECT_FALSE(finishedRuns.count(e.mnemonic)) << "run broken at entry " << k;
    EXPECT_FALSE(finishedGroups.count({e.mnemonic, e.first})) << "group broken at entry " << k;
  }
  for (int m = 1; m <= db.mnemonicCount(); ++m) EXPECT_NE(db.runStart(m), 0) << db.mnemonic(m);

  std::set<int> seen;
  for (int j = 1; j <= db.entryCount(); ++j) {
    seen.insert(db.sortedEntry(j));
    if (j > 1) {
      EXPECT_LE(db.entry(db.sortedEntry(j - 1)).opcode, db.entry(db.sortedEntry(j)).opcode);
    }
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(db.entryCount()));
}

TEST(Database, ShippedFileIsTheGeneratorsOutput) {
  const auto dir = std::filesystem::path(KAVRI_TEST_DATA_DIR);
  if (std::system("python3 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 absent";
  TempDir tmp;
  const auto out = tmp.path() / "regenerated.z80";
  const std::string cmd =
      "python3 '" + (dir / "gen_mnemcom.py").string() + "' --stdout > '" + out.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string regenerated = fileText(out);
  ASSERT_FALSE(regenerated.empty());
  EXPECT_TRUE(regenerated == fileText(databasePath())) << "data/mnemcom.z80 is out of date";
  EXPECT_EQ(regenerated.find('\n'), regenerated.find("\r\n") + 1);
}

TEST(Database, MissingFileIsReported) {
  InstructionDatabase db;
  EXPECT_EQ(db.loadFile("/nonexistent/mnemcom.z80"), LoadResult::missing);
  EXPECT_FALSE(InstructionDatabase::usable(LoadResult::missing));
  EXPECT_EQ(db.entryCount(), 0);
}

TEST(Database, TextsAndNumbersAreReadAsTheFormatSays) {
  InstructionDatabase db;
  // Mnemonic cut to 4, template of one blank, empty template, opcode cut to 10, remarks.
  ASSERT_EQ(loadText(db, crlf({"2 mnemonics", "LONGER", "NOP", "2", " ", "", "2", "1", "1", "0",
                               "0123456789ABC", "2", "2   remark", "0", "0", "00", "1;remark"})),
            LoadResult::ok);
  EXPECT_EQ(db.mnemonic(1), "LONG");
  EXPECT_EQ(db.operandTemplate(1), " ");
  EXPECT_EQ(db.operandTemplate(2), "");
  EXPECT_EQ(db.operandTemplate(0), "");
  EXPECT_EQ(db.entry(1).opcode, "0123456789");
  EXPECT_EQ(db.sortedEntry(1), 2);
  EXPECT_EQ(db.findMnemonic("NOP"), 2);
  EXPECT_EQ(db.runStart(2), 2);
  // A remark may follow a count directly, after any sign that cannot continue a number.
  ASSERT_EQ(loadText(db, crlf({"1;one", "NOP", "0,none", "1(entry)", "1;m", "0", "0", "00", "1"})),
            LoadResult::ok);
  EXPECT_EQ(db.entryCount(), 1);
  // LF-only lines read the same.
  ASSERT_EQ(loadText(db, "1\nNOP\n0\n1\n1\n0\n0\n00\n1\n"), LoadResult::ok);
  EXPECT_EQ(db.entry(1).opcode, "00");
}

TEST(Database, MalformedFilesAreRefusedWithEmptyTables) {
  const std::vector<std::vector<std::string>> cases = {
      {"71"},                                             // too many mnemonics
      {"1", "NOP", "311"},                                // too many templates
      {"1", "NOP", "0", "701"},                           // too many entries
      {"x"},                                              // not a number
      {""},                                               // empty line for a count
      {"1", "NOP", "0", "1", "2", "0", "0", "00", "1"},   // mnemonic outside the table
      {"1", "NOP", "0", "1", "0", "0", "0", "00", "1"},   // mnemonic 0
      {"1", "NOP", "0", "1", "1", "1", "0", "00", "1"},   // template outside the table
      {"1", "NOP", "0", "1", "1", "0", "0", "00", "2"},   // sorted element outside
      {"1", "NOP", "0", "1", "1", "0", "", "00", "1"},    // empty number line
      {"1", "NOP", "0", "1", "1", "0", "0x", "00", "1"},  // malformed number
      {"1", "NOP", "0", "1", "1", "-1", "0", "00", "1"},  // negative template
  };
  for (const auto& c : cases) {
    InstructionDatabase db;
    EXPECT_EQ(loadText(db, crlf(c)), LoadResult::malformed) << crlf(c);
    EXPECT_EQ(db.mnemonicCount() + db.templateCount() + db.entryCount(), 0);
  }
  // Templates above 255 cannot stand in an entry.
  std::vector<std::string> big = {"1", "NOP", "256"};
  for (int i = 0; i < 256; ++i) big.push_back("T");
  for (auto s : {"1", "1", "256", "0", "00", "1"}) big.push_back(s);
  InstructionDatabase db;
  EXPECT_EQ(loadText(db, crlf(big)), LoadResult::malformed);
}

TEST(Database, NonPositiveCountsSkipTheirLines) {
  InstructionDatabase db;
  EXPECT_EQ(loadText(db, crlf({"0", "-3", "0"})), LoadResult::ok);
  EXPECT_EQ(db.mnemonicCount() + db.templateCount() + db.entryCount(), 0);
}

// A file cut at any line loads what was read completely, or is refused when the sorted index
// it holds names entries that were never read; it never reads or writes beyond a table.
TEST(Database, TruncatedFilesNeverLeaveTheTables) {
  const std::string full = fileText(databasePath());
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < full.size(); ++i)
    if (full[i] == '\n') ends.push_back(i + 1);
  ASSERT_GT(ends.size(), 3000u);
  int truncated = 0;
  for (std::size_t cut = 0; cut + 1 < ends.size(); cut += 7) {
    InstructionDatabase db;
    LoadResult r = loadText(db, full.substr(0, ends[cut]));
    ASSERT_NE(r, LoadResult::ok);
    if (r == LoadResult::truncated) {
      ++truncated;
      for (int j = 1; j <= db.entryCount(); ++j) ASSERT_LE(db.sortedEntry(j), db.entryCount());
    }
    // Looking every mnemonic up stays inside the tables.
    for (int m = 1; m <= db.mnemonicCount(); ++m) (void)db.runStart(m);
  }
  EXPECT_GT(truncated, 0);
}

}  // namespace
}  // namespace kavri::test
