#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "link/link_config.h"

namespace kavri {

// Target memory the resident monitor needs for itself. A program written there breaks the next
// reset, step or port exchange in ways the program itself cannot show, so the user is told.
struct MonitorArea {
  std::uint16_t first = 0;
  std::uint16_t last = 0;  // inclusive
  std::string_view use;
};

// The first area that `length` bytes written from `address` touch, in the order: the monitor's
// code with its restart vectors, the port mailbox's data area and its three control bytes, the
// register block at PBufReg and the Real time start address at Addr Rtg (under `config`). The
// bytes wrap past FFFFh as the target's address counter does.
std::optional<MonitorArea> monitorAreaHit(const LinkConfig& config, std::uint16_t address,
                                          std::size_t length);

}  // namespace kavri
