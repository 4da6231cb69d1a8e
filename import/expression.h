#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavri::importer {

// Expressions of the common Zilog-syntax assemblers, read in both of the operator orders they
// use: the order of C (z80asm and most others: 32-bit values, a true comparison is 1) and pasmo's
// own (16-bit values throughout, a true comparison is 0FFFFh, unary minus below the binary
// operators, HIGH and LOW below everything but "?"). A text whose value differs between the two
// cannot be converted without knowing which assembler it was written for.

// How a number was written, so that it can be written again in the same base.
enum class Base { decimal, hex, binary, octal, character };

struct Expr {
  enum class Kind { number, symbol, here, unary, binary, ternary, defined };
  Kind kind = Kind::number;
  std::int64_t number = 0;
  Base base = Base::decimal;
  std::string digits;  // a hex, binary or decimal number's digits as written (upper case)
  std::string name;    // a symbol, or the name DEFINED asks about
  std::string op;      // upper case: "+", "<<", "HIGH", "NOT" ...
  std::vector<std::unique_ptr<Expr>> args;
};

// One term of a sum or difference: a number or a symbol, with its sign.
struct ChainTerm {
  bool negative = false;
  const Expr* term = nullptr;  // a number or a symbol
};

// The value of a symbol: nullopt when it is not (yet) known.
using SymbolValue = std::function<std::optional<std::int64_t>(std::string_view name)>;
// Whether a symbol is defined (DEFINED, IFDEF).
using SymbolDefined = std::function<bool(std::string_view name)>;

struct Evaluation {
  enum class State { ok, unknown, error };
  State state = State::ok;
  std::int64_t value = 0;  // the C reading's value (32-bit); pasmo's agrees in its 16 bits
  std::string detail;      // unknown: the symbol's name; error: what is wrong
  bool ok() const { return state == State::ok; }
};

// An expression read from operand text.
class Expression {
 public:
  // Reads the whole text; an empty optional with `error` set when it is no expression.
  static std::optional<Expression> parse(std::string_view text, std::string& error);

  // The value at `here` ($). An error when the two readings disagree (their values are named),
  // when a division by zero occurs, or when a symbol is unknown (state unknown).
  Evaluation evaluate(const SymbolValue& value, const SymbolDefined& defined,
                      std::int64_t here) const;
  // IF: true or false in both readings; an error when they disagree.
  Evaluation condition(const SymbolValue& value, const SymbolDefined& defined,
                       std::int64_t here) const;

  // The terms when the expression is only sums and differences of numbers and symbols (with
  // parentheses and unary signs), the same in both readings; nullopt otherwise.
  std::optional<std::vector<ChainTerm>> chain() const;
  // Every symbol the expression names.
  std::vector<std::string> symbols() const;
  bool usesHere() const;
  // True when every number is decimal (so a computed value reads best in decimal).
  bool decimalOnly() const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::unique_ptr<Expr> c_;      // read in C's order
  std::unique_ptr<Expr> pasmo_;  // read in pasmo's order
};

// A string literal's bytes: `text` starts with its quote. Single quotes: a doubled quote is one
// quote, nothing else is special. Double quotes: the escapes \n \r \t \a \b \f \e \0 \\ \" \'
// \xHH and octal \ooo. `end` is set to the position after the closing quote; nullopt when the
// literal is not closed or an escape is incomplete.
struct StringLiteral {
  std::string bytes;
  std::size_t end = 0;
  bool backslashInSingle = false;  // a '\' in single quotes: z80asm reads it as an escape
};
std::optional<StringLiteral> readStringLiteral(std::string_view text);

// The characters of a name: letters, digits, "_", ".", "?", "@" (and "$", which pasmo ignores
// inside names).
bool isNameStart(char c);
bool isNameChar(char c);

// The upper-case form of an ASCII text.
std::string upper(std::string_view s);

}  // namespace kavri::importer
