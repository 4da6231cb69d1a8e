#pragma once
#include <cstdint>
#include <optional>

namespace kavri {

// The pace of a running program on the board's thread: how many T-states a slice runs at once,
// when the thread may run the next one, and when the T-states run so far are due on the nominal
// clock (what a reply made by the run waits for). Times are nanoseconds of any monotonic clock;
// the pacer itself never reads one.
//
//   Pacer p(4.0);
//   p.restart(now);
//   loop: if (auto until = p.waitUntil(now)) sleep until *until;
//         else p.ran(machine.run(p.sliceTStates()));   // replies wait for p.due()
//
// A slice is kSliceNs of nominal time: the thread wakes once per slice, and the T-states run up
// to any moment are ahead of the nominal clock by less than one slice, so over any second the
// pace holds to within kSliceNs / 1 s.
class Pacer {
 public:
  static constexpr std::uint64_t kSliceNs = 8'000'000;
  // A pace that falls further behind than this (the host was busy, the machine suspended) starts
  // afresh instead of catching up in a burst.
  static constexpr std::uint64_t kMaxLagNs = 50'000'000;

  explicit Pacer(double clockMhz)
      : nsPerT_(1000.0 / clockMhz),
        slice_(static_cast<std::uint64_t>(static_cast<double>(kSliceNs) / nsPerT_)) {
    if (slice_ == 0) slice_ = 1;
  }

  std::uint64_t sliceTStates() const { return slice_; }

  // Counts from `now` afresh, nothing run yet.
  void restart(std::uint64_t now) {
    start_ = now;
    ran_ = 0;
  }
  // T-states run since the restart.
  void ran(std::uint64_t tStates) { ran_ += tStates; }
  // When the T-states run so far are due (exact below 2^53 T-states).
  std::uint64_t due() const {
    return start_ + static_cast<std::uint64_t>(static_cast<double>(ran_) * nsPerT_);
  }
  // Nothing when the next slice may run at `now`, else the time to wait until. Far behind, the
  // pace starts afresh at `now`.
  std::optional<std::uint64_t> waitUntil(std::uint64_t now) {
    const std::uint64_t d = due();
    if (now < d) return d;
    if (now - d > kMaxLagNs) restart(now);
    return std::nullopt;
  }

 private:
  double nsPerT_;
  std::uint64_t slice_;
  std::uint64_t start_ = 0;
  std::uint64_t ran_ = 0;
};

}  // namespace kavri
