#include "asm/assembler.h"

#include <array>
#include <string>

#include "base/numfmt.h"

namespace kavri {

namespace {

constexpr AsmWindow kCompileWindow{AsmWindowKind::compiling, 30, 10, 50, 15, "Compiling"};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::optional<std::uint16_t> number(std::string_view t) {
  char last = t.back();
  unsigned v = 0;
  if (last == 'H' || last == 'h') {
    for (char c : t.substr(0, t.size() - 1)) {
      int d = hexDigit(c);
      if (d < 0) return std::nullopt;
      v = ((v << 4) | static_cast<unsigned>(d)) & 0xFFFF;
    }
  } else if (last == 'B' || last == 'b') {
    for (char c : t.substr(0, t.size() - 1)) {
      if (c != '0' && c != '1') return std::nullopt;
      v = ((v << 1) | static_cast<unsigned>(c - '0')) & 0xFFFF;
    }
  } else {
    for (char c : t) {
      if (!isDigit(c)) return std::nullopt;
      v = (v * 10 + static_cast<unsigned>(c - '0')) & 0xFFFF;
    }
  }
  return static_cast<std::uint16_t>(v);
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Two upper-case hex digits of the byte at `at`.
void putHex2(char* at, unsigned byte) {
  at[0] = kHexDigits[(byte >> 4) & 0xF];
  at[1] = kHexDigits[byte & 0xF];
}

// A short text built in place: the texts the passes write on every line without a heap string.
struct ShortText {
  std::array<char, 12> text{};
  std::size_t size = 0;
  std::string_view view() const { return {text.data(), size}; }
};

// Four hex digits, as hexText(value, 4).
ShortText hex4(std::uint16_t value) {
  ShortText t;
  putHex2(t.text.data(), value >> 8);
  putHex2(t.text.data() + 2, value & 0xFF);
  t.size = 4;
  return t;
}

// A line number (0 or more) right-aligned in four columns, as decText(n, 4).
ShortText lineNumberText(int n) {
  std::array<char, 10> digits{};
  std::size_t count = 0;
  auto u = static_cast<unsigned>(n);
  do {
    digits[count++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  ShortText t;
  for (std::size_t i = count; i < 4; ++i) t.text[t.size++] = ' ';
  while (count > 0) t.text[t.size++] = digits[--count];
  return t;
}

// The bytes a line takes: a message's characters, else its code's byte pairs.
std::size_t lineSize(const SourceLine& l) {
  return hasMnemonic(l.instruction(), "DEFM") ? l.extension().size() : l.code().size() / 2;
}

}  // namespace

std::string_view asmErrorMessage(int code) {
  switch (code) {
    case kIstCode:
      return "Ist. code";
    case kFirstOperand:
      return "1st operand";
    case kSecondOperand:
      return "2nd operand";
    case kBothOperands:
      return "1st and 2nd operand";
    case kNumRange:
      return "Num. range";
    case kDuplicateLabel:
      return "Duplicate Label";
    default:
      return "";
  }
}

std::string_view lineWarning(const SourceLine& line) {
  if (!line.label().empty() && line.label().back() == ':') return kLabelColonWarning;
  if (hasMnemonic(line.instruction(), "DEFM") &&
      line.extension().find("''") != std::string_view::npos)
    return kDoubledApostropheWarning;
  return {};
}

std::string compileErrorCause(CompileResult::Cause cause) {
  switch (cause) {
    case CompileResult::Cause::cut:
      return "(the label or instruction is longer than its field and was cut)";
    case CompileResult::Cause::unsettled:
      return "(the value does not settle from one pass to the next)";
    case CompileResult::Cause::labelTableFull:
      return "(the label table holds " + std::to_string(LabelTable::kCapacity) + " labels)";
    case CompileResult::Cause::code:
      break;
  }
  return {};
}

namespace {

// The first blank of a short text, npos when none (a plain loop: no library search per line).
std::size_t firstBlank(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == ' ') return i;
  return std::string_view::npos;
}

}  // namespace

std::string_view mnemonicOf(std::string_view instruction) {
  return instruction.substr(0, firstBlank(instruction));
}

std::string_view operandOf(std::string_view instruction) {
  std::size_t blank = firstBlank(instruction);
  return blank == std::string_view::npos ? std::string_view() : instruction.substr(blank + 1);
}

std::optional<std::uint16_t> Assembler::evaluate(std::string_view text) const {
  // A sum splits at its first "+"; a chain of differences splits at its last "-", so that
  // 10-2-3 is (10-2)-3.
  // One scan finds both (the texts are short: no library search).
  std::size_t split = std::string_view::npos;
  std::size_t minus = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      split = i;
      break;
    }
    if (text[i] == '-') minus = i;
  }
  const bool plus = split != std::string_view::npos;
  if (!plus) split = minus;  // the scan went to the end: the last "-"
  if (split != std::string_view::npos) {
    auto right = evaluate(text.substr(split + 1));
    if (!right) return std::nullopt;
    auto left = evaluate(text.substr(0, split));
    if (!left) return std::nullopt;
    return static_cast<std::uint16_t>(plus ? *left + *right : *left - *right);
  }
  if (!text.empty() && isDigit(text[0])) return number(text);
  ++labelReads_;
  const int slot = labels_.slotOf(text);
  if (slot == 0) return std::nullopt;
  if (static_cast<std::size_t>(slot) < readInPass_.size())
    readInPass_[static_cast<std::size_t>(slot)] = pass_;
  return labels_.number(slot);
}

void Assembler::setLabelValue(std::string_view name, std::string_view valueText) {
  const int slot = labels_.setValue(name, valueText);
  if (slot == 0) return;
  labelChanged_ = true;
  if (static_cast<std::size_t>(slot) < readInPass_.size() &&
      readInPass_[static_cast<std::size_t>(slot)] == pass_)
    readThenChanged_ = true;
}

void Assembler::addressFromPrevious(int line) {
  followPrevious(line);
}

std::uint16_t Assembler::followPrevious(int line) {
  if (afterLine_ != 0 && afterLine_ == line - 1) return setLineAddress(line, after_);
  const SourceLine& prev = lines_.line(line - 1);
  return setLineAddress(line,
                        static_cast<std::uint16_t>(parseHex(prev.address()) + lineSize(prev)));
}

void Assembler::setLineCode(SourceLine& l, std::string_view code) {
  const std::string_view kept = code.substr(0, SourceLine::kCodeMax);
  if (l.code() == kept) return;
  l.setCode(kept);
  textChanged_ = true;
}

std::uint16_t Assembler::setLineAddress(int line, std::uint16_t address) {
  // Most passes give a line the address it has: the text is then left as it is. Within compile
  // the address last written says so without reading the text.
  const bool tracked = line >= 0 && static_cast<std::size_t>(line) < written_.size();
  if (!tracked || written_[static_cast<std::size_t>(line)] != address) {
    SourceLine& l = lines_.line(line);
    if (const ShortText text = hex4(address); l.address() != text.view()) {
      l.setAddress(text.view());
      textChanged_ = true;
    }
    if (tracked) written_[static_cast<std::size_t>(line)] = address;
  }
  addressedLine_ = line;
  addressed_ = address;
  return address;
}

namespace {

// fits' refusals that the texts alone tell, without a value: asked again before fits where a
// search tries template after template, so that most tries cost no call.
inline bool refusedAtOnce(std::string_view operand, std::string_view templ, std::size_t blank) {
  // A number the database spells one way (RST 08H, IM 0, bit numbers) fits in any notation of
  // its value (RST 8, RST 56, RST 38H): only a template that is no number refuses at once.
  if (blank == std::string_view::npos)
    return operand != templ && (templ.empty() || !isDigit(templ[0]) || operand.empty());
  // Text before the value must be the template's own, so its first character decides at once
  // (an indexed template's base included: "(IX+ )" wants "(IX").
  return blank > 0 && !(blank == 1 && templ[0] == '+') &&
         (operand.empty() || operand[0] != templ[0]);
}

}  // namespace

bool Assembler::fits(std::string_view operand, int templateNumber, std::uint16_t& value) const {
  std::string_view templ = db_.operandTemplate(templateNumber);
  std::size_t blank = db_.templateBlank(templateNumber);
  if (refusedAtOnce(operand, templ, blank)) return false;
  if (blank == std::string_view::npos) {
    if (operand == templ) return true;
    auto wanted = number(templ);
    const unsigned reads = labelReads_;
    auto given = evaluate(operand);
    // A number of its own chooses the same form in every pass; a label's value may not.
    if (labelReads_ != reads) valueCompared_ = true;
    return wanted && given && *wanted == *given;
  }
  return fitsValue(operand, templ, blank, value);
}

bool Assembler::fitsValue(std::string_view operand, std::string_view templ, std::size_t blank,
                          std::uint16_t& value) const {
  // The operand's text from `at` without its first ")"; `kept` holds it when the ")" is not last.
  std::string kept;
  auto valueAfter = [&](std::size_t at) {
    std::string_view rest = operand.substr(at);
    const std::size_t close = rest.find(')');
    if (close == std::string_view::npos) return rest;
    if (close + 1 == rest.size()) return rest.substr(0, close);
    kept.assign(rest.substr(0, close));
    kept += rest.substr(close + 1);
    return std::string_view(kept);
  };
  if (blank > 0 && templ[blank - 1] == '+') {
    // An indexed operand: (IX) is (IX+0), (IX-d) a negative displacement.
    const std::string_view base = templ.substr(0, blank - 1);
    const std::string_view tail = templ.substr(blank + 1);
    if (operand.size() == base.size() + tail.size() && operand.starts_with(base) &&
        operand.ends_with(tail)) {
      value = 0;
      return true;
    }
    if (operand.size() > blank && operand.substr(0, base.size()) == base &&
        operand[base.size()] == '-') {
      // 0-d keeps the text's own order of sums and differences: (IX-5+3) is (IX-2).
      auto v = evaluate("0-" + std::string(valueAfter(blank)));
      if (!v) return false;
      const auto d = static_cast<std::int16_t>(*v);
      // The byte of the displacement; anything below -128 is out of the placeholder's range.
      value = d >= 0 ? *v : d >= -128 ? static_cast<std::uint16_t>(256 + d) : std::uint16_t{0xFFFF};
      return true;
    }
  }
  if (operand.substr(0, blank) != templ.substr(0, blank)) return false;
  if (operand.size() < blank) return false;
  auto v = evaluate(valueAfter(blank));
  if (!v) return false;
  value = *v;
  return true;
}

AsmResult Assembler::assembleInstruction(int line, std::string_view mnemonic,
                                         std::string_view operands) {
  int m = db_.findMnemonic(mnemonic);
  if (m == 0 || db_.runStart(m) == 0) return {true, kIstCode};
  const int count = db_.entryCount();
  const int start = db_.runStart(m);
  const int runEnd = db_.runEnd(m);  // the entry after the run

  std::string_view first = operands;
  std::string_view second;
  bool hasSecond = false;
  if (std::size_t comma = operands.find(','); comma != std::string_view::npos) {
    first = operands.substr(0, comma);
    second = operands.substr(comma + 1);
    hasSecond = true;
  }

  std::array<std::uint16_t, 2> values{0, 0};
  std::size_t counter = 0;
  bool firstMismatch = false;
  bool secondMismatch = false;
  int current = start;

  // A later pass of compile takes the form an earlier one chose and only reads the values again.
  Choice* choice = line >= 0 && static_cast<std::size_t>(line) < choices_.size()
                       ? &choices_[static_cast<std::size_t>(line)]
                       : nullptr;
  if (choice && choice->known) {
    current = choice->entry;
    firstMismatch = choice->firstMismatch;
    secondMismatch = choice->secondMismatch;
    if (!firstMismatch && !secondMismatch && choice->constant) {
      values = choice->values;
    } else if (!firstMismatch && !secondMismatch) {
      std::uint16_t v = 0;
      if (choice->firstValue &&
          fits(operands.empty() ? operands : first, db_.entry(current).first, v))
        values[counter++] = v;
      v = 0;
      if (choice->secondValue && fits(second, db_.entry(current).second, v))
        values[counter < values.size() ? counter : values.size() - 1] = v;
    }
    return finishInstruction(line, current, firstMismatch, secondMismatch, values);
  }
  bool firstValue = false;
  bool secondValue = false;
  valueCompared_ = false;
  const unsigned reads = labelReads_;

  auto firstSearch = [&](std::string_view op) {
    // The entries of a group share their first template: one try answers for all.
    for (int k = start; k < runEnd; k = db_.groupEnd(k)) {
      const int t = db_.entry(k).first;
      if (refusedAtOnce(op, db_.operandTemplate(t), db_.templateBlank(t))) continue;
      std::uint16_t v = 0;
      if (fits(op, t, v)) {
        current = k;
        if (db_.templateBlank(t) != std::string_view::npos && counter < values.size()) {
          values[counter++] = v;
          firstValue = true;
        }
        return;
      }
    }
    firstMismatch = true;
    current = runEnd;
  };

  if (operands.empty()) {
    if (runEnd - start == 1) {
      // A lone form is taken as it is; one that needs a value has none here.
      const auto& e = db_.entry(start);
      bool needsValue = db_.templateBlank(e.first) != std::string_view::npos ||
                        db_.templateBlank(e.second) != std::string_view::npos;
      if (needsValue) firstMismatch = true;
    } else {
      firstSearch(operands);
    }
  } else {
    firstSearch(first);
    if (hasSecond) {
      secondMismatch = true;
      // An empty text after the comma is no operand.
      if (current <= count && !second.empty()) {
        const std::uint8_t group = db_.entry(current).first;
        for (int k = current; k <= count && db_.entry(k).first == group; ++k) {
          const int t = db_.entry(k).second;
          if (refusedAtOnce(second, db_.operandTemplate(t), db_.templateBlank(t))) continue;
          std::uint16_t v = 0;
          if (fits(second, t, v)) {
            current = k;
            values[counter < values.size() ? counter : values.size() - 1] = v;
            secondMismatch = false;
            secondValue = true;
            break;
          }
        }
      }
    }
  }

  if (!firstMismatch && !hasSecond && current <= count) {
    // Without a second operand only a form without one fits: LD A is not LD A,B.
    const std::uint8_t group = db_.entry(current).first;
    int k = current;
    while (k <= count && db_.entry(k).first == group && db_.entry(k).second != 0) ++k;
    if (k <= count && db_.entry(k).first == group)
      current = k;
    else
      secondMismatch = true;
  }

  // The choice holds while the labels stay (compile adds none in its passes), unless a template
  // compared a value: a number template (RST 8) chooses by the value itself.
  // Values read from numbers alone are the same in every pass too.
  if (choice && !valueCompared_)
    *choice = Choice{true,
                     static_cast<std::int16_t>(current),
                     firstMismatch,
                     secondMismatch,
                     firstValue,
                     secondValue,
                     labelReads_ == reads,
                     values};
  return finishInstruction(line, current, firstMismatch, secondMismatch, values);
}

AsmResult Assembler::finishInstruction(int line, int current, bool firstMismatch,
                                       bool secondMismatch,
                                       const std::array<std::uint16_t, 2>& values) {
  int code = 0;
  if (firstMismatch || secondMismatch) {
    // No form fits: the line takes no space and keeps no code.
    if (line > 1) {
      setLineCode(lines_.line(line), "");
      addressFromPrevious(line);
      if (!lines_.line(line).label().empty())
        setLabelValue(lines_.line(line).label(), lines_.line(line).address());
    }
    code = firstMismatch && secondMismatch ? kBothOperands
           : firstMismatch                 ? kFirstOperand
                                           : kSecondOperand;
  } else {
    code = encode(line, current, values.data());
  }
  return {code != 0, code};
}

int Assembler::encode(int line, int entry, const std::uint16_t* values) {
  if (line == 1) return kNumRange;
  SourceLine& l = lines_.line(line);
  // The code is built in place: each placeholder gives way to as many hex digits.
  const std::string_view opcode =
      std::string_view(db_.entry(entry).opcode).substr(0, SourceLine::kCodeMax);
  std::array<char, SourceLine::kCodeMax> text{};
  std::copy(opcode.begin(), opcode.end(), text.begin());
  const std::string_view code(text.data(), opcode.size());
  const std::uint16_t address = followPrevious(line);
  int error = 0;
  std::size_t counter = 0;
  auto next = [&] { return counter < 2 ? values[counter++] : std::uint16_t{0}; };

  // The first of each placeholder among the byte pairs, found in one scan (the digits that
  // replace one never make another).
  constexpr std::size_t none = std::string_view::npos;
  std::size_t dd = none, wide = none, nn = none, dj = none;
  for (std::size_t i = 0; i + 2 <= code.size(); i += 2) {
    const char a = code[i];
    const char b = code[i + 1];
    if (a == 'd' && b == 'd' && dd == none) dd = i;
    if (a == 'd' && b == 'j' && dj == none) dj = i;
    if (a == 'N' && b == 'N') {
      if (nn == none) nn = i;
      if (wide == none && i + 4 <= code.size() && code[i + 2] == 'N' && code[i + 3] == 'N')
        wide = i;
    }
  }
  if (std::size_t at = dd; at != none) {
    std::uint16_t v = next();
    if (v > 255) error = kNumRange;
    putHex2(text.data() + at, v & 0xFF);
  }
  if (wide != none) {
    // Low byte first.
    const std::uint16_t v = next();
    putHex2(text.data() + wide, v & 0xFF);
    putHex2(text.data() + wide + 2, v >> 8);
  } else if (std::size_t at = nn; at != none) {
    std::uint16_t v = next();
    if (v > 255) error = kNumRange;
    putHex2(text.data() + at, v & 0xFF);
  }
  if (std::size_t at = dj; at != none) {
    std::uint16_t v = next();
    auto after = static_cast<std::uint16_t>(address + code.size() / 2);
    auto displacement = static_cast<std::int16_t>(static_cast<std::uint16_t>(v - after));
    if (displacement < -128 || displacement > 127) error = kNumRange;
    putHex2(text.data() + at, static_cast<std::uint16_t>(displacement) & 0xFF);
  }
  setLineCode(l, code);
  if (!l.label().empty()) setLabelValue(l.label(), l.address());
  return error;
}

AsmResult Assembler::assembleLine(int line) {
  SourceLine& l = lines_.line(line);
  // Nothing here changes the instruction text: the views stay valid.
  const std::string& instruction = l.instruction();
  const std::size_t blank = firstBlank(instruction);
  const std::string_view mnemonic = std::string_view(instruction).substr(0, blank);
  const std::string_view operand = blank == std::string_view::npos
                                       ? std::string_view()
                                       : std::string_view(instruction).substr(blank + 1);
  int code = 0;

  // Lines without a previous line start at 0000.
  auto follow = [&] {
    if (line == 1)
      setLineAddress(line, 0);
    else
      followPrevious(line);
  };

  if (l.cut()) {
    // The stored text is not what was written (LD HL,TABLE+100H kept as LD HL,TABLE+100):
    // the line takes no space and never assembles.
    code = kNumRange;
    setLineCode(l, "");
    follow();
  } else if (mnemonic == "END") {
    // END X does not end the passes; its line still stands where the code goes on.
    setLineCode(l, "");
    follow();
  } else if (mnemonic == "ORG") {
    auto v = evaluate(operand);
    if (!v) code = kNumRange;
    setLineAddress(line, v.value_or(0));
    setLineCode(l, "");
  } else if (mnemonic == "DEFM") {
    // The message is the extension (in apostrophes); an operand here would be left out.
    if (!operand.empty()) code = kFirstOperand;
    follow();
    setLineCode(l, "");
  } else if (mnemonic == "DEFB") {
    auto v = evaluate(operand);
    if (!v) code = kNumRange;
    std::array<char, 2> byte{};
    putHex2(byte.data(), v.value_or(0) & 0xFF);
    setLineCode(l, std::string_view(byte.data(), 2));
    follow();
  } else if (mnemonic == "DEFW") {
    auto v = evaluate(operand);
    if (!v) code = kNumRange;
    // Low byte first.
    std::array<char, 4> word{};
    putHex2(word.data(), v.value_or(0) & 0xFF);
    putHex2(word.data() + 2, v.value_or(0) >> 8);
    setLineCode(l, std::string_view(word.data(), 4));
    follow();
  } else if (mnemonic.empty() || mnemonic == "EXTOGG") {
    follow();
    setLineCode(l, "");
  } else if (mnemonic == "=") {
    auto v = evaluate(operand);
    if (!v) code = kNumRange;
    if (!l.label().empty()) setLabelValue(l.label(), hex4(v.value_or(0)).view());
    follow();
    setLineCode(l, "");
    return {code != 0, code};
  } else {
    return assembleInstruction(line, mnemonic, operand);
  }
  if (!l.label().empty()) setLabelValue(l.label(), l.address());
  return {code != 0, code};
}

CompileResult Assembler::compile(CompileUi& ui, const CompileHooks& hooks, ErrorReport report) {
  const bool every = report == ErrorReport::every;
  // The address after a line is known only within a pass: other callers read it from the text.
  struct ForgetAfter {
    int& line;
    std::vector<Choice>& choices;
    std::vector<std::int32_t>& written;
    std::vector<int>& reads;
    ~ForgetAfter() {
      line = 0;
      choices.clear();
      written.clear();
      reads.clear();
    }
  } forgetAfter{afterLine_, choices_, written_, readInPass_};
  addressedLine_ = 0;
  const bool shows = ui.showsText();
  std::vector<LineError> errors;
  ui.clearKey();
  if (lines_.lineCount() <= 1) return {};
  bool keyed = false;
  // Once a key has stopped the label pass, no other key is read: the keys typed after it wait
  // for whoever reads next.
  bool labelPassKeyed = false;
  auto goOn = [&](int i) {
    return i <= lines_.lineCount() && lines_.line(i).instruction() != "END" &&
           !(keyed = keyed || (!labelPassKeyed && ui.pollKey()));
  };

  ui.openWindow(kCompileWindow);
  ui.clearWindow();
  ui.writeAt(1, 2, "Making Buf Lab");
  ui.writeAt(1, 3, "Line:");
  // A line cut when it was stored shows as an error whatever it holds.
  for (int i = 1; i <= lines_.lineCount(); ++i) lines_.line(i).setErrorMark(lines_.line(i).cut());
  labels_.clear();

  // The lines that assemble but likely say something else than was meant.
  int warningLine = 0, warnings = 0;
  for (int i = 1; i <= lines_.lineCount() && lines_.line(i).instruction() != "END"; ++i) {
    if (lineWarning(lines_.line(i)).empty()) continue;
    if (warnings++ == 0) warningLine = i;
  }

  // Reports the first of the errors collected, or the one given when none were. The box names
  // the cause where the message alone would mislead (a full table is reported as a duplicate
  // label); its help page is the message's.
  auto fail = [&](int line, int code, CompileResult::Cause cause) {
    if (every) {
      if (errors.empty()) errors.push_back({line, code, cause});
      line = errors.front().line;
      code = errors.front().code;
      cause = errors.front().cause;
    }
    const std::string message(asmErrorMessage(code));
    ui.errorBox(cause == CompileResult::Cause::labelTableFull
                    ? message + " " + compileErrorCause(cause)
                    : message,
                message);
    ui.closeWindow();
    lines_.setCurrentLine(line);
    lines_.setNeedsCompile(true);
    CompileResult r{CompileResult::Outcome::error, line, code, cause, std::move(errors)};
    r.warningLine = warningLine;
    r.warnings = warnings;
    return r;
  };

  bool duplicates = false;
  for (int i = 1; goOn(i); ++i) {
    if (shows) ui.writeAt(6, 3, lineNumberText(i).view());
    // Before its label is added, so that a cut label does not read as a duplicate.
    if (lines_.line(i).cut()) {
      if (!every) return fail(i, kNumRange, CompileResult::Cause::cut);
      errors.push_back({i, kNumRange, CompileResult::Cause::cut});
      continue;
    }
    const std::string& label = lines_.line(i).label();
    if (!label.empty() && !labels_.add(label)) {
      const bool full = !labels_.value(label) && labels_.count() >= LabelTable::kCapacity;
      const auto cause = full ? CompileResult::Cause::labelTableFull : CompileResult::Cause::code;
      if (!every) return fail(i, kDuplicateLabel, cause);
      errors.push_back({i, kDuplicateLabel, cause});
      duplicates = true;
    }
  }
  if (duplicates) return fail(0, 0, CompileResult::Cause::code);
  errors.clear();

  ui.clearWindow();
  ui.writeAt(1, 2, "Step:");
  // The labels are all known now: the form a line's operands choose holds for every pass.
  choices_.assign(static_cast<std::size_t>(lines_.lineCount()) + 1, Choice{});
  written_.assign(static_cast<std::size_t>(lines_.lineCount()) + 1, -1);
  readInPass_.assign(static_cast<std::size_t>(labels_.count()) + 1, 0);
  ui.writeAt(1, 3, "Line:");
  // A key that ended the label pass still leaves the first assembly pass to run.
  labelPassKeyed = keyed;
  keyed = false;
  // Passes repeat until one changes no address, code or label value: a forward reference
  // behind an ORG or an equate may need more than two. A chain of labels settles one label per
  // pass at least, so the label count plus two passes settle every program that can settle.
  const int passLimit = labels_.count() + 2;
  for (int pass = 1;; ++pass) {
    lines_.setNeedsCompile(false);
    errors.clear();
    ui.writeAt(6, 2, lineNumberText(pass).view());
    // The address after the previous line is known from its assembly in this pass.
    afterLine_ = 0;
    int errorLine = 0;
    int errorCode = 0;
    int changedLine = 0;   // the first line whose address or code changed
    int changedLabel = 0;  // the first line whose label changed its value
    pass_ = pass;
    readThenChanged_ = false;
    for (int k = 1; goOn(k); ++k) {
      if (shows) ui.writeAt(6, 3, lineNumberText(k).view());
      const SourceLine& l = lines_.line(k);
      addressedLine_ = 0;
      // Every write of an address, a code text or a label's value goes through setLineAddress,
      // setLineCode or setLabelValue, which say whether it changed.
      textChanged_ = false;
      labelChanged_ = false;
      AsmResult r = assembleLine(k);
      if (addressedLine_ == k) {
        afterLine_ = k;
        after_ = static_cast<std::uint16_t>(addressed_ + lineSize(l));
      } else {
        afterLine_ = 0;
      }
      if (changedLine == 0 && textChanged_) changedLine = k;
      if (changedLabel == 0 && labelChanged_) changedLabel = k;
      if (r.error) {
        lines_.setNeedsCompile(true);
        if (errorLine == 0) {
          errorLine = k;
          errorCode = r.code;
        }
        if (every)
          errors.push_back(
              {k, r.code, l.cut() ? CompileResult::Cause::cut : CompileResult::Cause::code});
      }
    }
    if (keyed || labelPassKeyed) break;
    // Pass 1 starts from whatever the lines held before; only a later pass can settle.
    // A line's outcome follows from the texts and the label values it reads. When no label
    // changed after this pass read it, the next pass reads the same values and gives the same
    // texts, values and errors: it would settle, so it need not run. Passes 1 and 2 always run.
    const bool settled = pass > 1 && ((changedLine == 0 && changedLabel == 0) ||
                                      (!readThenChanged_ && pass < passLimit));
    if (settled) {
      if (errorLine != 0) return fail(errorLine, errorCode, CompileResult::Cause::code);
      break;
    }
    if (pass >= passLimit) {
      // The other errors of a pass whose values still move may be the move's own doing.
      errors.clear();
      return fail(changedLabel != 0 ? changedLabel : changedLine, kNumRange,
                  CompileResult::Cause::unsettled);
    }
  }

  CompileResult result;
  result.warningLine = warningLine;
  result.warnings = warnings;
  result.outcome = CompileResult::Outcome::ok;
  if (keyed || labelPassKeyed) {
    lines_.setNeedsCompile(true);
    result.outcome = CompileResult::Outcome::interrupted;
  }
  ui.closeWindow();
  // After the window has gone: the clean-up may say what it removed.
  if (result.outcome == CompileResult::Outcome::ok && hooks.pruneBreakpoints)
    hooks.pruneBreakpoints();
  if (result.outcome == CompileResult::Outcome::ok && result.warningLine != 0) {
    // Shown where Compile shows its errors; the current line stays, as a run starts there.
    const std::string_view warning = lineWarning(lines_.line(result.warningLine));
    ui.errorBox(std::string(warning) + " (line " + std::to_string(result.warningLine) + ")",
                warning);
  }
  if (hooks.setObjectTransfer) hooks.setObjectTransfer();
  return result;
}

}  // namespace kavri
