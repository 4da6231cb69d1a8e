#include "debug/breakpoints.h"

#include <algorithm>

namespace kavri {

bool BreakpointList::add(std::uint16_t address) {
  if (addresses_.size() >= kMax) return false;
  addresses_.push_back(address);
  return true;
}

void BreakpointList::remove(std::uint16_t address) {
  std::erase(addresses_, address);
}

bool BreakpointList::toggle(std::uint16_t address) {
  if (std::ranges::find(addresses_, address) != addresses_.end()) {
    remove(address);
    return true;
  }
  return add(address);
}

}  // namespace kavri
