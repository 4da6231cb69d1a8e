#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/heap.h"

namespace kavri {

// The program's labels: up to 400, kept in slots 1.. in the order they were added, each a small
// record on the program's heap holding the name and the value as four hex digits.
class LabelTable {
 public:
  static constexpr int kCapacity = 400;
  static constexpr std::size_t kNameMax = 8;
  static constexpr std::size_t kValueMax = 4;
  static constexpr std::size_t kRecordSize = 14;  // two length-prefixed texts

  explicit LabelTable(Heap& heap) : heap_(heap) {}
  ~LabelTable() { clear(); }
  LabelTable(const LabelTable&) = delete;
  LabelTable& operator=(const LabelTable&) = delete;

  void clear();
  // Appends the label with the value "0000". False (refused) when the name exists, the table is
  // full or the heap cannot supply the record.
  bool add(std::string_view name);
  std::optional<std::uint16_t> value(std::string_view name) const;
  // The slot of the named label, 0 when there is none; its value as a number.
  int slotOf(std::string_view name) const { return find(name); }
  std::uint16_t number(int slot) const { return slots_[idx(slot)]->number; }
  // Stores the text (cut to 4) as the value of the named label; nothing when there is none.
  // Answers the label's slot when its value changed, else 0.
  int setValue(std::string_view name, std::string_view valueText);
  // Sorts the slots by name, byte-wise, a name that begins a longer one first.
  void sortByName();

  int count() const { return count_; }
  // Slot 1..count.
  std::string_view name(int slot) const { return slots_[idx(slot)]->name; }
  std::string_view valueText(int slot) const { return slots_[idx(slot)]->value; }

 private:
  struct Label {
    std::string name;
    std::string value;
    std::uint16_t number = 0;  // the value text read as hex, kept with it
  };
  static std::size_t idx(int slot) { return static_cast<std::size_t>(slot - 1); }
  int find(std::string_view name) const;
  void reindex();

  Heap& heap_;
  std::array<std::unique_ptr<Label>, kCapacity> slots_;
  int count_ = 0;
  // Name to slot by a hash of the name (open addressing, never more than 40 % full), so that
  // the searches of a long program stay cheap; the slots stay the order. 0: an empty place.
  static constexpr std::size_t kPlaces = 1024;
  std::array<std::int16_t, kPlaces> bySlot_{};
  static std::size_t placeOf(std::string_view name);
};

}  // namespace kavri
