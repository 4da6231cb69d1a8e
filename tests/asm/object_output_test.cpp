#include "asm/object_output.h"

#include <array>
#include <vector>

#include "asm_fixture.h"
#include "base/numfmt.h"

namespace kavri::test {
namespace {

// Keeps every block and external object in the order they were sent; the write numbered
// `failAt` (from 1; 0 = none) does not arrive.
class RecordingTarget : public ObjectTarget {
 public:
  bool writeBlock(std::uint16_t address, std::span<const std::uint8_t> bytes) override {
    std::string s = hexText(address, 4) + ":";
    for (auto b : bytes) s += hexText(b, 2);
    writes.push_back(s);
    return static_cast<int>(writes.size()) != failAt;
  }
  bool loadExternal(std::string_view operand) override {
    writes.push_back("EXT " + std::string(operand));
    return static_cast<int>(writes.size()) != failAt;
  }
  std::vector<std::string> writes;
  int failAt = 0;
};

class ObjectOutputTest : public AsmFixture {
 protected:
  bool send(const std::vector<std::string>& text) {
    program(text);
    EXPECT_EQ(compile().outcome, CompileResult::Outcome::ok);
    return writeObjectToTarget(lines, buffer, target, ui);
  }
  std::array<std::uint8_t, kTargetDataBufferSize> buffer{};
  RecordingTarget target;
  RecordingUi ui;
};

TEST_F(ObjectOutputTest, BlocksBetweenOrgLinesDefmTextsAndExternalObjects) {
  program({" ORG 100H", " LD A,5", " DEFM", " EXTOGG LIB", " LD B,6", " ORG 200H", " ORG 300H",
           " NOP", " END", " RST 38H"});
  lines.setExtension(3, "AB");
  ASSERT_EQ(compile().outcome, CompileResult::Outcome::ok);
  lines.line(10).setCode("FF");  // a line after END is output with what it carries
  EXPECT_TRUE(writeObjectToTarget(lines, buffer, target, ui));
  // The external object goes first, the block around it after; the empty block between the two
  // ORG lines writes nothing; and a line after END.
  EXPECT_EQ(target.writes, (std::vector<std::string>{"EXT LIB", "0100:3E0541420606", "0300:00FF"}));
  EXPECT_EQ(ui.calls.front(), "open 28,10,58,12  Writing Obj to memory ");
  EXPECT_EQ(ui.calls[2], "at 1,1 Line:");
  EXPECT_EQ(ui.calls[ui.calls.size() - 3], "at 6,1   10");
  EXPECT_EQ(ui.calls[ui.calls.size() - 2], "at 12,1 verified");
  EXPECT_EQ(ui.openWindows, 0);
  EXPECT_TRUE(ui.errors.empty());
}

TEST_F(ObjectOutputTest, AnyWriteThatDidNotArriveIsReported) {
  for (int failAt : {1, 2, 3}) {
    target.writes.clear();
    target.failAt = failAt;
    EXPECT_FALSE(send({" ORG 100H", " NOP", " EXTOGG LIB", " ORG 200H", " NOP"})) << failAt;
    EXPECT_EQ(target.writes.size(), 3u) << "the writes after a failed one still go";
  }
}

TEST_F(ObjectOutputTest, WhatDoesNotFitTheBlockIsTrabocco) {
  // 2000 lines of 4 bytes after the ORG line: 8000 bytes, of which 7999 fit; then a DEFM text.
  std::vector<std::string> text = {" ORG 0"};
  for (int i = 0; i < 2000; ++i) text.push_back(" LD IX,0");
  text.push_back(" DEFM");
  program(text);
  lines.line(1).setAddress("0000");
  for (int i = 2; i <= 2001; ++i) lines.line(i).setCode("01020304");
  lines.setExtension(2002, "X");
  EXPECT_TRUE(writeObjectToTarget(lines, buffer, target, ui));
  EXPECT_EQ(ui.errors, (std::vector<std::string>{"Trabocco", "Trabocco"}));
  ASSERT_EQ(target.writes.size(), 1u);
  EXPECT_EQ(target.writes[0].size(), 5u + 2u * 7999u) << "what fitted is still written";
  EXPECT_EQ(target.writes[0].substr(5 + 2 * 7995), "04010203");
}

}  // namespace
}  // namespace kavri::test
