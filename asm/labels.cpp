#include "asm/labels.h"

#include <algorithm>

#include "base/numfmt.h"

namespace kavri {

void LabelTable::clear() {
  for (int s = 1; s <= count_; ++s) {
    slots_[idx(s)].reset();
    heap_.give(kRecordSize);
  }
  count_ = 0;
  bySlot_.clear();
}

int LabelTable::find(std::string_view name) const {
  auto it = bySlot_.find(std::string(name));
  return it == bySlot_.end() ? 0 : it->second;
}

bool LabelTable::add(std::string_view name) {
  std::string_view kept = name.substr(0, kNameMax);
  if (find(kept) != 0 || count_ >= kCapacity || !heap_.take(kRecordSize)) return false;
  ++count_;
  slots_[idx(count_)] = std::make_unique<Label>(Label{std::string(kept), "0000"});
  bySlot_.emplace(std::string(kept), count_);
  return true;
}

std::optional<std::uint16_t> LabelTable::value(std::string_view name) const {
  int s = find(name);
  if (s == 0) return std::nullopt;
  return parseHex(slots_[idx(s)]->value);
}

void LabelTable::setValue(std::string_view name, std::string_view valueText) {
  int s = find(name);
  if (s != 0) slots_[idx(s)]->value = std::string(valueText.substr(0, kValueMax));
}

void LabelTable::sortByName() {
  // Names are unique, so any correct sort gives the one ascending order.
  std::stable_sort(slots_.begin(), slots_.begin() + count_,
                   [](const auto& a, const auto& b) { return a->name < b->name; });
  reindex();
}

void LabelTable::reindex() {
  bySlot_.clear();
  for (int s = 1; s <= count_; ++s) bySlot_.emplace(slots_[idx(s)]->name, s);
}

}  // namespace kavri
