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
  void clear() { addresses_.clear(); }
  bool empty() const { return addresses_.empty(); }
  std::span<const std::uint16_t> addresses() const { return addresses_; }

 private:
  std::vector<std::uint16_t> addresses_;
};

}  // namespace kavri
