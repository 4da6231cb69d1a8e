/*
 * Turns the text of an assembler expression into trees and works out its value under two operator
 * orders, C's and pasmo's. Parsing reads the text into tokens once and builds one tree for each
 * order from the same list. Evaluation walks both trees, each with its own word width and value
 * for true, and reports an error when the results disagree. The flat sum is given only if both
 * trees agree on it, while the simpler questions about symbols and number bases look at the C tree
 * alone. Parsing fails with an empty result and a message, evaluation with a state and a detail.
 */
#include "import/expression.h"

#include <cctype>

namespace kavri::importer {

std::string upper(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters: toupper is undefined for a negative char, which a byte
  // above 7Fh can be.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool isNameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '?' ||
         c == '@';
}

// A "$" may stand inside a name but not begin it, since in front it marks a hexadecimal number or
// the current address. The lexer drops it from the name, so A$B and AB are one symbol.
bool isNameChar(char c) {
  return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$';
}

namespace {

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // 99 is above every base in use, so a test against the base also refuses characters that are no
  // digit.
  return 99;
}

// The escape after a backslash at text[i] (i at the backslash); false when incomplete.
bool readEscape(std::string_view text, std::size_t& i, std::string& out) {
  if (i + 1 >= text.size()) return false;
  const char c = text[i + 1];
  // From here i stands after the backslash and its letter. The cases that read digits go on from
  // there and leave i at the first character they did not use.
  i += 2;
  switch (c) {
    case 'n':
      out += '\n';
      return true;
    case 'r':
      out += '\r';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'a':
      out += '\a';
      return true;
    case 'b':
      out += '\b';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'e':
      out += '\x1B';
      return true;
    case 'x':
    case 'X': {
      int v = 0, n = 0;
      // At most two digits belong to the escape, so \x414 is the character 41h followed by a plain
      // 4.
      while (n < 2 && i < text.size() && digitValue(text[i]) < 16) {
        v = v * 16 + digitValue(text[i++]);
        ++n;
      }
      if (n == 0) return false;
      out += static_cast<char>(v);
      return true;
    }
    default:
      break;
  }
  if (c >= '0' && c <= '7') {
    int v = c - '0', n = 1;
    // Up to three octal digits count, the first included: \101 is 65. The mask below cuts \777,
    // which is 511, to FFh.
    while (n < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7') {
      v = v * 8 + (text[i++] - '0');
      ++n;
    }
    out += static_cast<char>(v & 0xFF);
    return true;
  }
  out += c;  // \\ \" \' and any other character stand for themselves
  return true;
}

}  // namespace

// Reads the literal at the very start of the text. The end it sets counts both quotes, so the
// caller goes on at that index. Nothing comes back when the text starts with no quote, the quote
// is never closed or an escape is cut short.
std::optional<StringLiteral> readStringLiteral(std::string_view text) {
  if (text.empty() || (text[0] != '\'' && text[0] != '"')) return std::nullopt;
  const char quote = text[0];
  StringLiteral s;
  std::size_t i = 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == quote) {
      // A doubled quote is one quote character and does not close the literal. In '''' the second
      // and third quotes give one byte, and the fourth closes it with end at 4.
      if (i + 1 < text.size() && text[i + 1] == quote) {
        s.bytes += quote;
        i += 2;
        continue;
      }
      s.end = i + 1;
      return s;
    }
    if (c == '\\' && quote == '"') {
      if (!readEscape(text, i, s.bytes)) return std::nullopt;
      continue;
    }
    // Between single quotes a backslash is an ordinary byte, but it is flagged so that the caller
    // can tell.
    if (c == '\\') s.backslashInSingle = true;
    s.bytes += c;
    ++i;
  }
  return std::nullopt;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Tokens

struct Token {
  // The default type is end, so a plain Token{} serves as the mark that closes the list.
  enum class Type { end, number, name, here, op, open, close };
  Type type = Type::end;
  std::int64_t number = 0;
  Base base = Base::decimal;
  std::string text;  // the name, the operator in upper case, the number's digits
};

bool allDigits(std::string_view s, int base) {
  if (s.empty()) return false;
  for (char c : s) {
    if (digitValue(c) >= base) return false;
  }
  return true;
}

std::int64_t digitsValue(std::string_view s, int base) {
  std::int64_t v = 0;
  // Masking at every step keeps the low 32 bits and prevents overflow however long the number is:
  // 123456789H becomes 23456789h.
  for (char c : s) v = (v * base + digitValue(c)) & 0xFFFFFFFF;
  return v;
}

// A number that begins with a digit: 0x1F, 1FH, 0101B, 0b101, 17O, 17Q, 12D, 12.
bool classifyNumber(std::string s, Token& t) {
  std::erase(s, '$');  // pasmo allows "$" between the digits
  const std::string u = upper(s);
  // Changes the token only when every digit fits the base, and keeps the digits without prefix or
  // suffix: 0FFH leaves 0FF.
  auto take = [&](std::string_view digits, int base, Base b) {
    if (!allDigits(digits, base)) return false;
    t.number = digitsValue(digits, base);
    t.base = b;
    t.text = std::string(digits);
    return true;
  };
  // The word begins with a digit, so something is left after the "$" are erased and back() has a
  // character to read.
  const char last = u.back();
  const std::string_view body = std::string_view(u).substr(0, u.size() - 1);
  // The 0X prefix is tested before any suffix, because in 0x1B and 0x1D the last letter is a
  // digit.
  if (u.size() > 2 && u[0] == '0' && u[1] == 'X') return take(u.substr(2), 16, Base::hex);
  // H comes before the binary forms: 0B1H is the hexadecimal B1h, 177, although it begins like a
  // binary number.
  if (last == 'H') return take(body, 16, Base::hex);
  if (last == 'B' && allDigits(body, 2)) return take(body, 2, Base::binary);
  if (u.size() > 2 && u[0] == '0' && u[1] == 'B') return take(u.substr(2), 2, Base::binary);
  if (last == 'O' || last == 'Q') return take(body, 8, Base::octal);
  if (last == 'D' && allDigits(body, 10)) return take(body, 10, Base::decimal);
  return take(u, 10, Base::decimal);
}

// Cuts the text into tokens with one bit of context, whether an operand is expected. It decides
// signs with two meanings: %101 at the start is the number 5, but in 7%101 the sign is the
// remainder operator.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // Reads all tokens; false with `error` set on a character that starts none.
  bool run(std::vector<Token>& out, std::string& error) {
    bool operand = true;  // an operand is expected next (decides "&", "%", "$", "#")
    while (true) {
      while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
      if (pos_ >= text_.size()) break;
      Token t;
      if (!next(t, operand, error)) return false;
      operand = t.type == Token::Type::op || t.type == Token::Type::open;
      // A name that is an operator word keeps an operand expected after it.
      if (t.type == Token::Type::name) {
        const std::string w = upper(t.text);
        // Operator words become operators here, in any case of letters. HIGH and LOW stay names,
        // because only the parser can tell from the next token whether they are operators or
        // symbols.
        if (isWordOperator(w) && !(w == "HIGH" || w == "LOW")) {
          t.type = Token::Type::op;
          t.text = w;
          operand = true;
        }
      }
      out.push_back(std::move(t));
    }
    // The closing end token gives the parser something to look at after the last real token, also
    // for an empty text.
    out.push_back(Token{});
    return true;
  }

  static bool isWordOperator(std::string_view w) {
    static constexpr std::string_view kWords[] = {"AND", "OR", "XOR", "NOT", "MOD", "SHL", "SHR",
                                                  "EQ",  "NE", "LT",  "LE",  "GT",  "GE"};
    for (std::string_view k : kWords) {
      if (w == k) return true;
    }
    return false;
  }

 private:
  // The tests run in a fixed order and the first that fits wins, so moving one changes how a sign
  // with several meanings is read.
  bool next(Token& t, bool operand, std::string& error) {
    const char c = text_[pos_];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      std::size_t end = pos_;
      // Letters and digits are taken together so that 1FH stays whole. An operator word therefore
      // needs a space after a number: 12AND is one word and is refused.
      while (end < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '$'))
        ++end;
      const std::string word(text_.substr(pos_, end - pos_));
      pos_ = end;
      t.type = Token::Type::number;
      if (!classifyNumber(word, t)) {
        error = "not a number: " + word;
        return false;
      }
      return true;
    }
    if (operand && (c == '$' || c == '#' || c == '&' || c == '%') && pos_ + 1 < text_.size()) {
      std::size_t end = pos_ + 1;
      while (end < text_.size() && std::isalnum(static_cast<unsigned char>(text_[end]))) ++end;
      // Nothing is consumed until the digits prove valid. In $+1 the word is empty, so the tests
      // below still see the "$" and take it as the current address.
      std::string word = upper(text_.substr(pos_ + 1, end - pos_ - 1));
      int base = 16;
      Base b = Base::hex;
      if (c == '%') {
        base = 2;
        b = Base::binary;
      } else if (c == '&' && word.size() > 1 &&
                 (word[0] == 'H' || word[0] == 'X' || word[0] == 'O' || word[0] == 'B')) {
        // A letter after "&" names the base: &H1F is 31, &O17 is 15 and &B101 is 5. The letter
        // wins over a hexadecimal digit, so &B1 is 1 and not B1h; a lone &B has nothing after the
        // letter and is 11.
        base = word[0] == 'O' ? 8 : word[0] == 'B' ? 2 : 16;
        b = word[0] == 'O' ? Base::octal : word[0] == 'B' ? Base::binary : Base::hex;
        word.erase(0, 1);
      }
      if (!word.empty() && allDigits(word, base)) {
        pos_ = end;
        t.type = Token::Type::number;
        t.number = digitsValue(word, base);
        t.base = b;
        t.text = word;
        return true;
      }
    }
    if (c == '$' && !(pos_ + 1 < text_.size() && isNameChar(text_[pos_ + 1]))) {
      ++pos_;
      t.type = Token::Type::here;
      return true;
    }
    // A "?" directly before a name character begins a name, so the conditional operator needs a
    // gap: in A ? B it is the operator, in A ?B the second word is the name ?B.
    if (isNameStart(c) &&
        !(c == '?' && !(pos_ + 1 < text_.size() && isNameChar(text_[pos_ + 1])))) {
      std::size_t end = pos_;
      while (end < text_.size() && isNameChar(text_[end])) ++end;
      t.type = Token::Type::name;
      t.text = std::string(text_.substr(pos_, end - pos_));
      std::erase(t.text, '$');
      pos_ = end;
      return true;
    }
    if (c == '\'' || c == '"') return character(t, error);
    if (c == '(' || c == '[') {
      ++pos_;
      t.type = Token::Type::open;
      return true;
    }
    if (c == ')' || c == ']') {
      ++pos_;
      t.type = Token::Type::close;
      return true;
    }
    // The two-character operators stand first, since the first match is taken and "<<" would
    // otherwise be read as two "<".
    static constexpr std::string_view kOps[] = {"<<", ">>", "<=", ">=", "<>", "==", "!=", "&&",
                                                "||", "<",  ">",  "=",  "!",  "~",  "+",  "-",
                                                "*",  "/",  "%",  "&",  "|",  "^",  "?",  ":"};
    for (std::string_view op : kOps) {
      if (text_.substr(pos_, op.size()) == op) {
        pos_ += op.size();
        t.type = Token::Type::op;
        t.text = std::string(op);
        return true;
      }
    }
    error = std::string("unexpected character '") + c + "'";
    return false;
  }

  // A character constant: 'A', "A", '''' and z80asm's escapes in single quotes ('\n').
  bool character(Token& t, std::string& error) {
    const std::string_view rest = text_.substr(pos_);
    std::optional<StringLiteral> s = readStringLiteral(rest);
    if (!s) {
      error = "a quote is not closed";
      return false;
    }
    std::string bytes = s->bytes;
    // Single quotes leave '\n' as two bytes, so it is read again as an escape. That counts only if
    // the escape uses up everything between the quotes; otherwise the bytes stay as they were and
    // the length test refuses them.
    if (rest[0] == '\'' && bytes.size() > 1 && bytes[0] == '\\') {
      std::string escaped;
      std::size_t i = 0;
      const std::string_view inner = rest.substr(1, s->end - 2);
      if (readEscape(inner, i, escaped) && i == inner.size()) bytes = escaped;
    }
    if (bytes.size() != 1) {
      error = "a string of " + std::to_string(bytes.size()) +
              " characters where a value is expected: " + std::string(rest.substr(0, s->end));
      return false;
    }
    pos_ += s->end;
    t.type = Token::Type::number;
    // Going through unsigned char keeps the value between 0 and 255 for bytes above 7Fh.
    t.number = static_cast<unsigned char>(bytes[0]);
    t.base = Base::character;
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Parsing: precedence climbing over one of the two operator tables.

enum class Order { c, pasmo };

// The binary operator's level, 0 when the token is none. Higher binds tighter.
int binaryLevel(Order order, const std::string& op) {
  // The two tables differ most in the shifts. In C they bind looser than "+", so 1+2<<3 is 24; in
  // pasmo's order they stand with "*", so the same text is 17.
  if (order == Order::c) {
    if (op == "||") return 2;
    if (op == "&&") return 3;
    if (op == "|" || op == "OR") return 4;
    if (op == "^" || op == "XOR") return 5;
    if (op == "&" || op == "AND") return 6;
    if (op == "==" || op == "=" || op == "!=" || op == "<>" || op == "EQ" || op == "NE") return 7;
    if (op == "<" || op == "<=" || op == ">" || op == ">=" || op == "LT" || op == "LE" ||
        op == "GT" || op == "GE")
      return 8;
    if (op == "<<" || op == ">>" || op == "SHL" || op == "SHR") return 9;
    if (op == "+" || op == "-") return 10;
    if (op == "*" || op == "/" || op == "%" || op == "MOD") return 11;
    return 0;
  }
  // Level 2 is left to HIGH and LOW and level 7 to the unary operators, so no binary operator may
  // take those numbers in this table.
  if (op == "||") return 3;
  if (op == "&&") return 4;
  if (op == "|" || op == "OR" || op == "^" || op == "XOR") return 5;
  if (op == "&" || op == "AND") return 6;
  // 7: the unary operators
  if (op == "==" || op == "=" || op == "!=" || op == "<>" || op == "EQ" || op == "NE" ||
      op == "<" || op == "<=" || op == ">" || op == ">=" || op == "LT" || op == "LE" ||
      op == "GT" || op == "GE")
    return 8;
  if (op == "+" || op == "-") return 9;
  if (op == "*" || op == "/" || op == "%" || op == "MOD" || op == "<<" || op == ">>" ||
      op == "SHL" || op == "SHR")
    return 10;
  return 0;
}

constexpr int kTopLevel = 1;    // "?:"
constexpr int kHighLevel = 2;   // pasmo's HIGH and LOW
constexpr int kPasmoUnary = 7;  // pasmo's NOT ~ ! + -
// An operator given this level or a higher one would never be met, because level() goes straight
// to primary() from here on.
constexpr int kLevels = 12;     // above every binary level

bool isUnary(const Token& t) {
  return t.type == Token::Type::op &&
         (t.text == "-" || t.text == "+" || t.text == "~" || t.text == "!" || t.text == "NOT");
}

bool isHighLow(const Token& t) {
  if (t.type != Token::Type::name) return false;
  const std::string w = upper(t.text);
  return w == "HIGH" || w == "LOW";
}

// Builds one tree by recursive descent through the levels. After a failure the methods may return
// null or nodes with null children, so a tree may be used only once run() has found no error.
class Parser {
 public:
  Parser(const std::vector<Token>& tokens, Order order) : tokens_(tokens), order_(order) {}

  std::unique_ptr<Expr> run(std::string& error) {
    auto e = level(kTopLevel);
    // Tokens left over are an error, as in "1 2", where the first number alone would be a complete
    // expression.
    if (e && peek().type != Token::Type::end) fail("unexpected text after the expression");
    if (!error_.empty()) {
      error = error_;
      return nullptr;
    }
    return e;
  }

 private:
  const Token& peek(std::size_t ahead = 0) const {
    // Looking past the list gives the end token again, so callers need no bounds test.
    return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)];
  }
  void fail(std::string what) {
    // The first message is kept, since later ones are mostly consequences of it.
    if (error_.empty()) error_ = std::move(what);
  }
  // Signs count as the start of an operand, so LOW+1 is LOW applied to +1, while in LOW*2 and in
  // LOW alone the word is a symbol.
  bool startsOperand(const Token& t) const {
    return t.type == Token::Type::number || t.type == Token::Type::name ||
           t.type == Token::Type::here || t.type == Token::Type::open || isUnary(t);
  }
  // HIGH or LOW used as an operator: followed by something that starts an operand.
  bool highLowHere() const { return isHighLow(peek()) && startsOperand(peek(1)); }

  static std::unique_ptr<Expr> unary(std::string op, std::unique_ptr<Expr> a) {
    auto e = std::make_unique<Expr>();
    e->kind = Expr::Kind::unary;
    e->op = std::move(op);
    e->args.push_back(std::move(a));
    return e;
  }

  // Parses whatever binds at level l or tighter and stops at the first looser operator, which the
  // caller one level up then looks at.
  std::unique_ptr<Expr> level(int l) {
    if (!error_.empty()) return nullptr;
    if (l >= kLevels) return primary();
    if (l == kTopLevel) {
      auto cond = level(l + 1);
      if (peek().type == Token::Type::op && peek().text == "?") {
        ++pos_;
        auto yes = level(kTopLevel);
        if (!(peek().type == Token::Type::op && peek().text == ":")) {
          fail("\"?\" without \":\"");
          return nullptr;
        }
        ++pos_;
        // The last part starts again at the top level, so conditionals group to the right: A ? B :
        // C ? D : E is A ? B : (C ? D : E).
        auto no = level(kTopLevel);
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Kind::ternary;
        e->args.push_back(std::move(cond));
        e->args.push_back(std::move(yes));
        e->args.push_back(std::move(no));
        return e;
      }
      return cond;
    }
    if (order_ == Order::pasmo && l == kHighLevel && highLowHere()) {
      // Here HIGH covers everything after it that binds tighter. With A = 1234h, HIGH A+1 is the
      // high byte of 1235h, 12h; in C's order it is 12h + 1 = 13h.
      const std::string op = upper(tokens_[pos_++].text);
      return unary(op, level(kHighLevel));
    }
    if (order_ == Order::pasmo && l == kPasmoUnary && isUnary(peek())) {
      // The operand is a whole level 7 expression, which includes comparisons: NOT A = B is NOT (A
      // = B) here and (NOT A) = B in C's order.
      const std::string op = tokens_[pos_++].text;
      return unary(op, level(kPasmoUnary));
    }
    auto left = level(l + 1);
    while (error_.empty() && peek().type == Token::Type::op &&
           binaryLevel(order_, peek().text) == l) {
      const std::string op = tokens_[pos_++].text;
      // The right side is read one level tighter, which makes equal operators group to the left:
      // 10-3-2 is (10-3)-2 = 5.
      auto right = level(l + 1);
      auto e = std::make_unique<Expr>();
      e->kind = Expr::Kind::binary;
      e->op = op;
      e->args.push_back(std::move(left));
      e->args.push_back(std::move(right));
      left = std::move(e);
    }
    return left;
  }

  std::unique_ptr<Expr> primary() {
    const Token& t = peek();
    if (isUnary(t)) {
      // C's unary operators bind tightest; pasmo's, met after a binary operator, take the rest
      // at their own level.
      const std::string op = tokens_[pos_++].text;
      // In pasmo's order 2*-3+4 is thus 2*-(3+4) = -14, and in C's it is (2*-3)+4 = -2.
      return unary(op, order_ == Order::c ? primary() : level(kPasmoUnary));
    }
    if (highLowHere()) {
      const std::string op = upper(tokens_[pos_++].text);
      return unary(op, order_ == Order::c ? primary() : level(kHighLevel));
    }
    // DEFINED has to be caught before names become symbols. Its name goes into a node of its own
    // kind, so an undefined name answers 0 instead of making the whole expression unknown.
    if (t.type == Token::Type::name && upper(t.text) == "DEFINED") {
      ++pos_;
      bool paren = peek().type == Token::Type::open;
      if (paren) ++pos_;
      if (peek().type != Token::Type::name) {
        fail("DEFINED needs a name");
        return nullptr;
      }
      auto e = std::make_unique<Expr>();
      e->kind = Expr::Kind::defined;
      e->name = tokens_[pos_++].text;
      if (paren) {
        if (peek().type != Token::Type::close) {
          fail("a parenthesis is not closed");
          return nullptr;
        }
        ++pos_;
      }
      return e;
    }
    if (t.type == Token::Type::open) {
      ++pos_;
      auto e = level(kTopLevel);
      if (peek().type != Token::Type::close) {
        fail("a parenthesis is not closed");
        return nullptr;
      }
      ++pos_;
      // Parentheses leave no node behind, so (A)+1 and A+1 give the same tree.
      return e;
    }
    auto e = std::make_unique<Expr>();
    switch (t.type) {
      case Token::Type::number:
        e->kind = Expr::Kind::number;
        e->number = t.number;
        e->base = t.base;
        e->digits = t.text;
        break;
      case Token::Type::name:
        e->kind = Expr::Kind::symbol;
        e->name = t.text;
        break;
      case Token::Type::here:
        e->kind = Expr::Kind::here;
        break;
      case Token::Type::end:
        fail("a value is missing");
        return nullptr;
      default:
        fail("a value is missing before \"" + t.text + "\"");
        return nullptr;
    }
    ++pos_;
    return e;
  }

  const std::vector<Token>& tokens_;
  Order order_;
  std::size_t pos_ = 0;
  std::string error_;
};

// ---------------------------------------------------------------------------------------------
// Evaluation

struct Context {
  const SymbolValue& value;
  const SymbolDefined& defined;
  std::int64_t here;
  Order order;
};

// v counts only in the ok state; detail is the symbol's name when the state is unknown and the
// message when it is error.
struct Value {
  Evaluation::State state = Evaluation::State::ok;
  std::int64_t v = 0;
  std::string detail;
};

// Each result is cut to the order's width: unsigned 16 bits for pasmo, signed 32 bits for C. So -1
// becomes 65535 in one and stays -1 in the other, and -1 < 0 holds only in C.
std::int64_t wrap(Order order, std::int64_t v) {
  if (order == Order::pasmo) return v & 0xFFFF;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v & 0xFFFFFFFF));
}

Value eval(const Expr& e, const Context& cx) {
  auto ok = [&](std::int64_t v) { return Value{Evaluation::State::ok, wrap(cx.order, v), {}}; };
  // Because true is a different number in each order, a comparison that holds, used as a value,
  // makes evaluate report a disagreement. condition looks only at zero or not zero.
  const std::int64_t kTrue = cx.order == Order::pasmo ? 0xFFFF : 1;
  switch (e.kind) {
    case Expr::Kind::number:
      return ok(e.number);
    case Expr::Kind::here:
      return ok(cx.here);
    case Expr::Kind::symbol: {
      std::optional<std::int64_t> v = cx.value(e.name);
      if (!v) return {Evaluation::State::unknown, 0, e.name};
      return ok(*v);
    }
    case Expr::Kind::defined:
      return ok(cx.defined(e.name) ? kTrue : 0);
    case Expr::Kind::unary: {
      Value a = eval(*e.args[0], cx);
      if (a.state != Evaluation::State::ok) return a;
      if (e.op == "-") return ok(-a.v);
      if (e.op == "+") return a;
      if (e.op == "~" || e.op == "NOT") return ok(~a.v);
      if (e.op == "!") return ok(a.v == 0 ? kTrue : 0);
      if (e.op == "HIGH") return ok((a.v >> 8) & 0xFF);
      return ok(a.v & 0xFF);  // LOW
    }
    case Expr::Kind::ternary: {
      Value c = eval(*e.args[0], cx);
      if (c.state != Evaluation::State::ok) return c;
      // Only the chosen branch is worked out, so an unknown symbol or a division by zero in the
      // other one does no harm.
      return eval(*e.args[c.v != 0 ? 1 : 2], cx);
    }
    case Expr::Kind::binary:
      break;
  }
  const std::string& op = e.op;
  Value a = eval(*e.args[0], cx);
  if (a.state != Evaluation::State::ok) return a;
  // A left side that settles the answer leaves the right side unread, so DEFINED(A) && A > 2 is 0,
  // not unknown, when A does not exist.
  if (op == "&&" && a.v == 0) return ok(0);
  if (op == "||" && a.v != 0) return ok(kTrue);
  Value b = eval(*e.args[1], cx);
  if (b.state != Evaluation::State::ok) return b;
  const std::int64_t x = a.v, y = b.v;
  if (op == "&&" || op == "||") return ok(y != 0 ? kTrue : 0);
  if (op == "+") return ok(x + y);
  if (op == "-") return ok(x - y);
  // Both sides were wrapped to at most 32 bits before, so the product fits in 64.
  if (op == "*") return ok(x * y);
  if (op == "/" || op == "%" || op == "MOD") {
    if (y == 0) return {Evaluation::State::error, 0, "division by zero"};
    // Dividing in 64 bits keeps -2147483648 / -1 from overflowing; the wrap turns the result back
    // into -2147483648.
    return ok(op == "/" ? x / y : x % y);
  }
  if (op == "&" || op == "AND") return ok(x & y);
  if (op == "|" || op == "OR") return ok(x | y);
  if (op == "^" || op == "XOR") return ok(x ^ y);
  // Counts outside 0 to 31 never reach the C++ shift, which is undefined from 64 on and for
  // negative counts. They give 0 to the left, and to the right 0 or, for a negative value, -1.
  if (op == "<<" || op == "SHL") return ok(y >= 0 && y < 32 ? x << y : 0);
  if (op == ">>" || op == "SHR") return ok(y >= 0 && y < 32 ? x >> y : (x < 0 ? -1 : 0));
  bool r = false;
  if (op == "==" || op == "=" || op == "EQ") r = x == y;
  if (op == "!=" || op == "<>" || op == "NE") r = x != y;
  if (op == "<" || op == "LT") r = x < y;
  if (op == "<=" || op == "LE") r = x <= y;
  if (op == ">" || op == "GT") r = x > y;
  if (op == ">=" || op == "GE") r = x >= y;
  return ok(r ? kTrue : 0);
}

// Flattens sums into signed terms, turning the sign over below each minus: A-(B-2) gives +A, -B,
// +2. Whatever is not a number, a symbol, a sign or a sum clears flat, and the terms gathered so
// far are then worthless.
void collectChain(const Expr& e, bool negative, std::vector<ChainTerm>& out, bool& flat) {
  if (!flat) return;
  if (e.kind == Expr::Kind::number || e.kind == Expr::Kind::symbol) {
    // The term points into the tree, so it is valid only while that tree's nodes exist.
    out.push_back({negative, &e});
    return;
  }
  if (e.kind == Expr::Kind::unary && (e.op == "-" || e.op == "+")) {
    collectChain(*e.args[0], e.op == "-" ? !negative : negative, out, flat);
    return;
  }
  if (e.kind == Expr::Kind::binary && (e.op == "+" || e.op == "-")) {
    collectChain(*e.args[0], negative, out, flat);
    collectChain(*e.args[1], e.op == "-" ? !negative : negative, out, flat);
    return;
  }
  flat = false;
}

bool sameChain(const std::vector<ChainTerm>& a, const std::vector<ChainTerm>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The terms lie in two separate trees, so their contents are compared and not their addresses.
    if (a[i].negative != b[i].negative || a[i].term->kind != b[i].term->kind ||
        a[i].term->number != b[i].term->number || a[i].term->name != b[i].term->name)
      return false;
  }
  return true;
}

void walk(const Expr& e, const std::function<void(const Expr&)>& f) {
  // A node comes before its children and these go from left to right, so leaves are met in the
  // order of the text.
  f(e);
  for (const auto& a : e.args) walk(*a, f);
}

}  // namespace

std::optional<Expression> Expression::parse(std::string_view text, std::string& error) {
  std::vector<Token> tokens;
  if (!Lexer(text).run(tokens, error)) return std::nullopt;
  Expression x;
  x.text_ = std::string(text);
  x.c_ = Parser(tokens, Order::c).run(error);
  // What C's order refuses is refused altogether, with that parser's message in error.
  if (!x.c_) return std::nullopt;
  x.pasmo_ = Parser(tokens, Order::pasmo).run(error);
  if (!x.pasmo_) {
    // Only pasmo's order refuses it (a unary operator where pasmo's table has no room for it):
    // the C reading stands for both.
    error.clear();
    std::string ignored;
    // The same parse has already succeeded above, so neither tree is null in an Expression that is
    // returned.
    x.pasmo_ = Parser(tokens, Order::c).run(ignored);
  }
  return x;
}

Evaluation Expression::evaluate(const SymbolValue& value, const SymbolDefined& defined,
                                std::int64_t here) const {
  const Value c = eval(*c_, {value, defined, here, Order::c});
  if (c.state != Evaluation::State::ok) return {c.state, 0, c.detail};
  const Value p = eval(*pasmo_, {value, defined, here, Order::pasmo});
  if (p.state != Evaluation::State::ok) return {p.state, 0, p.detail};
  // Only the low 16 bits are compared, so -1 agrees with pasmo's 65535, while 1+2<<3 is refused as
  // 24 against 17.
  if ((c.v & 0xFFFF) != p.v) {
    return {Evaluation::State::error, 0,
            "the value depends on the assembler: " + std::to_string(c.v & 0xFFFF) +
                " in C's operator order, " + std::to_string(p.v) +
                " in pasmo's (parentheses make it clear)"};
  }
  // The C value goes back with its sign and 32 bits: 70000 passes, because its low 16 bits equal
  // pasmo's 4464.
  return {Evaluation::State::ok, c.v, {}};
}

Evaluation Expression::condition(const SymbolValue& value, const SymbolDefined& defined,
                                 std::int64_t here) const {
  const Value c = eval(*c_, {value, defined, here, Order::c});
  if (c.state != Evaluation::State::ok) return {c.state, 0, c.detail};
  const Value p = eval(*pasmo_, {value, defined, here, Order::pasmo});
  if (p.state != Evaluation::State::ok) return {p.state, 0, p.detail};
  // Only truth has to agree, so 1 and FFFFh are the same answer. 65536 is refused: it is true in
  // 32 bits but 0 in 16.
  if ((c.v != 0) != (p.v != 0))
    return {Evaluation::State::error, 0,
            std::string("the condition depends on the assembler: ") +
                (c.v != 0 ? "true" : "false") + " in C's operator order, " +
                (p.v != 0 ? "true" : "false") + " in pasmo's (parentheses make it clear)"};
  return {Evaluation::State::ok, c.v != 0 ? 1 : 0, {}};
}

std::optional<std::vector<ChainTerm>> Expression::chain() const {
  std::vector<ChainTerm> a, b;
  bool flatA = true, flatB = true;
  collectChain(*c_, false, a, flatA);
  collectChain(*pasmo_, false, b, flatB);
  // Two flat sums can still differ: -A+B is (-A)+B in C's order and -(A+B) in pasmo's, so no chain
  // is given for it.
  if (!flatA || !flatB || !sameChain(a, b)) return std::nullopt;
  return a;
}

std::vector<std::string> Expression::symbols() const {
  std::vector<std::string> names;
  // Both trees come from the same tokens, so the C tree is enough. A symbol used twice is listed
  // twice, and a name under DEFINED is not listed.
  walk(*c_, [&](const Expr& e) {
    if (e.kind == Expr::Kind::symbol) names.push_back(e.name);
  });
  return names;
}

bool Expression::usesHere() const {
  bool here = false;
  walk(*c_, [&](const Expr& e) { here = here || e.kind == Expr::Kind::here; });
  return here;
}

bool Expression::decimalOnly() const {
  bool decimal = true;
  walk(*c_, [&](const Expr& e) {
    // A character constant has a base of its own, so 'A' counts as not decimal just like 41H.
    if (e.kind == Expr::Kind::number && e.base != Base::decimal) decimal = false;
    if (e.kind == Expr::Kind::symbol || e.kind == Expr::Kind::here) decimal = false;
  });
  return decimal;
}

}  // namespace kavri::importer
