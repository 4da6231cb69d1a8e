#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace kavri {

// The T-states of one run: exact, or not known (a Go on a board that does not count them).
struct RunTStates {
  std::uint64_t count = 0;
  bool known = true;
};

// The T-states the register window shows: those of the last run and the total since the last
// reset or since the user zeroed it. A run whose count is not known leaves the last run unknown
// and makes the total a lower bound.
class TStateCount {
 public:
  // A reset: nothing counted, the row empty until the next run.
  void reset() { *this = TStateCount(); }
  // The total from 0 again; the last run stays as it was.
  void zero() {
    total_ = 0;
    totalExact_ = true;
    shown_ = true;
  }
  // A run ended: it is the last run, and it joins the total.
  void add(RunTStates run);
  // A step taken back: the last run is it, shown with a minus, and the total goes back by it
  // (below 0 when the total was zeroed after the step). A step whose count is not known leaves
  // the total a bound only.
  void takeBack(RunTStates step);

  std::optional<RunTStates> last() const { return last_; }
  bool lastTakenBack() const { return lastBack_; }
  std::int64_t total() const { return total_; }
  bool totalExact() const { return totalExact_; }

  // The row: "T=", the last run's count ("?" when not known, "-" when no run was counted since
  // the reset, a minus before a step taken back), a blank, the total with "+" after it when it is a
  // lower bound. `running` is a run still going, shown as the last run and in the total. Counts
  // that do not fit `width` columns are rounded down to thousands (k), millions (M) and so on, the
  // larger first. Empty before the first run after a reset.
  std::string text(std::size_t width, std::optional<RunTStates> running = {}) const;

 private:
  std::optional<RunTStates> last_;
  bool lastBack_ = false;
  std::int64_t total_ = 0;
  bool totalExact_ = true;
  bool shown_ = false;
};

}  // namespace kavri
