// Breakpoint conditions: what they read, what they answer on registers, flags and memory, and
// where a malformed one is refused.
#include "debug/condition.h"

#include <gtest/gtest.h>

#include <map>

namespace kavri {
namespace {

struct Conditions : ::testing::Test {
  RegisterBlock regs;
  std::map<std::uint16_t, std::uint8_t> memory{{0x9000, 3}, {0x9001, 0x80}, {0xA010, 7}};
  StopCondition::Resolver resolve = [](std::string_view name) -> std::optional<std::uint16_t> {
    if (name == "_table") return 0xA000;
    if (name == "COUNT") return 0x9000;
    return std::nullopt;
  };
  StopCondition::MemoryReader read = [this](std::uint16_t a) -> std::optional<std::uint8_t> {
    const auto it = memory.find(a);
    if (it == memory.end()) return std::nullopt;
    return it->second;
  };

  Conditions() {
    regs.setAf(0x0541);  // A 05, F: Z and C
    regs.setBc(0x0010);
    regs.setHl(0xA000);
    regs.setIx(0x9FF0);
    regs.setSp(0x9FEE);
    regs.setAfAlt(0x1200);
  }
  StopCondition::Value evaluate(std::string_view text) {
    const StopCondition::Parsed p = StopCondition::parse(text);
    EXPECT_TRUE(p.condition) << text << ": " << (p.error ? p.error->reason : "");
    if (!p.condition) return {};
    return p.condition->evaluate(regs, resolve, read);
  }
};

TEST_F(Conditions, AnswerOnRegistersFlagsAndMemory) {
  struct Case {
    const char* text;
    bool holds;
  };
  const Case cases[] = {
      {"A=5", true},
      {"a = 5", true},
      {"A=6", false},
      {"A=05H", true},
      {"A=0FFH AND B=1", false},
      {"A<>5", false},
      {"BC<>0", true},
      {"BC>=10H", true},
      {"BC>16", false},
      {"C=10H", true},  // C with a comparison is the register
      {"C", true},      // alone, the carry
      {"NC", false},
      {"Z", true},
      {"NZ", false},
      {"PE", false},
      {"PO", true},
      {"M", false},
      {"P", true},
      {"(9000H)>=3", true},
      {"(9000H)>3", false},
      {"(COUNT+1)=80H", true},
      {"(COUNT+1)=10000000B", true},
      {"(HL+10H)=7", true},
      {"(IX-0FF0H)=3", true},
      {"HL=_table", true},
      {"HL<_table", false},
      {"AF'=1200H", true},
      {"SP=9FEEH", true},
      {"A=6 OR Z", true},
      {"A=5 AND NZ", false},
      {"A=6 AND Z OR BC=16", true},  // AND before OR
      {"A=6 OR Z AND NC", false},
      {"#3", true},  // only a count
      {"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const StopCondition::Value v = evaluate(c.text);
    ASSERT_TRUE(v.holds) << v.reason;
    EXPECT_EQ(*v.holds, c.holds);
  }
}

TEST_F(Conditions, CountAndNames) {
  const StopCondition::Parsed p = StopCondition::parse("HL=_table AND (COUNT)=3 #12");
  ASSERT_TRUE(p.condition);
  EXPECT_EQ(p.condition->count(), 12u);
  EXPECT_FALSE(p.condition->always());
  EXPECT_EQ(p.condition->names(), (std::vector<std::string>{"_table", "COUNT"}));
  EXPECT_EQ(StopCondition::parse("A=1").condition->count(), 1u);
  EXPECT_TRUE(StopCondition::parse(" #2 ").condition->always());
}

// A name that is not known, or a byte that cannot be read, gives no answer but the reason: the
// host then stops rather than guess.
TEST_F(Conditions, NoAnswerWithoutTheNameOrTheByte) {
  const StopCondition::Value unknown = evaluate("HL=_nothing");
  EXPECT_FALSE(unknown.holds);
  EXPECT_EQ(unknown.reason, "the name _nothing is not known");
  const StopCondition::Value unread = evaluate("(0B000H)=0");
  EXPECT_FALSE(unread.holds);
  EXPECT_EQ(unread.reason, "the byte at B000 could not be read");
  // The first group's answer is enough: the second is not looked at.
  EXPECT_EQ(evaluate("Z OR (0B000H)=0").holds, std::optional<bool>(true));
}

TEST(ConditionErrors, MalformedConditionsAreRefusedWithTheColumn) {
  struct Case {
    const char* text;
    std::size_t column;
  };
  const Case cases[] = {
      {"A", 2},   // a register alone
      {"A=", 3},  // nothing to compare with
      {"=5", 1},
      {"A=300", 3},  // no byte holds it
      {"300<A", 1},
      {"HL=70000", 4},  // no number is that big
      {"(9000H=3", 7},  // the ) missing
      {"(AF)=3", 2},    // AF holds no address
      {"()=3", 2},
      {"A=5 AND", 8},
      {"A=5 OR OR Z", 8},
      {"A=5 Z", 5},  // AND or OR between
                     // tests
      {"A=1G", 3},
      {"A=5 #0", 6},
      {"A=5 #", 6},
      {"A=5 #2 Z", 8},
      {"A==5", 3},
      {"A=5 &", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const StopCondition::Parsed p = StopCondition::parse(c.text);
    EXPECT_FALSE(p.condition);
    ASSERT_TRUE(p.error);
    EXPECT_EQ(p.error->column, c.column) << p.error->reason;
    EXPECT_EQ(conditionErrorText(*p.error).find("Condition: "), 0u);
  }
}

}  // namespace
}  // namespace kavri
