// Both channels of the simulated board's monitor, fed as the host feeds them.
//
// Input: chunks, each a header byte and its bytes. Header bit 7 picks the channel (0 run
// control, 1 memory access), bits 0-6 say how many bytes follow; a chunk of no bytes is a pause
// longer than the monitor's frame pause. The bytes of a chunk arrive in the same millisecond;
// after each chunk the CPU runs a millisecond's worth of T-states, as it would while the host
// waits for the reply. The machine runs on the caller's thread, so every input gives the same run.
#include <string>

#include "board/machine.h"
#include "fuzz/support.h"

namespace kavri::fuzz {

namespace {

constexpr std::uint64_t kSliceT = 4000;  // one millisecond at 4 MHz

}  // namespace

void board(Input in) {
  BoardMachine machine({}, [](int channel, std::span<const std::uint8_t>) {
    if (channel != BoardMachine::kRunControl && channel != BoardMachine::kMemoryAccess)
      fail("a reply on channel " + std::to_string(channel));
  });
  std::uint64_t nowMs = 1;
  std::size_t i = 0;
  while (i < in.size()) {
    const std::uint8_t header = in[i++];
    const int channel = header >> 7 ? BoardMachine::kMemoryAccess : BoardMachine::kRunControl;
    const std::size_t n = header & 0x7F;
    if (n == 0) nowMs += BoardMachine::kFramePauseMs + 1;
    for (std::size_t k = 0; k < n && i < in.size(); ++k) machine.input(channel, in[i++], nowMs);
    if (machine.running()) machine.run(kSliceT);
    ++nowMs;
  }
}

}  // namespace kavri::fuzz
