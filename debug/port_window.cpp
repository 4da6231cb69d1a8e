/*
 * Supplies the port side of a CellWindow while keeping reads away from the excluded ports. Each
 * refresh rebuilds the excluded set, and that set then decides which cells are read, which show
 * "XX" and which may be edited. Since it is kept between refreshes, a change in the configured
 * range takes effect at the next read.
 */
#include "debug/port_window.h"

#include <algorithm>
#include <vector>

namespace kavri {

namespace {
constexpr CellWindow::Look kLook{PortWindow::kWindow,
                                 " I/O Ports ",
                                 2,
                                 0xFF,
                                 key::kAltF5,
                                 &Colours::portsFrame,
                                 &Colours::portsText,
                                 &Colours::portsSelected,
                                 &Colours::portsChanged};
}  // namespace

PortWindow::PortWindow(Screen& screen, Keyboard& keyboard, Menus& menus, FormHost& host,
                       MemoryAccessLink& link, Heap& heap, const StatusLine* status,
                       std::function<ExcludedPorts()> excluded)
    : CellWindow(kLook, screen, keyboard, menus, host, link, status),
      heap_(heap),
      range_(std::move(excluded)) {}

// The excluded set rebuilt from the configuration, then every run of ports outside it read with
// one mailbox exchange. The positions of excluded ports keep what the buffer held.
bool PortWindow::read() {
  // Taken before anything is changed: on refusal the excluded set, the cells and their arrived
  // marks stay as the last refresh left them, and there is nothing to give back.
  if (!heap_.take(kScratchSize)) {
    menus().errorBox(false, kNoScratch);
    return false;
  }
  std::vector<std::uint8_t> scratch(kScratchSize);
  const ExcludedPorts range = range_();
  excluded_.reset();
  // `p` is an int because a byte counter would wrap from 255 to 0 and never end the loop when hi
  // is 0xFF.
  for (int p = range.lo; p <= range.hi; ++p) excluded_.set(static_cast<std::size_t>(p));

  int i = 0;
  while (i < kCellCount) {
    if (excluded(static_cast<std::uint8_t>(at(i)))) {
      ++i;
      continue;
    }
    // With start port 0 and ports 4 to 7 excluded, the runs are cells 0 to 3 and 8 to 39: two
    // exchanges. The cell at `first` has already passed the test, so a run holds at least one
    // port.
    const int first = i;
    while (i < kCellCount && !excluded(static_cast<std::uint8_t>(at(i)))) ++i;
    const auto run = std::span(scratch).first(static_cast<std::size_t>(i - first));
    const bool served = link().readPorts(static_cast<std::uint8_t>(at(first)), run);
    std::ranges::copy(run, cells().begin() + first);
    // One exchange serves the whole run, so its cells are marked arrived or not together.
    for (int k = first; k < i; ++k) setArrived(k, served);
  }
  heap_.give(kScratchSize);
  return true;
}

std::string PortWindow::valueText(int index) const {
  if (excluded(static_cast<std::uint8_t>(at(index)))) return "XX";
  return CellWindow::valueText(index);
}

// Expects a cell that editable admits, as the exclusion is not tested again here. An unchanged
// value is read again straight into its cell through the one-byte span.
void PortWindow::store(int index, std::uint8_t typed, bool changed) {
  const auto port = static_cast<std::uint8_t>(at(index));
  const auto value = cells().subspan(static_cast<std::size_t>(index), 1);
  const bool served = changed ? link().writePort(port, typed) : link().readPorts(port, value);
  setArrived(index, served);
}

}  // namespace kavri
