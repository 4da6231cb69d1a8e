/*
 * Holds each breakpoint as one entry spread over three vectors that share an index, so a change to
 * the length of one must be made to all three. Removal by address, from remove or toggle, runs
 * through removeIf, which packs the survivors without changing their order.
 */
#include "debug/breakpoints.h"

#include <algorithm>

namespace kavri {

bool BreakpointList::add(std::uint16_t address, BreakpointOrigin origin) {
  // The same address may be added twice; remove then takes out both entries.
  if (addresses_.size() >= kMax) return false;
  addresses_.push_back(address);
  origins_.push_back(origin);
  conditions_.emplace_back();
  return true;
}

void BreakpointList::remove(std::uint16_t address) {
  removeIf([address](std::uint16_t a, BreakpointOrigin) { return a == address; });
}

bool BreakpointList::toggle(std::uint16_t address) {
  if (std::ranges::find(addresses_, address) != addresses_.end()) {
    remove(address);
    return true;
  }
  return add(address);
}

void BreakpointList::replace(std::size_t index, std::uint16_t address) {
  addresses_.at(index) = address;
  origins_.at(index) = BreakpointOrigin::kTyped;
}

std::vector<std::uint16_t> BreakpointList::removeIf(
    const std::function<bool(std::uint16_t, BreakpointOrigin)>& drop) {
  std::vector<std::uint16_t> removed;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < addresses_.size(); ++i) {
    if (drop(addresses_[i], origins_[i])) {
      removed.push_back(addresses_[i]);
    } else {
      // With the middle one of three dropped, entry 2 moves to slot 1 and kept ends at 2.
      addresses_[kept] = addresses_[i];
      origins_[kept] = origins_[i];
      if (kept != i)
        conditions_[kept] = std::move(conditions_[i]);  // a string moved onto itself is lost
      ++kept;
    }
  }
  addresses_.resize(kept);
  origins_.resize(kept);
  conditions_.resize(kept);
  return removed;
}

}  // namespace kavri
