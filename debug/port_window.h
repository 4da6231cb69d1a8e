#pragma once
#include <bitset>
#include <functional>

#include "debug/cell_window.h"
#include "platform/heap.h"

namespace kavri {

// Lo Port and Hi Port: the ports from lo to hi inclusive are never read (reading some ports
// changes the hardware); none when lo > hi.
struct ExcludedPorts {
  std::uint8_t lo = 0x04, hi = 0x07;
};

// The I/O port window: the values of 40 consecutive ports from the start port, read through the
// monitor's mailbox, one exchange for every run of ports outside the excluded range; the
// excluded ports show "XX". Ed Port writes a changed value to its port at once.
class PortWindow final : public CellWindow {
 public:
  static constexpr WindowRect kWindow{42, 18, 70, 24};
  // The scratch the runs are read into, taken from the heap for the time of a refresh.
  static constexpr std::size_t kScratchSize = 8000;
  static constexpr std::string_view kNoScratch =
      "Not enough memory to read the I/O ports: the window is not refreshed";

  // `excluded` gives the range from the configuration; it is asked at every refresh.
  PortWindow(Screen& screen, Keyboard& keyboard, Menus& menus, FormHost& host,
             MemoryAccessLink& link, Heap& heap, const StatusLine* status,
             std::function<ExcludedPorts()> excluded);

  bool excluded(std::uint8_t port) const { return excluded_.test(port); }

 private:
  bool read() override;
  std::string valueText(int index) const override;
  bool editable(int index) const override {
    return !excluded(static_cast<std::uint8_t>(at(index)));
  }
  void store(int index, std::uint8_t typed, bool changed) override;

  Heap& heap_;
  std::function<ExcludedPorts()> range_;
  std::bitset<256> excluded_;
};

}  // namespace kavri
