#include "asm/disassembler.h"

#include <string>
#include <unordered_map>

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

// Puts the value's digits in place of the blank(s) at `at`: "H)" after them when a "(" opens
// just before, a "0" before them when they start with a letter.
void insertValue(std::string& text, std::size_t at, std::size_t blanks, const std::string& digits) {
  if (at == std::string::npos) return;
  std::string value;
  if (!digits.empty() && digits[0] >= 'A') value += '0';
  value += digits;
  value += at > 0 && text[at - 1] == '(' ? "H)" : "H";
  text = text.substr(0, at) + value + text.substr(at + blanks);
}

}  // namespace

std::string disassembledOperands(const InstructionDatabase& db, int entry, std::string_view code,
                                 std::uint16_t after) {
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
  if (std::size_t at = findPair(op, "dd"); at != std::string_view::npos)
    insertValue(text, text.find(' '), 1, digitsAt(at, 2));
  if (std::size_t at = findPair(op, "NNNN"); at != std::string_view::npos) {
    std::string d = digitsAt(at, 4);
    insertValue(text, text.find("  "), 2, d.substr(2, 2) + d.substr(0, 2));
  } else if (std::size_t at2 = findPair(op, "NN"); at2 != std::string_view::npos) {
    insertValue(text, text.find(' '), 1, digitsAt(at2, 2));
  }
  if (std::size_t at = findPair(op, "dj"); at != std::string_view::npos) {
    std::uint16_t d = parseHex(digitsAt(at, 2));
    auto target = static_cast<std::uint16_t>(after + (d < 0x80 ? d : d - 256));
    insertValue(text, text.find(' '), 1, hexText(target, 4));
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
  int j = db_.firstSortedForByte(bytes[p]);
  if (j == 0) return {};
  const int count = db_.entryCount();
  std::string_view op = db_.entry(db_.sortedEntry(j)).opcode;
  if (op.size() == 2 && sameByte(op, bytes[p])) return {db_.sortedEntry(j), 1};
  std::size_t k = 2;
  std::size_t q = p + 1;
  for (;;) {
    if (matches(pair(op, k), bytes, q)) {
      ++q;
      ++k;
    } else if (pair(op, k).empty()) {
      return {db_.sortedEntry(j), q - p};
    } else if (j + 1 <= count &&
               pair(db_.entry(db_.sortedEntry(j + 1)).opcode, k - 1) == pair(op, k - 1)) {
      ++j;
      op = db_.entry(db_.sortedEntry(j)).opcode;
    } else {
      return {};
    }
  }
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

void Disassembler::produce(int slot, const Item& item, std::span<const std::uint8_t> bytes,
                           std::size_t p, std::uint16_t start) {
  SourceLine& l = lines_.line(slot);
  auto address = static_cast<std::uint16_t>(start + p);
  l.setAddress(hexText(address, 4));
  std::string code;
  for (std::size_t i = 0; i < item.size; ++i) code += hexText(bytes[p + i], 2);
  l.setCode(code);
  if (item.entry == 0) {
    l.setInstruction("?????");
    return;
  }
  std::string text(db_.mnemonic(db_.entry(item.entry).mnemonic));
  std::string operands =
      disassembledOperands(db_, item.entry, code, static_cast<std::uint16_t>(address + item.size));
  if (!operands.empty()) text += ' ' + operands;
  l.setInstruction(text);
}

void Disassembler::disassemble(std::span<const std::uint8_t> bytes, std::uint16_t start,
                               std::uint16_t count, std::uint16_t maxLines, ProgressUi& ui) {
  ui.openWindow(kDecompileWindow);
  ui.clearWindow();
  ui.writeAt(1, 1, "DeCompiling");
  ui.writeAt(1, 4, "lines:");
  ui.writeAt(1, 3, "bytes:");
  int output = lines_.currentLine();
  const int firstOutput = output;
  std::size_t p = 0;  // bytes used so far
  bool more = !bytes.empty() && lines_.hasLine(output);
  while (more) {
    Item item = decode(bytes, p);
    if (item.entry == 0) item.size = 1;
    produce(output, item, bytes, p, start);
    p += item.size;
    more = advance(output);
    if (more) ui.writeAt(7, 4, decText(output, 4));
    ui.writeAt(7, 3, decText(static_cast<long>(p), 4));
    more = more && p < count && p < bytes.size() && output < LineTable::kLineLimit - 1 &&
           output - firstOutput < maxLines;
  }
  labelTargets(output);
  lines_.setCurrentLine(output);
  lines_.setLineCount(output);
  ui.closeWindow();
}

void Disassembler::labelTargets(int lastLine) {
  std::unordered_map<std::string, int> lineOf;
  for (int i = lastLine; i >= 1; --i) lineOf[lines_.line(i).address()] = i;
  for (int i = 1; i <= lastLine; ++i) {
    SourceLine& l = lines_.line(i);
    const std::string& text = l.instruction();
    if (text.find("CALL") == std::string::npos && text.find("JR") == std::string::npos &&
        text.find("JP") == std::string::npos)
      continue;
    std::size_t h = text.find("H)");
    if (h == std::string::npos) h = text.find("H,");
    if (h == std::string::npos) h = text.find('H');
    if (h == std::string::npos || h < 4) continue;
    std::size_t from = h - 4;
    std::string address = text.substr(from, 4);
    if (address[0] > '9' && from > 0 && text[from - 1] == '0') --from;
    auto it = lineOf.find(address);
    if (it == lineOf.end()) continue;
    SourceLine& target = lines_.line(it->second);
    if (target.label().empty()) {
      *counter_ = static_cast<std::uint16_t>(*counter_ + 1);
      std::string name(1, 'L');
      name += std::to_string(*counter_);
      target.setLabel(name);
    }
    std::string replaced = text.substr(0, from) + target.label() + text.substr(h + 1);
    l.setInstruction(replaced);
  }
}

}  // namespace kavri
