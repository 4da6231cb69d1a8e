/*
 * Time comes from the steady clock, so changes to the wall clock leave measured waits alone; only
 * differences between readings mean anything.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace kavri {

std::uint64_t SystemClock::nowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::delayMs(std::uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace kavri
