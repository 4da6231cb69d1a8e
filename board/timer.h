#pragma once
#include <atomic>
#include <cstdint>

#include "board/device.h"
#include "board/machine.h"

namespace kavri {

// What the timer is set to: a period in T-states (0: off) and the byte it puts on the data bus
// when its interrupt is taken (the opcode in IM 0, the vector's low byte in IM 2).
struct TimerSettings {
  std::uint32_t period = 0;
  std::uint8_t dataBus = 0xFF;
};

// A timer on the built-in board: every `period` T-states of the CPU it raises the maskable
// interrupt, which holds until the CPU takes it; ticks while a request is still held are one
// request, as a level line would be. It counts the CPU's T-states, so it runs through HALT and
// stands still while no program runs.
class Timer final : public BoardDevice {
 public:
  // Attaches it to `machine` (again, with new settings: the count starts afresh from now). On the
  // machine's thread, or before the board's thread starts.
  void configure(BoardMachine& machine, TimerSettings settings);

  bool afterStep(const CpuStep& step) override;

  // The periods that have ended since it was configured; any thread.
  std::uint64_t ticks() const { return ticks_.load(std::memory_order_relaxed); }

 private:
  BoardMachine* machine_ = nullptr;
  TimerSettings settings_;
  std::uint64_t next_ = 0;  // the machine's T-state count of the next tick
  std::atomic<std::uint64_t> ticks_{0};
};

}  // namespace kavri
