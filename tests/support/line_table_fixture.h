#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "source/line_table.h"

namespace kavri::testing {

// A line table on its own heap of `budget` bytes, holding one empty line as after Clear Source;
// the alerts it raises are kept in order.
struct LineTableFixture {
  explicit LineTableFixture(std::size_t budget = Heap::kDefaultBudget)
      : heap(budget), table(heap, [this](std::string_view m) { alerts.emplace_back(m); }) {
    table.clearSource();
  }
  Heap heap;
  std::vector<std::string> alerts;
  LineTable table;
};

}  // namespace kavri::testing
