#pragma once
#include <cstdint>

namespace kavri {

// Time as the program sees it: the current time in milliseconds and millisecond pauses. The real
// clock sleeps; the virtual clock of the headless platform only moves its counter, so tests run
// delays, time-outs and paces instantly and deterministically.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t nowMs() = 0;
  virtual void delayMs(std::uint32_t ms) = 0;
};

class SystemClock final : public Clock {
 public:
  std::uint64_t nowMs() override;
  void delayMs(std::uint32_t ms) override;
};

class VirtualClock final : public Clock {
 public:
  std::uint64_t nowMs() override { return now_; }
  void delayMs(std::uint32_t ms) override { now_ += ms; }
  void advanceTo(std::uint64_t t) {
    if (t > now_) now_ = t;
  }

 private:
  std::uint64_t now_ = 0;
};

}  // namespace kavri
