#include "board/timer.h"

namespace kavri {

void Timer::configure(BoardMachine& machine, TimerSettings settings) {
  machine_ = &machine;
  settings_ = settings;
  machine.attach(*this);
  machine.withdrawInterrupt(*this);
  const bool on = settings.period > 0;
  machine.hookSteps(*this, on);
  machine.keepTime(*this, on);
  next_ = machine.tStates() + settings.period;
  ticks_ = 0;
}

bool Timer::afterStep(const CpuStep& step) {
  if (settings_.period == 0 || step.tStates < next_) return false;
  machine_->requestInterrupt(*this, settings_.dataBus);
  ticks_.fetch_add(1, std::memory_order_relaxed);
  next_ += settings_.period;
  // A step longer than the period (an LDIR under a very short one) ends several periods at
  // once: the interrupt is one request all the same.
  if (next_ <= step.tStates) next_ = step.tStates + settings_.period;
  return false;
}

}  // namespace kavri
