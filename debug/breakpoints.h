#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kavri {

// Where a breakpoint came from. One set on a source line (Toggle Brk-Ptr) follows the source; a
// typed one (the Break-Points window) stands for its address, which may hold code the source
// knows nothing of (loaded with Load-Intel, or the monitor's).
enum class BreakpointOrigin : std::uint8_t { kLine, kTyped };

// The breakpoint list: up to nine target addresses, in the order they were given, each with its
// origin and the condition the user gave it (its text, empty when it has none; debug/condition.h
// reads it). Go Fast patches them into target memory for the time of one run. The list lives for
// the session only; no file holds it.
class BreakpointList {
 public:
  static constexpr std::size_t kMax = 9;

  // False, with the list unchanged, when it already holds kMax addresses.
  bool add(std::uint16_t address, BreakpointOrigin origin = BreakpointOrigin::kLine);
  // Every entry of `address` leaves the list.
  void remove(std::uint16_t address);
  // Toggle on a line: an address in the list leaves it; any other is added. False when the list
  // was full and the address could not be added (the list is unchanged).
  bool toggle(std::uint16_t address);
  // Entry `index` (from 0, below size()) takes a typed address; its condition stays.
  void replace(std::size_t index, std::uint16_t address);
  // Entry `index` takes the condition text, already read without error ("" for none).
  void setCondition(std::size_t index, std::string text) {
    conditions_.at(index) = std::move(text);
  }
  const std::string& condition(std::size_t index) const { return conditions_.at(index); }
  // Every entry for which `drop` answers true leaves the list; the addresses that left, in list
  // order.
  std::vector<std::uint16_t> removeIf(
      const std::function<bool(std::uint16_t, BreakpointOrigin)>& drop);
  void clear() {
    addresses_.clear();
    origins_.clear();
    conditions_.clear();
  }
  std::size_t size() const { return addresses_.size(); }
  bool empty() const { return addresses_.empty(); }
  std::span<const std::uint16_t> addresses() const { return addresses_; }
  BreakpointOrigin origin(std::size_t index) const { return origins_.at(index); }

 private:
  std::vector<std::uint16_t> addresses_;
  std::vector<BreakpointOrigin> origins_;  // one per address
  std::vector<std::string> conditions_;    // one per address
};

}  // namespace kavri
