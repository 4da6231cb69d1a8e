/*
 * Keeps labels in numbered slots and finds them by name through a hash index of slot numbers. add
 * fills both, lookups go through find, and sortByName reorders the slots and rebuilds the index to
 * match.
 */
#include "asm/labels.h"

#include <algorithm>

#include "base/numfmt.h"

namespace kavri {

void LabelTable::clear() {
  // Gives back to the heap what add took for each label, so the two must use the same size.
  for (int s = 1; s <= count_; ++s) {
    slots_[idx(s)].reset();
    heap_.give(kRecordSize);
  }
  count_ = 0;
  bySlot_.fill(0);
}

std::size_t LabelTable::placeOf(std::string_view name) {
  // FNV-1a over the name's bytes.
  std::uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return (h ^ (h >> 15)) % kPlaces;
}

int LabelTable::find(std::string_view name) const {
  // Kept names are at most kNameMax long: a longer one is none of them.
  if (name.size() > kNameMax) return 0;
  // The capacity leaves empty places, so the probe ends; labels are never removed singly, so an
  // empty place proves the name absent.
  for (std::size_t p = placeOf(name); bySlot_[p] != 0; p = (p + 1) % kPlaces) {
    if (slots_[idx(bySlot_[p])]->name == name) return bySlot_[p];
  }
  return 0;
}

bool LabelTable::add(std::string_view name) {
  std::string_view kept = name.substr(0, kNameMax);
  // The heap is asked last, so a refused name takes nothing. Names are compared after the cut:
  // with "COUNTER12" kept as "COUNTER1", "COUNTER10" is refused.
  if (find(kept) != 0 || count_ >= kCapacity || !heap_.take(kRecordSize)) return false;
  ++count_;
  slots_[idx(count_)] = std::make_unique<Label>(Label{std::string(kept), "0000", 0});
  std::size_t p = placeOf(kept);
  while (bySlot_[p] != 0) p = (p + 1) % kPlaces;
  bySlot_[p] = static_cast<std::int16_t>(count_);
  return true;
}

std::optional<std::uint16_t> LabelTable::value(std::string_view name) const {
  int s = find(name);
  if (s == 0) return std::nullopt;
  return slots_[idx(s)]->number;
}

int LabelTable::setValue(std::string_view name, std::string_view valueText) {
  int s = find(name);
  if (s == 0) return 0;
  Label& label = *slots_[idx(s)];
  const std::string_view kept = valueText.substr(0, kValueMax);
  if (label.value == kept) return 0;
  label.value = kept;
  const std::uint16_t number = parseHex(kept);
  // A new text with the same number, such as "0" over "0000", is stored but still answers 0.
  if (label.number == number) return 0;
  label.number = number;
  return s;
}

void LabelTable::sortByName() {
  // Names are unique, so any correct sort gives the one ascending order.
  std::stable_sort(slots_.begin(), slots_.begin() + count_,
                   [](const auto& a, const auto& b) { return a->name < b->name; });
  // Sorting moves labels to other slots, so the index is rebuilt and slot numbers obtained earlier
  // no longer hold.
  reindex();
}

void LabelTable::reindex() {
  bySlot_.fill(0);
  for (int s = 1; s <= count_; ++s) {
    std::size_t p = placeOf(slots_[idx(s)]->name);
    while (bySlot_[p] != 0) p = (p + 1) % kPlaces;
    bySlot_[p] = static_cast<std::int16_t>(s);
  }
}

}  // namespace kavri
