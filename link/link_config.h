#pragma once
#include <cstdint>

#include "link/monitor.h"

namespace kavri {

// The configuration values the links read, as the forms hold them.
struct LinkConfig {
  std::uint8_t comPort = 1;       // Com-Port: run-control port number, 0 = COM1 .. 3 = COM4
  std::uint8_t baudDivisor = 12;  // Baud.Rate: 115200 / divisor baud
  std::uint16_t timeOut = 1000;   // TimeOut: reply time-out in polls
  std::uint16_t pBufReg = monitor::kDefaultRegisterBlock;  // PBufReg
  std::uint16_t addrRtg = monitor::kDefaultRealTimeStart;  // Addr Rtg
};

// Time-outs are counted in status polls; on this host one poll stands for a quarter of a
// millisecond. A count of 1 (or 0) times out at once; 1000 polls wait 250 ms, the 10000 of a step
// reply 2.5 s, the largest TimeOut (32000) 8 s.
constexpr std::uint32_t pollsToMs(std::uint32_t polls) {
  return polls <= 1 ? 0 : polls / 4;
}

inline constexpr std::uint16_t kStartTimeOut = 5000;
inline constexpr std::uint16_t kStepTimeOut = 10000;
inline constexpr std::uint16_t kMemoryTimeOut = 1000;
inline constexpr std::uint8_t kPortCount = 4;

}  // namespace kavri
