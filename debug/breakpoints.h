#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kavri {

// The breakpoint list: up to nine target addresses, in the order they were given. Go Fast
// patches them into target memory for the time of one run.
class BreakpointList {
 public:
  static constexpr std::size_t kMax = 9;

  // False, with the list unchanged, when it already holds kMax addresses.
  bool add(std::uint16_t address);
  // Every entry of `address` leaves the list.
  void remove(std::uint16_t address);
  // Toggle: an address in the list leaves it; any other is added. False when the list was full
  // and the address could not be added (the list is unchanged).
  bool toggle(std::uint16_t address);
  // Entry `index` (from 0, below size()) takes a new address.
  void replace(std::size_t index, std::uint16_t address) { addresses_.at(index) = address; }
  void clear() { addresses_.clear(); }
  std::size_t size() const { return addresses_.size(); }
  bool empty() const { return addresses_.empty(); }
  std::span<const std::uint16_t> addresses() const { return addresses_; }

 private:
  std::vector<std::uint16_t> addresses_;
};

}  // namespace kavri
