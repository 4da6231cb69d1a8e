#include "asm/disassembler.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "asm/labels.h"
#include "base/numfmt.h"

namespace kavri {

namespace {

constexpr AsmWindow kDecompileWindow{AsmWindowKind::decompiling, 30, 10, 60, 15, " Loading "};

std::string_view pair(std::string_view op, std::size_t k) {
  return op.size() >= 2 * k ? op.substr(2 * k - 2, 2) : std::string_view();
}

bool isPlaceholder(std::string_view p) {
  return p == "NN" || p == "dd" || p == "dj";
}

constexpr char kHex[] = "0123456789ABCDEF";

bool sameByte(std::string_view p, std::uint8_t b) {
  return p.size() == 2 && p[0] == kHex[b >> 4] && p[1] == kHex[b & 15];
}

bool matches(std::string_view p, std::span<const std::uint8_t> bytes, std::size_t q) {
  if (p.size() != 2 || q >= bytes.size()) return false;
  return isPlaceholder(p) || sameByte(p, bytes[q]);
}

// Puts the value in place of the blank(s) at `at`, with ")" after it when a "(" opens just
// before.
void insertValue(std::string& text, std::size_t at, std::size_t blanks, std::string value) {
  if (at == std::string::npos) return;
  if (at > 0 && text[at - 1] == '(') value += ')';
  text = text.substr(0, at) + value + text.substr(at + blanks);
}

}  // namespace

std::string disassembledOperands(const InstructionDatabase& db, int entry, std::string_view code,
                                 std::uint16_t after, bool decimal) {
  const auto& e = db.entry(entry);
  std::string text;
  std::string_view first = db.operandTemplate(e.first);
  if (!first.empty()) {
    text = first;
    std::string_view second = db.operandTemplate(e.second);
    if (!second.empty()) {
      text += ',';
      text += second;
    }
  }
  std::string_view op = e.opcode;
  auto digitsAt = [&](std::size_t at, std::size_t n) {
    return at + n <= code.size() ? std::string(code.substr(at, n)) : std::string(n, '0');
  };
  auto value = [&](const std::string& digits) {
    const std::uint16_t v = parseHex(digits);
    return decimal ? std::to_string(v) : hexLiteral(v, static_cast<int>(digits.size()));
  };
  if (std::size_t at = findPair(op, "dd"); at != std::string_view::npos)
    insertValue(text, text.find(' '), 1, value(digitsAt(at, 2)));
  if (std::size_t at = findPair(op, "NNNN"); at != std::string_view::npos) {
    std::string d = digitsAt(at, 4);
    insertValue(text, text.find("  "), 2, value(d.substr(2, 2) + d.substr(0, 2)));
  } else if (std::size_t at2 = findPair(op, "NN"); at2 != std::string_view::npos) {
    insertValue(text, text.find(' '), 1, value(digitsAt(at2, 2)));
  }
  if (std::size_t at = findPair(op, "dj"); at != std::string_view::npos) {
    std::uint16_t d = parseHex(digitsAt(at, 2));
    auto target = static_cast<std::uint16_t>(after + (d < 0x80 ? d : d - 256));
    insertValue(text, text.find(' '), 1, hexLiteral(target, 4));
  }
  return text;
}

Disassembler::Disassembler(const InstructionDatabase& db, LineTable& lines)
    : db_(db), lines_(lines) {
  lines_.addClearListener([weak = std::weak_ptr<std::uint16_t>(counter_)] {
    if (auto c = weak.lock()) *c = 0;
  });
}

Disassembler::Item Disassembler::decode(std::span<const std::uint8_t> bytes, std::size_t p) const {
  // The entries that start with the byte stand together in the sorted index; the first whose
  // every pair matches wins. One that matches up to the end of the bytes is cut there.
  std::size_t cut = 0;
  for (int j = db_.firstSortedForByte(bytes[p]); j != 0 && j <= db_.entryCount(); ++j) {
    const int entry = db_.sortedEntry(j);
    std::string_view op = db_.entry(entry).opcode;
    if (!sameByte(pair(op, 1), bytes[p])) break;
    std::size_t k = 2;
    while (matches(pair(op, k), bytes, p + k - 1)) ++k;
    if (pair(op, k).empty()) return {entry, k - 1};
    if (p + k - 1 == bytes.size()) cut = std::max(cut, k - 1);
  }
  return {0, cut != 0 ? cut : unknownSize(bytes, p)};
}

std::size_t Disassembler::unknownSize(std::span<const std::uint8_t> bytes, std::size_t p) {
  const std::size_t left = bytes.size() - p;
  const std::uint8_t b = bytes[p];
  if (left == 1) return 1;
  if (b == 0xCB || b == 0xED) return 2;
  if (b != 0xDD && b != 0xFD) return 1;
  const std::uint8_t next = bytes[p + 1];
  // A prefix before another prefix is lost: the next one starts the instruction.
  if (next == 0xDD || next == 0xED || next == 0xFD) return 1;
  // DD CB and FD CB take a displacement and the opcode byte.
  return next == 0xCB ? std::min<std::size_t>(4, left) : 2;
}

bool Disassembler::advance(int& output) {
  // The line limit is never passed: the last slot is the end.
  if (output >= LineTable::kLineLimit) return false;
  int next = output + 1;
  if (lines_.hasLine(next)) {
    lines_.resetLine(next);
  } else if (!lines_.allocateLine(next)) {
    return false;
  }
  output = next;
  return true;
}

std::string Disassembler::instructionText(const Item& item, std::string_view code,
                                          std::uint16_t address) const {
  const auto after = static_cast<std::uint16_t>(address + item.size);
  auto text = [&](bool decimal) {
    std::string t(db_.mnemonic(db_.entry(item.entry).mnemonic));
    std::string operands = disassembledOperands(db_, item.entry, code, after, decimal);
    if (!operands.empty()) t += ' ' + operands;
    return t;
  };
  // Hex values with their "H" and leading "0" can outgrow the instruction field
  // (LD (IX+0A0H),0FFH); decimal ones always fit.
  std::string t = text(false);
  return t.size() <= SourceLine::kInstructionMax ? t : text(true);
}

void Disassembler::produce(int slot, const Item& item, std::string_view code,
                           std::uint16_t address) {
  SourceLine& l = lines_.line(slot);
  l.setAddress(hexText(address, 4));
  l.setCode(std::string(code));
  l.setInstruction(instructionText(item, code, address));
}

bool Disassembler::produceData(int slot, std::uint8_t byte, std::uint16_t address,
                               std::string_view comment) {
  SourceLine& l = lines_.line(slot);
  l.setAddress(hexText(address, 4));
  l.setCode(hexText(byte, 2));
  l.setInstruction("DEFB " + hexLiteral(byte, 2));
  return comment.empty() || lines_.setExtension(slot, comment);
}

Disassembly Disassembler::disassemble(std::span<const std::uint8_t> bytes, std::uint16_t start,
                                      std::uint16_t count, std::uint16_t maxLines, ProgressUi& ui) {
  ui.openWindow(kDecompileWindow);
  ui.clearWindow();
  ui.writeAt(1, 1, "DeCompiling");
  ui.writeAt(1, 4, "lines:");
  ui.writeAt(1, 3, "bytes:");
  int output = lines_.currentLine();
  const int firstOutput = output;
  Disassembly result;
  std::size_t& p = result.bytesUsed;
  // The next output line; false when the output must end at the current one.
  auto next = [&] {
    if (!advance(output)) {
      result.end =
          output >= LineTable::kLineLimit ? Disassembly::End::lineLimit : Disassembly::End::memory;
      return false;
    }
    ui.writeAt(7, 4, decText(output, 4));
    // The output stops before the last line slot, leaving room for the empty line.
    if (output >= LineTable::kLineLimit - 1) {
      result.end = Disassembly::End::lineLimit;
      return false;
    }
    return true;
  };
  bool more = !bytes.empty() && lines_.hasLine(output);
  while (more) {
    Item item = decode(bytes, p);
    const auto address = static_cast<std::uint16_t>(start + p);
    std::string code;
    for (std::size_t i = 0; i < item.size; ++i) code += hexText(bytes[p + i], 2);
    if (item.entry != 0 && !db_.shadowed(item.entry)) {
      produce(output, item, code, address);
      p += item.size;
      more = next();
    } else {
      // Unknown bytes, or a spare encoding whose text would assemble to the usual form: data
      // lines keep the bytes, the first one says what they are.
      const std::string comment =
          item.entry != 0 ? instructionText(item, code, address) : std::string("?????");
      const std::size_t end = p + item.size;
      for (bool first = true; more && p < end; first = false) {
        if (!produceData(output, bytes[p], static_cast<std::uint16_t>(start + p),
                         first ? comment : "")) {
          result.end = Disassembly::End::memory;
          more = false;
        }
        ++p;
        more = more && next();
      }
    }
    ui.writeAt(7, 3, decText(static_cast<long>(p), 4));
    if (more && output - firstOutput >= maxLines) {
      result.end = Disassembly::End::maxLines;
      more = false;
    }
    if (p >= count || p >= bytes.size()) {
      result.end = Disassembly::End::done;
      more = false;
    }
  }
  labelTargets(firstOutput, output);
  lines_.setCurrentLine(output);
  lines_.setLineCount(output);
  ui.closeWindow();
  return result;
}

namespace {

// A 16-bit value as the disassembler writes it, "0200H" or "0C000H", inside an instruction
// text: where it starts (its "0" included), where it ends (after the "H"), and the value.
struct AddressLiteral {
  std::size_t from = 0;
  std::size_t end = 0;
  std::uint16_t value = 0;
};

std::optional<AddressLiteral> addressLiteral(std::string_view text) {
  for (std::size_t p = text.find(' '); p != std::string_view::npos && p + 5 <= text.size(); ++p) {
    const char before = text[p - 1];
    if (before != ' ' && before != ',' && before != '(') continue;
    std::size_t from = p;
    if (text[p] == '0' && p + 6 <= text.size() && text[p + 5] == 'H') ++p;
    bool digits = true;
    for (std::size_t k = 0; k < 4; ++k) digits = digits && hexDigit(text[p + k]) >= 0;
    if (!digits || p + 4 >= text.size() || text[p + 4] != 'H') {
      p = from;
      continue;
    }
    const std::size_t end = p + 5;
    if (end < text.size() && text[end] != ',' && text[end] != ')') {
      p = from;
      continue;
    }
    // A value with a letter first is written with a leading "0"; one without is not.
    if (p == from && hexDigit(text[p]) > 9) continue;
    return AddressLiteral{from, end, parseHex(text.substr(p, 4))};
  }
  return std::nullopt;
}

// Whether the assembler reads the name as a label in the label field and in an operand: a
// letter or "_" first, then letters, digits and "_", no longer than the field, and no register
// or condition name.
bool usableLabel(std::string_view name) {
  if (name.empty() || name.size() > SourceLine::kLabelMax) return false;
  const auto letter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  if (!letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  static constexpr std::string_view kReserved[] = {"A",  "B",  "C",  "D",  "E",  "H",  "L",  "I",
                                                   "R",  "AF", "BC", "DE", "HL", "IX", "IY", "SP",
                                                   "NZ", "Z",  "NC", "PO", "PE", "P",  "M"};
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return std::find(std::begin(kReserved), std::end(kReserved), upper) == std::end(kReserved);
}

bool isJump(std::string_view text) {
  return text.find("CALL") != std::string_view::npos || text.find("JR") != std::string_view::npos ||
         text.find("JP") != std::string_view::npos;
}

}  // namespace

void Disassembler::addComment(int slot, std::string_view text) {
  std::string comment(lines_.line(slot).extension());
  if (comment.find(text) != std::string::npos) return;
  if (!comment.empty()) comment += ' ';
  comment += text;
  if (comment.size() > SourceLine::kExtensionMax) return;  // the names already there stay
  (void)lines_.setExtension(slot, comment);
}

void Disassembler::nameLines(int firstOutput, int lastLine, std::unordered_set<std::string>& used) {
  for (int i = firstOutput; i < lastLine; ++i) {
    SourceLine& l = lines_.line(i);
    if (l.instruction().empty() || !l.label().empty()) continue;
    const std::optional<std::string_view> name = symbols_->nameAt(parseHex(l.address()));
    if (!name) continue;
    if (usableLabel(*name) && !used.contains(std::string(*name))) {
      used.insert(std::string(*name));
      l.setLabel(*name);
    } else {
      addComment(i, std::string(*name) + ":");
    }
  }
}

void Disassembler::labelTargets(int firstOutput, int lastLine) {
  // The line at each address from `low` (0: none), by the address's value: cheaper than a hash
  // of any kind. It spans the addresses the lines hold, not all 64K: a table of all of them
  // cost a whole disassembly's page faults again.
  std::vector<std::pair<std::uint16_t, int>> placed;
  // The program's labels: a new name is none of them, and their number stays within what the
  // assembler's label table holds.
  std::unordered_set<std::string> labels;
  for (int i = lastLine; i >= 1; --i) {
    const SourceLine& l = lines_.line(i);
    // Only a line that holds code stands at its address: an ORG or EQU line shows one too.
    if (!l.address().empty() && !l.code().empty()) placed.emplace_back(parseHex(l.address()), i);
    if (!l.label().empty()) labels.insert(l.label());
  }
  std::uint16_t low = 0xFFFF, high = 0;
  for (const auto& [addr, line] : placed) {
    low = std::min(low, addr);
    high = std::max(high, addr);
  }
  std::vector<int> lineOf(placed.empty() ? 0 : std::size_t{high} - low + 1, 0);
  // placed runs from the last line back: the first line at an address wins.
  for (const auto& [addr, line] : placed) lineOf[addr - low] = line;
  const auto lineAt = [&](std::uint16_t addr) {
    return addr >= low && addr <= high && !placed.empty() ? lineOf[addr - low] : 0;
  };
  if (symbols_ != nullptr) nameLines(firstOutput, lastLine, labels);
  for (int i = 1; i <= lastLine; ++i) {
    SourceLine& l = lines_.line(i);
    const std::string text = l.instruction();
    const bool jump = isJump(text);
    const bool output = i >= firstOutput && i < lastLine;
    // Other operands are named only where a symbol stands for the address.
    if (!jump && (!output || symbols_ == nullptr)) continue;
    const std::optional<AddressLiteral> literal = addressLiteral(text);
    if (!literal) continue;
    const std::optional<std::string_view> name =
        symbols_ != nullptr ? symbols_->nameAt(literal->value) : std::nullopt;
    if (!jump && !name) continue;
    const int at = lineAt(literal->value);
    if (at == 0) {
      if (name && output) addComment(i, *name);
      continue;
    }
    SourceLine& target = lines_.line(at);
    if (target.label().empty() && jump) {
      // With the label table full the target stays an address, which assembles the same.
      if (labels.size() >= static_cast<std::size_t>(LabelTable::kCapacity)) continue;
      std::string generated;
      do {
        *counter_ = static_cast<std::uint16_t>(*counter_ + 1);
        generated = "L" + std::to_string(*counter_);
      } while (labels.contains(generated));
      labels.insert(generated);
      target.setLabel(generated);
    }
    std::string replaced =
        text.substr(0, literal->from) + target.label() + text.substr(literal->end);
    if (!target.label().empty() && replaced.size() <= SourceLine::kInstructionMax) {
      l.setInstruction(replaced);
      // The target's label is another than the name (L1 for a name too long to be a label):
      // the comment names what the operand points at.
      if (name && output && target.label() != *name) addComment(i, *name);
    } else if (name && output) {
      addComment(i, *name);
    }
  }
}

}  // namespace kavri
