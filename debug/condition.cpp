/*
 * Turns the text of a stop condition into groups of terms and later tests them against a register
 * block and target memory. The groups are joined by OR, the terms inside a group by AND.
 * ConditionParser goes through the text with one position, i_, and stops at the first error, which
 * it keeps with its column. Registers and flags are stored as positions in the two tables below,
 * while names stay as text and are looked up only in evaluate, so a condition can be parsed before
 * its names are known.
 */
#include "debug/condition.h"

#include <array>
#include <cctype>

#include "base/numfmt.h"

namespace kavri {

namespace {

// The width decides which numbers a register may be compared with.
struct Register {
  std::string_view name;
  bool wide;
  bool address;  // may stand in (address)
};
// A register's position here is its number: operands store it and registerValue switches on it, so
// the order of the table and of the cases must change together.
constexpr std::array<Register, 22> kRegisters{{
    {"A", false, false},  {"B", false, false},  {"C", false, false},  {"D", false, false},
    {"E", false, false},  {"H", false, false},  {"L", false, false},  {"F", false, false},
    {"I", false, false},  {"R", false, false},  {"AF", true, false},  {"BC", true, true},
    {"DE", true, true},   {"HL", true, true},   {"IX", true, true},   {"IY", true, true},
    {"SP", true, true},   {"PC", true, false},  {"AF'", true, false}, {"BC'", true, false},
    {"DE'", true, false}, {"HL'", true, false},
}};

// A flag condition holds when the bit under `mask` in F is in the state `set` tells: NZ holds when
// bit 40h is 0.
struct Flag {
  std::string_view name;
  std::uint8_t mask;
  bool set;
};
// C is also a register name; the parser decides between the two by what follows it.
constexpr std::array<Flag, 8> kFlags{{{"Z", 0x40, true},
                                      {"NZ", 0x40, false},
                                      {"C", 0x01, true},
                                      {"NC", 0x01, false},
                                      {"PE", 0x04, true},
                                      {"PO", 0x04, false},
                                      {"M", 0x80, true},
                                      {"P", 0x80, false}}};

std::string upperText(std::string_view s) {
  std::string u(s);
  // The cast matters: toupper is undefined for a negative char, which a byte above 7Fh can be.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The whole word must match, in either case; -1 means it is no register.
int registerIndex(std::string_view word) {
  const std::string u = upperText(word);
  for (std::size_t i = 0; i < kRegisters.size(); ++i)
    if (kRegisters[i].name == u) return static_cast<int>(i);
  return -1;
}

int flagIndex(std::string_view word) {
  const std::string u = upperText(word);
  for (std::size_t i = 0; i < kFlags.size(); ++i)
    if (kFlags[i].name == u) return static_cast<int>(i);
  return -1;
}

// `index` must come from registerIndex and not be -1: the default case answers HL' for whatever
// the others do not list. An 8-bit register comes back with a zero high byte.
std::uint16_t registerValue(const RegisterBlock& r, int index) {
  switch (index) {
    case 0:
      return r.a();
    case 1:
      return hi(r.bc());
    case 2:
      return lo(r.bc());
    case 3:
      return hi(r.de());
    case 4:
      return lo(r.de());
    case 5:
      return hi(r.hl());
    case 6:
      return lo(r.hl());
    case 7:
      return r.f();
    case 8:
      return r.i();
    case 9:
      return r.r();
    case 10:
      return r.af();
    case 11:
      return r.bc();
    case 12:
      return r.de();
    case 13:
      return r.hl();
    case 14:
      return r.ix();
    case 15:
      return r.iy();
    case 16:
      return r.sp();
    case 17:
      return r.pc();
    case 18:
      return r.afAlt();
    case 19:
      return r.bcAlt();
    case 20:
      return r.deAlt();
    default:
      return r.hlAlt();
  }
}

// A name cannot start with a digit and a number must, so the first character tells them apart: FFH
// is a name, 0FFH is 255.
bool nameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '?' ||
         c == '@';
}
bool nameChar(char c) {
  return nameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$';
}

}  // namespace

// Reads the text token by token, each with its column, into the OR of ANDs.
class ConditionParser {
 public:
  // Only a view is kept, so the text must outlive the parser; names that go into the result are
  // copied.
  explicit ConditionParser(std::string_view text) : text_(text) {}

  // AND binds tighter than OR: "A=1 OR B=2 AND Z" gives the groups {A=1} and {B=2, Z}. The terms
  // may be left out, alone or before a count such as "#5", and the list of groups is then empty.
  StopCondition::Parsed run() {
    StopCondition c;
    skipBlanks();
    if (!atEnd() && peek() != '#') {
      for (;;) {
        std::vector<StopCondition::Term> group;
        for (;;) {
          StopCondition::Term t;
          // term has already set the error and its column.
          if (!term(t)) return failed();
          group.push_back(std::move(t));
          if (!keyword("AND")) break;
        }
        c.anyOf_.push_back(std::move(group));
        if (!keyword("OR")) break;
      }
    }
    skipBlanks();
    if (!atEnd() && peek() == '#') {
      ++i_;
      skipBlanks();
      // Kept because number moves i_ past the digits, while a count out of range is reported at
      // its first digit.
      const std::size_t at = i_;
      const std::optional<std::uint32_t> n = number();
      if (!n) return fail(at, "a count of hits is expected after #");
      if (*n == 0 || *n > 0xFFFF) return fail(at, "the count of hits is 1 to 65535");
      c.count_ = static_cast<unsigned>(*n);
    }
    skipBlanks();
    // Catches a missing AND or OR: in "A=1 B=2" the error is at column 5.
    if (!atEnd()) return fail(i_, "nothing more is expected here");
    return {std::move(c), std::nullopt};
  }

 private:
  bool atEnd() const { return i_ >= text_.size(); }
  char peek(std::size_t ahead = 0) const {
    // The null character past the end is no digit, letter or operator, so callers can test peek
    // without checking for the end.
    return i_ + ahead < text_.size() ? text_[i_ + ahead] : '\0';
  }
  void skipBlanks() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t')) ++i_;
  }
  StopCondition::Parsed failed() { return {std::nullopt, error_}; }
  StopCondition::Parsed fail(std::size_t at, std::string reason) {
    setError(at, std::move(reason));
    return failed();
  }
  // Returns false so that a reading method can set the error and fail in one statement. Positions
  // count from 0, columns from 1.
  bool setError(std::size_t at, std::string reason) {
    error_ = StopCondition::Error{at + 1, std::move(reason)};
    return false;
  }

  // A word at i_ without moving: its text, empty when none starts here.
  std::string_view wordAhead() const {
    if (atEnd() || !nameStart(peek())) return {};
    std::size_t j = i_;
    while (j < text_.size() && nameChar(text_[j])) ++j;
    // The quote belongs to the word only when it completes a register name; otherwise the word
    // ends before it.
    if (j < text_.size() && text_[j] == '\'') {
      const std::string_view w = text_.substr(i_, j + 1 - i_);
      if (registerIndex(w) >= 0) return w;  // AF' and the others
    }
    return text_.substr(i_, j - i_);
  }
  bool keyword(std::string_view k) {
    skipBlanks();
    const std::string_view w = wordAhead();
    // The full word is compared, so ANDY is not taken for AND. Without a match only blanks have
    // been passed.
    if (upperText(w) != k) return false;
    i_ += w.size();
    return true;
  }

  // A number at i_: decimal, hex with H after it, binary with B after it.
  std::optional<std::uint32_t> number() {
    if (!std::isdigit(static_cast<unsigned char>(peek()))) return std::nullopt;
    std::size_t j = i_;
    while (j < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[j]))) ++j;
    const std::string_view digits = text_.substr(i_, j - i_);
    std::uint32_t base = 10;
    std::string_view body = digits;
    if (j < text_.size() && (text_[j] == 'H' || text_[j] == 'h')) {
      base = 16;
      ++j;
    } else if (!digits.empty() && (digits.back() == 'B' || digits.back() == 'b')) {
      base = 2;
      body = digits.substr(0, digits.size() - 1);
    }
    if (j < text_.size() && nameChar(text_[j])) return std::nullopt;  // 12X, 1FG
    std::uint32_t v = 0;
    for (const char ch : body) {
      const int d = hexDigit(ch);
      // A digit too large for the base makes the whole text no number: 1F without H, or 12B.
      if (d < 0 || static_cast<std::uint32_t>(d) >= base) return std::nullopt;
      v = v * base + static_cast<std::uint32_t>(d);
      if (v > 0xFFFFF) v = 0xFFFFF;  // large enough to be refused, small enough not to wrap
    }
    // Moved only on success; a refused number leaves i_ at its start.
    i_ = j;
    return v;
  }

  bool numberOperand(StopCondition::Operand& o) {
    const std::size_t at = i_;
    const std::optional<std::uint32_t> n = number();
    if (!n) return setError(at, "not a number");
    if (*n > 0xFFFF) return setError(at, "a number is at most 65535 (0FFFFH)");
    o.kind = StopCondition::Operand::Kind::kNumber;
    o.number = *n;
    return true;
  }

  // Reads a number, register or name in parentheses with at most one offset. The number or offset
  // goes into o.number, and evaluate adds it to the register or the name's address.
  bool memoryOperand(StopCondition::Operand& o) {
    ++i_;  // (
    skipBlanks();
    const std::size_t at = i_;
    o.kind = StopCondition::Operand::Kind::kMemory;
    if (std::isdigit(static_cast<unsigned char>(peek()))) {
      StopCondition::Operand n;
      if (!numberOperand(n)) return false;
      o.memoryAtNumber = true;
      o.number = n.number;
    } else if (const std::string_view w = wordAhead(); !w.empty()) {
      // Registers come before names, so a symbol spelled like a register cannot be reached here.
      const int r = registerIndex(w);
      if (r >= 0 && !kRegisters[static_cast<std::size_t>(r)].address)
        return setError(at, "only BC, DE, HL, IX, IY or SP hold an address");
      if (r >= 0)
        o.reg = r;
      else
        o.name = std::string(w);
      i_ += w.size();
    } else {
      return setError(at, "an address, a name or a register is expected after (");
    }
    skipBlanks();
    if (peek() == '+' || peek() == '-') {
      const bool minus = peek() == '-';
      ++i_;
      skipBlanks();
      StopCondition::Operand n;
      if (!numberOperand(n)) return false;
      // Subtraction is done as addition modulo 65536: for (IX-2) the stored offset is FFFEh, and
      // with IX at 4000h the address comes out as 3FFEh. A plain number is folded at once:
      // (8000H+10H) stores 8010h.
      o.number = (o.number + (minus ? 0x10000 - n.number : n.number)) & 0xFFFF;
      skipBlanks();
    }
    if (peek() != ')') return setError(i_, "a ) is expected");
    ++i_;
    return true;
  }

  // An operand; `width` is 8 for a byte (8-bit register, memory), 16 for a register pair or a
  // name, 0 for a number.
  bool operand(StopCondition::Operand& o, int& width, std::size_t& at) {
    skipBlanks();
    // Handed back so that term can report a width error at this operand after both have been read.
    at = i_;
    if (atEnd()) return setError(i_, "a register, number, name or (address) is expected");
    if (peek() == '(') {
      width = 8;
      return memoryOperand(o);
    }
    if (std::isdigit(static_cast<unsigned char>(peek()))) {
      width = 0;
      return numberOperand(o);
    }
    const std::string_view w = wordAhead();
    if (w.empty()) return setError(i_, "a register, number, name or (address) is expected");
    i_ += w.size();
    if (const int r = registerIndex(w); r >= 0) {
      o.kind = StopCondition::Operand::Kind::kRegister;
      o.reg = r;
      o.wide = kRegisters[static_cast<std::size_t>(r)].wide;
      width = o.wide ? 16 : 8;
      return true;
    }
    const std::string u = upperText(w);
    // Without this test, "A= AND Z" would take AND for a symbol name.
    if (u == "AND" || u == "OR")
      return setError(at, "a register, number, name or (address) is expected");
    o.kind = StopCondition::Operand::Kind::kName;
    o.name = std::string(w);
    // A name's value is unknown until evaluate, so it is not held to the byte limit even opposite
    // a byte.
    width = 16;
    return true;
  }

  // Two-character operators are tried first; otherwise "<=" would be read as "<" and the "=" left
  // for the operand. i_ moves past the operator, or only past blanks when there is none.
  std::optional<StopCondition::Op> op() {
    skipBlanks();
    const char a = peek(), b = peek(1);
    using Op = StopCondition::Op;
    if (a == '=') return i_ += 1, Op::kEq;
    if (a == '<' && b == '>') return i_ += 2, Op::kNe;
    if (a == '<' && b == '=') return i_ += 2, Op::kLe;
    if (a == '>' && b == '=') return i_ += 2, Op::kGe;
    if (a == '<') return i_ += 1, Op::kLt;
    if (a == '>') return i_ += 1, Op::kGt;
    return std::nullopt;
  }

  bool opAhead() {
    const std::size_t save = i_;
    const bool is = op().has_value();
    i_ = save;
    return is;
  }

  bool term(StopCondition::Term& t) {
    skipBlanks();
    // A flag stands alone; C with an operator after it is the register.
    if (const std::string_view w = wordAhead(); !w.empty()) {
      if (const int f = flagIndex(w); f >= 0) {
        const std::size_t save = i_;
        i_ += w.size();
        // "C AND Z" has no operator after C, so C is the carry flag; in "C=5" the position goes
        // back and C is read again as a register.
        if (!opAhead()) {
          t.flag = f;
          return true;
        }
        i_ = save;
      }
    }
    int lw = 0, rw = 0;
    std::size_t la = 0, ra = 0;
    if (!operand(t.left, lw, la)) return false;
    const std::optional<StopCondition::Op> o = op();
    if (!o) return setError(i_, "a comparison (= <> < <= > >=) or a flag is expected");
    t.op = *o;
    if (!operand(t.right, rw, ra)) return false;
    // A byte never exceeds 255, so "A=300" is refused while parsing instead of never holding. A
    // number has width 0, and the check is made for either side.
    if (lw == 8 && rw == 0 && t.right.number > 0xFF)
      return setError(ra, "a byte is compared with a number above 255 (0FFH)");
    if (rw == 8 && lw == 0 && t.left.number > 0xFF)
      return setError(la, "a byte is compared with a number above 255 (0FFH)");
    return true;
  }

  std::string_view text_;
  std::size_t i_ = 0;
  std::optional<StopCondition::Error> error_;
};

StopCondition::Parsed StopCondition::parse(std::string_view text) {
  return ConditionParser(text).run();
}

// Collects the names from both sides of each term, including those inside parentheses, in text
// order; a name used twice is listed twice.
std::vector<std::string> StopCondition::names() const {
  std::vector<std::string> out;
  for (const auto& group : anyOf_)
    for (const Term& t : group)
      for (const Operand* o : {&t.left, &t.right})
        if (!o->name.empty()) out.push_back(o->name);
  return out;
}

// Terms are tested from left to right and only as far as needed: in "A=1 AND (HL)=0" memory is not
// read unless A is 1. A value that cannot be had ends the test with a reason and no answer, even
// if a later OR group would hold. The count after # plays no part here.
StopCondition::Value StopCondition::evaluate(const RegisterBlock& regs, const Resolver& resolve,
                                             const MemoryReader& memory) const {
  std::string reason;
  const auto value = [&](const Operand& o) -> std::optional<std::uint32_t> {
    std::uint32_t base = 0;
    if (!o.name.empty()) {
      // An empty resolver counts as one that knows no names; an empty memory reader is treated
      // likewise below.
      const std::optional<std::uint16_t> a = resolve ? resolve(o.name) : std::nullopt;
      if (!a) {
        reason = "the name " + o.name + " is not known";
        return std::nullopt;
      }
      base = *a;
    }
    switch (o.kind) {
      case Operand::Kind::kRegister:
        return registerValue(regs, o.reg);
      case Operand::Kind::kNumber:
        return o.number;
      case Operand::Kind::kName:
        return base;
      case Operand::Kind::kMemory: {
        if (o.reg >= 0) base = registerValue(regs, o.reg);
        // For a plain number base is still 0 and o.number is the whole address. The cast wraps the
        // sum to 16 bits, which makes negative offsets work.
        const auto address = static_cast<std::uint16_t>(base + o.number);
        const std::optional<std::uint8_t> b = memory ? memory(address) : std::nullopt;
        if (!b) {
          reason = "the byte at " + hexText(address, 4) + " could not be read";
          return std::nullopt;
        }
        return *b;
      }
    }
    return std::nullopt;
  };
  for (const auto& group : anyOf_) {
    bool all = true;
    for (const Term& t : group) {
      bool holds = false;
      if (t.flag >= 0) {
        const Flag& f = kFlags[static_cast<std::size_t>(t.flag)];
        holds = ((regs.f() & f.mask) != 0) == f.set;
      } else {
        const std::optional<std::uint32_t> l = value(t.left);
        if (!l) return {std::nullopt, reason};
        const std::optional<std::uint32_t> r = value(t.right);
        if (!r) return {std::nullopt, reason};
        // Both sides are unsigned, so 8000h is greater than 7FFFh and FFh is 255, not -1.
        switch (t.op) {
          case Op::kEq:
            holds = *l == *r;
            break;
          case Op::kNe:
            holds = *l != *r;
            break;
          case Op::kLt:
            holds = *l < *r;
            break;
          case Op::kLe:
            holds = *l <= *r;
            break;
          case Op::kGt:
            holds = *l > *r;
            break;
          case Op::kGe:
            holds = *l >= *r;
            break;
        }
      }
      if (!holds) {
        all = false;
        break;
      }
    }
    if (all) return {true, {}};
  }
  // Reached when no group held. With no groups at all the answer is true, so a blank condition or
  // a bare count holds at every test.
  return {anyOf_.empty(), {}};
}

// For "A=300" the text ends in "at column 3", where the number starts.
std::string conditionErrorText(const StopCondition::Error& e) {
  return "Condition: " + e.reason + " at column " + std::to_string(e.column);
}

}  // namespace kavri
