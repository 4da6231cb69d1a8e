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

}  // namespace kavri
