/*
 * Checks the table of source lines together with the heap its records and extension blocks come
 * from. Most tests fill the table, change it through gaps, line counts or clearing, and then
 * compare the heap's used bytes with a number of records, which shows a record or block that was
 * kept too long. The line count and the allocated records are separate: a slot beyond the count
 * can still hold a record until it is used again.
 */
#include "source/line_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/line_table_fixture.h"

namespace kavri {
namespace {

struct Table : testing::LineTableFixture {
  using LineTableFixture::LineTableFixture;

  // Fills lines 1..n with instruction texts "I1".."In".
  void fill(int n) {
    table.clearSource();
    for (int i = 2; i <= n; ++i) ASSERT_TRUE(table.allocateLine(i));
    table.setLineCount(n);
    for (int i = 1; i <= n; ++i) table.line(i).setInstruction("I" + std::to_string(i));
  }
  // Joins the instructions in line order, each followed by a blank, so one string shows both order
  // and count.
  std::string order() const {
    std::string s;
    for (int i = 1; i <= table.lineCount(); ++i) s += table.line(i).instruction() + " ";
    return s;
  }
};

TEST(LineTable, ClearSourceLeavesOneEmptyLineAndRunsListeners) {
  Table t;
  int cleared = 0;
  t.table.addClearListener([&] { ++cleared; });
  t.fill(5);
  t.table.setExtension(3, "comment");
  t.table.markBlock(1, 1);
  t.table.setNeedsCompile(false);
  t.table.setModified(true);
  t.table.clearSource();
  EXPECT_EQ(t.table.lineCount(), 1);
  EXPECT_EQ(t.table.currentLine(), 1);
  EXPECT_TRUE(t.table.block().hidden);
  EXPECT_TRUE(t.table.needsCompile());
  EXPECT_TRUE(t.table.modified()) << "clear source leaves the modified flag to its callers";
  EXPECT_EQ(t.table.line(1).instruction(), "");
  EXPECT_FALSE(t.table.line(1).hasExtension());
  EXPECT_FALSE(t.table.hasLine(2));
  // The listener was added before fill(), which clears once itself, so the explicit clear is the
  // second call.
  EXPECT_EQ(cleared, 2);
  EXPECT_EQ(t.heap.usedBytes(), LineTable::kRecordSize);
}

TEST(LineTable, GapsMoveReferencesNotRecords) {
  Table t;
  t.fill(4);
  const SourceLine* third = &t.table.line(3);
  t.table.openGap(2, 2);
  ASSERT_TRUE(t.table.allocateLine(2));
  ASSERT_TRUE(t.table.allocateLine(3));
  t.table.line(2).setInstruction("N1");
  t.table.line(3).setInstruction("N2");
  EXPECT_EQ(t.order(), "I1 N1 N2 I2 I3 I4 ");
  EXPECT_EQ(&t.table.line(5), third);
  t.table.closeGap(1);
  EXPECT_EQ(t.order(), "N1 N2 I2 I3 I4 ");
  EXPECT_FALSE(t.table.hasLine(6));
  EXPECT_EQ(t.heap.usedBytes(), 5 * LineTable::kRecordSize);
}

TEST(LineTable, LeftOverRecordsAreReleasedWhenTheirSlotsComeBack) {
  Table t;
  t.fill(6);
  t.table.setExtension(5, "old");
  t.table.setLineCount(3);  // as a disassembly that wrote fewer lines leaves it
  EXPECT_TRUE(t.table.allocateLine(4));
  EXPECT_EQ(t.table.line(4).instruction(), "");
  t.table.setLineCount(4);
  t.table.openGap(1, 2);  // slots 5 and 6 come into use: their old records go
  EXPECT_EQ(t.heap.usedBytes(), 4 * LineTable::kRecordSize);
  t.table.clearSource();
  EXPECT_EQ(t.heap.usedBytes(), LineTable::kRecordSize);
}

TEST(LineTable, OutOfMemory) {
  Table t(LineTable::kRecordSize + 10);
  t.table.clearSource();
  EXPECT_FALSE(t.table.allocateLine(2));
  EXPECT_EQ(t.alerts, std::vector<std::string>{" Out of Memory "});
  EXPECT_FALSE(t.table.hasLine(2));
  EXPECT_EQ(t.table.lineCount(), 1);
  EXPECT_FALSE(t.table.setExtension(1, "no room for a block"));
  EXPECT_FALSE(t.table.line(1).hasExtension());
}

TEST(LineTable, ResetLineReleasesTheExtensionBlock) {
  Table t;
  t.fill(2);
  ASSERT_TRUE(t.table.setExtension(2, std::string(300, 'x')));
  // Text beyond 255 characters is dropped, and the call still succeeds.
  EXPECT_EQ(t.table.line(2).extension().size(), 255u);
  t.table.line(2).setErrorMark(true);
  t.table.resetLine(2);
  EXPECT_FALSE(t.table.line(2).hasExtension());
  EXPECT_FALSE(t.table.line(2).errorMark());
  EXPECT_EQ(t.table.line(2).instruction(), "");
  EXPECT_EQ(t.heap.usedBytes(), 2 * LineTable::kRecordSize);
}

// Each value is longer than its field, which keeps the front part: 4 characters of address, 8 of
// code, 8 of label and 15 of instruction.
TEST(LineTable, FieldsKeepTheirCapacities) {
  SourceLine l;
  l.setAddress("01A0F");
  l.setCode("0102030405");
  l.setLabel("VERYLONGLABEL");
  l.setInstruction("LD A,(IX+12345)XYZ");
  EXPECT_EQ(l.address(), "01A0");
  EXPECT_EQ(l.code(), "01020304");
  EXPECT_EQ(l.label(), "VERYLONG");
  EXPECT_EQ(l.instruction(), "LD A,(IX+12345)");
}

}  // namespace
}  // namespace kavri
