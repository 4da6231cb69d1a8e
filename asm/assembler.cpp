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
  if (mnemonicOf(line.instruction()) == "DEFM" &&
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

std::string_view mnemonicOf(std::string_view instruction) {
  return instruction.substr(0, instruction.find(' '));
}

std::string_view operandOf(std::string_view instruction) {
  std::size_t blank = instruction.find(' ');
  return blank == std::string_view::npos ? std::string_view() : instruction.substr(blank + 1);
}

std::optional<std::uint16_t> Assembler::evaluate(std::string_view text) const {
  // A sum splits at its first "+"; a chain of differences splits at its last "-", so that
  // 10-2-3 is (10-2)-3.
  std::size_t split = text.find('+');
  bool plus = split != std::string_view::npos;
  if (!plus) split = text.rfind('-');
  if (split != std::string_view::npos) {
    auto right = evaluate(text.substr(split + 1));
    if (!right) return std::nullopt;
    auto left = evaluate(text.substr(0, split));
    if (!left) return std::nullopt;
    return static_cast<std::uint16_t>(plus ? *left + *right : *left - *right);
  }
  if (!text.empty() && isDigit(text[0])) return number(text);
  return labels_.value(text);
}

void Assembler::addressFromPrevious(int line) {
  const SourceLine& prev = lines_.line(line - 1);
  std::size_t size =
      mnemonicOf(prev.instruction()) == "DEFM" ? prev.extension().size() : prev.code().size() / 2;
  auto address = static_cast<std::uint16_t>(parseHex(prev.address()) + size);
  lines_.line(line).setAddress(hexText(address, 4));
}

bool Assembler::fits(std::string_view operand, int templateNumber, std::uint16_t& value) const {
  std::string_view templ = db_.operandTemplate(templateNumber);
  std::size_t blank = db_.templateBlank(templateNumber);
  if (blank == std::string_view::npos) {
    if (operand == templ) return true;
    // A number the database spells one way (RST 08H, IM 0, bit numbers) fits in any notation
    // of its value: RST 8, RST 56, RST 38H.
    if (templ.empty() || !isDigit(templ[0]) || operand.empty()) return false;
    auto wanted = number(templ);
    auto given = evaluate(operand);
    return wanted && given && *wanted == *given;
  }
  auto valueAfter = [&](std::size_t at) {
    std::string rest(operand.substr(at));
    std::size_t close = rest.find(')');
    if (close != std::string::npos) rest.erase(close, 1);
    return rest;
  };
  if (blank > 0 && templ[blank - 1] == '+') {
    // An indexed operand: (IX) is (IX+0), (IX-d) a negative displacement.
    const std::string_view base = templ.substr(0, blank - 1);
    if (operand == std::string(base) + std::string(templ.substr(blank + 1))) {
      value = 0;
      return true;
    }
    if (operand.size() > blank && operand.substr(0, base.size()) == base &&
        operand[base.size()] == '-') {
      // 0-d keeps the text's own order of sums and differences: (IX-5+3) is (IX-2).
      auto v = evaluate("0-" + valueAfter(blank));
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
  int runEnd = start;  // the entry after the run
  while (runEnd <= count && db_.entry(runEnd).mnemonic == m) ++runEnd;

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

  auto firstSearch = [&](std::string_view op) {
    int tried = -1;
    for (int k = start; k < runEnd; ++k) {
      // The entries of a group share their first template: one try answers for all.
      const int t = db_.entry(k).first;
      if (t == tried) continue;
      tried = t;
      std::uint16_t v = 0;
      if (fits(op, t, v)) {
        current = k;
        if (db_.templateBlank(t) != std::string_view::npos && counter < values.size())
          values[counter++] = v;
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
          std::uint16_t v = 0;
          if (fits(second, db_.entry(k).second, v)) {
            current = k;
            values[counter < values.size() ? counter : values.size() - 1] = v;
            secondMismatch = false;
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

  int code = 0;
  if (firstMismatch || secondMismatch) {
    // No form fits: the line takes no space and keeps no code.
    if (line > 1) {
      lines_.line(line).setCode("");
      addressFromPrevious(line);
      if (!lines_.line(line).label().empty())
        labels_.setValue(lines_.line(line).label(), lines_.line(line).address());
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
  std::string code(std::string_view(db_.entry(entry).opcode).substr(0, SourceLine::kCodeMax));
  addressFromPrevious(line);
  int error = 0;
  std::size_t counter = 0;
  auto next = [&] { return counter < 2 ? values[counter++] : std::uint16_t{0}; };

  if (std::size_t at = findPair(code, "dd"); at != std::string::npos) {
    std::uint16_t v = next();
    if (v > 255) error = kNumRange;
    code.replace(at, 2, hexText(v & 0xFF, 2));
  }
  std::size_t wide = findPair(code, "NNNN");
  if (wide != std::string::npos) {
    std::string digits = hexText(next(), 4);
    code.replace(wide, 4, digits.substr(2, 2) + digits.substr(0, 2));
  } else if (std::size_t at = findPair(code, "NN"); at != std::string::npos) {
    std::uint16_t v = next();
    if (v > 255) error = kNumRange;
    code.replace(at, 2, hexText(v & 0xFF, 2));
  }
  if (std::size_t at = findPair(code, "dj"); at != std::string::npos) {
    std::uint16_t v = next();
    auto after = static_cast<std::uint16_t>(parseHex(l.address()) + code.size() / 2);
    auto displacement = static_cast<std::int16_t>(static_cast<std::uint16_t>(v - after));
    if (displacement < -128 || displacement > 127) error = kNumRange;
    code.replace(at, 2, hexText(static_cast<std::uint16_t>(displacement) & 0xFF, 2));
  }
  l.setCode(code);
  if (!l.label().empty()) labels_.setValue(l.label(), l.address());
  return error;
}

AsmResult Assembler::assembleLine(int line) {
  SourceLine& l = lines_.line(line);
  const std::string instruction = l.instruction();
  const std::string_view mnemonic = mnemonicOf(instruction);
  const std::string_view operand = operandOf(instruction);
  int code = 0;

  // Lines without a previous line start at 0000.
  auto follow = [&] {
    if (line == 1)
      l.setAddress("0000");
    else
      addressFromPrevious(line);
  };

  if (l.cut()) {
    // The stored text is not what was written (LD HL,TABLE+100H kept as LD HL,TABLE+100):
    // the line takes no space and never assembles.
    code = kNumRange;
    l.setCode("");
    follow();
  } else if (mnemonic == "END") {
    // END X does not end the passes; its line still stands where the code goes on.
    l.setCode("");
    follow();
  } else if (mnemonic == "ORG") {
    auto v = evaluate(operand);
    if (!v) code = kNumRange;
    l.setAddress(hexText(v.value_or(0), 4));
    l.setCode("");
  } else if (mnemonic == "DEFM") {
    // The message is the extension (in apostrophes); an operand here would be left out.
    if (!operand.empty()) code = kFirstOperand;
    follow();
    l.setCode("");
  } else if (mnemonic == "DEFB") {
    auto v = evaluate(operand);
    if (!v) code = kNumRange;
    l.setCode(hexText(v.value_or(0) & 0xFF, 2));
    follow();
  } else if (mnemonic == "DEFW") {
    auto v = evaluate(operand);
    if (!v) code = kNumRange;
    std::string digits = hexText(v.value_or(0), 4);
    l.setCode(digits.substr(2, 2) + digits.substr(0, 2));
    follow();
  } else if (mnemonic.empty() || mnemonic == "EXTOGG") {
    follow();
    l.setCode("");
  } else if (mnemonic == "=") {
    auto v = evaluate(operand);
    if (!v) code = kNumRange;
    if (!l.label().empty()) labels_.setValue(l.label(), hexText(v.value_or(0), 4));
    follow();
    l.setCode("");
    return {code != 0, code};
  } else {
    return assembleInstruction(line, mnemonic, operand);
  }
  if (!l.label().empty()) labels_.setValue(l.label(), l.address());
  return {code != 0, code};
}

CompileResult Assembler::compile(CompileUi& ui, const CompileHooks& hooks, ErrorReport report) {
  const bool every = report == ErrorReport::every;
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
    ui.writeAt(6, 3, decText(i, 4));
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
    ui.writeAt(6, 2, decText(pass, 4));
    int errorLine = 0;
    int errorCode = 0;
    int changedLine = 0;   // the first line whose address or code changed
    int changedLabel = 0;  // the first line whose label changed its value
    for (int k = 1; goOn(k); ++k) {
      ui.writeAt(6, 3, decText(k, 4));
      const SourceLine& l = lines_.line(k);
      const std::string address = l.address();
      const std::string code = l.code();
      const auto value = l.label().empty() ? std::nullopt : labels_.value(l.label());
      AsmResult r = assembleLine(k);
      if (changedLine == 0 && (l.address() != address || l.code() != code)) changedLine = k;
      if (changedLabel == 0 && !l.label().empty() && labels_.value(l.label()) != value)
        changedLabel = k;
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
    const bool settled = pass > 1 && changedLine == 0 && changedLabel == 0;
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
