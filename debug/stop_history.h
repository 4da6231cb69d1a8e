#pragma once
#include <cstddef>
#include <deque>
#include <optional>

#include "debug/t_state_count.h"
#include "link/register_block.h"

namespace kavri {

// What the host can take back on a board that keeps no history: the register block before each
// of its last runs (a step, a Go) and that run's T-states. The board's memory and ports are not
// in it.
class StopHistory {
 public:
  struct Stop {
    RegisterBlock registers;  // before the run
    RunTStates run;           // what the run took
  };

  explicit StopHistory(std::size_t capacity) : capacity_(capacity) {}
  void setCapacity(std::size_t capacity) {
    capacity_ = capacity;
    while (stops_.size() > capacity_) stops_.pop_front();
  }
  void clear() { stops_.clear(); }
  std::size_t size() const { return stops_.size(); }

  // A run from `before` ended at a stop whose registers arrived.
  void push(const RegisterBlock& before, RunTStates run) {
    if (capacity_ == 0) return;
    if (stops_.size() == capacity_) stops_.pop_front();
    stops_.push_back({before, run});
  }
  // The last run's start, taken out; nothing when none is held.
  std::optional<Stop> pop() {
    if (stops_.empty()) return std::nullopt;
    Stop s = stops_.back();
    stops_.pop_back();
    return s;
  }

 private:
  std::size_t capacity_;
  std::deque<Stop> stops_;
};

}  // namespace kavri
