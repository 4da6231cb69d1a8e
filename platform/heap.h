#pragma once
#include <cstddef>

namespace kavri {

// The program's heap budget. Every record the program keeps on its heap (window records, save
// areas, menu and status records, source lines, extension blocks, help lines ...) is charged here
// by its nominal size, so running out of memory is a real, testable condition and the free figure
// shown on the menu bar is a true one.
class Heap {
 public:
  static constexpr std::size_t kDefaultBudget = 4 * 1024 * 1024;

  explicit Heap(std::size_t budget = kDefaultBudget) : budget_(budget) {}

  // Takes `bytes` from the budget; false (and nothing taken) when it cannot supply them.
  bool take(std::size_t bytes) {
    if (bytes > budget_ - used_) return false;
    used_ += bytes;
    return true;
  }

  // Takes `bytes` unconditionally, for blocks the program cannot do without (window records);
  // the free figure then reads 0 until enough is given back.
  void charge(std::size_t bytes) { used_ += bytes; }

  void give(std::size_t bytes) { used_ = bytes > used_ ? 0 : used_ - bytes; }

  std::size_t freeBytes() const { return used_ >= budget_ ? 0 : budget_ - used_; }
  std::size_t usedBytes() const { return used_; }
  std::size_t budget() const { return budget_; }

 private:
  std::size_t budget_;
  std::size_t used_ = 0;
};

}  // namespace kavri
