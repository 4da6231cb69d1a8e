#include "import/seed_encoder.h"

#include "base/numfmt.h"

namespace kavri::importer {

LineEncoder::LineEncoder(const InstructionDatabase& db)
    : lines_(heap_, [](std::string_view) {}), labels_(heap_), assembler_(db, lines_, labels_) {
  lines_.clearSource();
  lines_.allocateLine(2);
  lines_.setLineCount(2);
}

LineEncoder::Result LineEncoder::encode(
    std::string_view label, std::string_view instruction, std::uint16_t address,
    const std::vector<std::pair<std::string, std::uint16_t>>& labels) {
  labels_.clear();
  for (const auto& [name, value] : labels) {
    if (labels_.add(name)) labels_.setValue(name, hexText(value, 4));
  }
  if (!label.empty()) labels_.add(label);
  // Line 1 stands for the line before: it ends where this one starts.
  SourceLine& before = lines_.line(1);
  before.setInstruction("");
  before.setCode("");
  before.setAddress(hexText(address, 4));
  SourceLine& l = lines_.line(2);
  lines_.resetLine(2);
  l.setLabel(label);
  l.setInstruction(instruction);
  Result r;
  r.error = assembler_.assembleLine(2).code;
  r.code = l.code();
  r.address = parseHex(l.address());
  // 0 also stands for a label that has no value.
  if (!label.empty()) r.labelValue = labels_.value(label).value_or(0);
  return r;
}

}  // namespace kavri::importer
