// The expression reader on its own: the values of both operator orders where they agree, and a
// refusal, with its reason, where they do not or where the text is no expression.
#include "import/expression.h"

#include <gtest/gtest.h>

#include <map>

namespace kavri::importer {
namespace {

// One table row for both tests below: a row with a value leaves `problem` empty, and a refusal
// puts 0 in `value`, which its test does not look at.
struct Case {
  const char* text;
  std::int64_t value;  // when `problem` is empty
  const char* problem = "";
};

// Parses and evaluates in one step with two known symbols and 100h as the value of $. A parse
// error comes back as an Evaluation in the error state, so callers check one result for both kinds
// of failure. The first callback gives a name's value, the second answers DEFINED.
Evaluation evaluateText(const char* text, std::string& parseError) {
  const std::map<std::string, std::int64_t, std::less<>> symbols = {{"lbl", 0x1234},
                                                                    {"Big", 70000}};
  std::optional<Expression> e = Expression::parse(text, parseError);
  if (!e) return {Evaluation::State::error, 0, parseError};
  return e->evaluate(
      [&](std::string_view n) -> std::optional<std::int64_t> {
        auto it = symbols.find(n);
        return it == symbols.end() ? std::nullopt : std::optional(it->second);
      },
      [&](std::string_view n) { return symbols.contains(n); }, 0x100);
}

TEST(Expression, ValuesWhereBothOrdersAgree) {
  // Some rows pin the reading of digits: $ inside a number is skipped, so 1$0h is 10h, or 16;
  // 0b101 is binary 5, but the final h makes 0bh hexadecimal 11, and their sum is 16 too. Big -
  // 70000 is 0 in full width and also in 16 bits, where both sides become 4464.
  const Case cases[] = {
      {"2+3*4", 14},
      {"(2+3)*4", 20},
      {"100/7", 14},
      {"100 mod 7", 2},
      {"1 shl 4 or 1", 17},
      {"0FFh and not 0Fh", 0xF0},
      {"high lbl", 0x12},
      {"LOW(lbl)", 0x34},
      {"low lbl + 1", 0x35},
      {"$+2", 0x102},
      {"lbl-$", 0x1134},
      {"'A'+1", 0x42},
      {"''''", 0x27},
      {"'\\n'", 10},
      {"\"\\x41\"", 0x41},
      {"-1", -1},
      {"-lbl", -0x1234},
      {"2 > 1 ? 7 : 8", 7},
      {"defined(nothing)", 0},
      {"Big - 70000", 0},
      {"1$0h", 16},
      {"0b101 + 0bh", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const Evaluation v = evaluateText(c.text, error);
    ASSERT_TRUE(v.ok()) << v.detail;
    EXPECT_EQ(v.value, c.value);
  }
}

TEST(Expression, RefusalsSayWhy) {
  // The two numbers come from the grouping. In 1 << 3 + 1 C adds first, 1 << 4 = 16, and pasmo
  // shifts first, 8 + 1 = 9. In -1 + 2 pasmo negates the whole sum, and -3 is 65533 in 16 bits.
  // high(1234h)+1 is 12h + 1 = 19, or the high byte of 1235h, 18.
  const Case cases[] = {
      {"1 << 3 + 1", 0, "16 in C's operator order, 9 in pasmo's"},
      {"-1 + 2", 0, "1 in C's operator order, 65533 in pasmo's"},
      {"high(1234h)+1", 0, "19 in C's operator order, 18 in pasmo's"},
      {"5 = 5", 0, "1 in C's operator order, 65535 in pasmo's"},
      {"defined lbl", 0, "1 in C's operator order, 65535 in pasmo's"},
      // 70000 does not fit 16 bits: pasmo divides what is left of it (4464), C the whole.
      {"Big/10", 0, "7000 in C's operator order, 446 in pasmo's"},
      {"1/0", 0, "division by zero"},
      {"(1+2", 0, "a parenthesis is not closed"},
      {"'AB'", 0, "a string of 2 characters where a value is expected: 'AB'"},
      {"12AB", 0, "not a number: 12AB"},
      {"1 +", 0, "a value is missing"},
      {"2 3", 0, "unexpected text after the expression"},
      {"'x", 0, "a quote is not closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const Evaluation v = evaluateText(c.text, error);
    EXPECT_EQ(v.state, Evaluation::State::error);
    // A search for part of the text, so the detail may say more around the reason.
    EXPECT_NE(v.detail.find(c.problem), std::string::npos) << v.detail;
  }
}

// An undefined name is a state of its own, apart from an error, and the detail holds the bare name
// for the caller to put into its message.
TEST(Expression, UnknownNamesAreNamedAsPasmoReadsThem) {
  std::string error;
  // pasmo ignores "$" inside names: lab$el is the label "label".
  const Evaluation v = evaluateText("lab$el+1", error);
  EXPECT_EQ(v.state, Evaluation::State::unknown);
  EXPECT_EQ(v.detail, "label");
}

TEST(Expression, ConditionsCompareTruthOnly) {
  struct Condition {
    const char* text;
    int truth;  // 1, 0, or -1 for a refusal
  };
  // A true comparison is 1 in one order and 0FFFFh in the other: as a condition both are true.
  const Condition cases[] = {{"5 = 5", 1}, {"2 > 3", 0}, {"(5 = 5) & 2", -1}, {"!0", 1}};
  for (const Condition& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    std::optional<Expression> e = Expression::parse(c.text, error);
    ASSERT_TRUE(e) << error;
    const Evaluation v = e->condition([](std::string_view) { return std::nullopt; },
                                      [](std::string_view) { return false; }, 0);
    if (c.truth < 0) {
      EXPECT_EQ(v.state, Evaluation::State::error);
    } else {
      ASSERT_TRUE(v.ok()) << v.detail;
      EXPECT_EQ(v.value, c.truth);
    }
  }
}

TEST(Expression, SumsOfLabelsAndNumbersAreChains) {
  struct Chain {
    const char* text;
    bool chain;
  };
  // Parentheses around plain numbers and a leading minus on the label alone keep a chain. -lbl+1
  // is none: the two orders group it differently, as they do -1 + 2 above.
  const Chain cases[] = {{"lbl+1", true},  {"lbl-(2+3)", true}, {"-lbl", true},
                         {"lbl*2", false}, {"high lbl", false}, {"-lbl+1", false}};
  for (const Chain& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    std::optional<Expression> e = Expression::parse(c.text, error);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->chain().has_value(), c.chain);
  }
}

TEST(StringLiteral, QuotesAndEscapes) {
  struct Literal {
    const char* text;
    const char* bytes;  // nullptr: not a literal
    bool backslashInSingle = false;
  };
  // A doubled quote stands for one quote, and \101 (octal) and \x42 are A and B. In single quotes
  // the backslash stays as a byte and sets the flag, so the caller can warn. A quote left open,
  // even one ending in a lone backslash, gives no literal.
  const Literal cases[] = {
      {"'it''s'", "it's"},        {"\"a\\tb\"", "a\tb"},          {"\"\\101\\x42\"", "AB"},
      {"'a\\nb'", "a\\nb", true}, {"\"q\\\"\"", "q\""},           {"'open", nullptr},
      {"\"\\", nullptr},          {"'semi;colon'", "semi;colon"},
  };
  for (const Literal& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<StringLiteral> s = readStringLiteral(c.text);
    ASSERT_EQ(s.has_value(), c.bytes != nullptr);
    if (!s) continue;
    EXPECT_EQ(s->bytes, c.bytes);
    EXPECT_EQ(s->backslashInSingle, c.backslashInSingle);
  }
}

}  // namespace
}  // namespace kavri::importer
