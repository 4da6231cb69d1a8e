#include "link/monitor_areas.h"

#include <array>

#include "link/monitor.h"
#include "link/register_block.h"

namespace kavri {

namespace {
constexpr std::size_t kAddressSpace = 0x10000;
constexpr std::size_t kMonitorAreaCount = 5;

// Whether the area holds an address of [start, start + length) taken modulo 64 KiB.
bool touches(const MonitorArea& area, std::uint16_t start, std::size_t length) {
  if (length == 0) return false;
  if (length >= kAddressSpace) return true;
  // Two stretches of a circle meet when either begins inside the other.
  const std::size_t areaLength = static_cast<std::uint16_t>(area.last - area.first) + 1U;
  return static_cast<std::uint16_t>(area.first - start) < length ||
         static_cast<std::uint16_t>(start - area.first) < areaLength;
}

// The areas under a configuration, in the order monitorAreaHit tries them.
std::array<MonitorArea, kMonitorAreaCount> monitorAreas(const LinkConfig& config) {
  const auto upTo = [](std::uint16_t first, std::size_t size) {
    return static_cast<std::uint16_t>(first + size - 1);
  };
  return {{
      {0x0000, upTo(0x0000, monitor::kCodeSize), "monitor code"},
      {monitor::kMailboxData, upTo(monitor::kMailboxData, monitor::kMailboxDataSize),
       "port mailbox"},
      {monitor::kMailboxCommand, monitor::kMailboxPortCount, "port mailbox"},
      {config.pBufReg, upTo(config.pBufReg, RegisterBlock::kSize), "PBufReg"},
      {config.addrRtg, upTo(config.addrRtg, 2), "Addr Rtg"},
  }};
}

}  // namespace

std::optional<MonitorArea> monitorAreaHit(const LinkConfig& config, std::uint16_t address,
                                          std::size_t length) {
  for (const MonitorArea& area : monitorAreas(config))
    if (touches(area, address, length)) return area;
  return std::nullopt;
}

}  // namespace kavri
