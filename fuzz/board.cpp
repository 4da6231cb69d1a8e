// Both channels of the simulated board, fed as the host feeds them.
//
// Input: chunks, each a header byte (bit 7: 0 run-control, 1 memory-access; bits 0-6: the number
// of bytes that follow) and its bytes. After each chunk the harness waits until the board has
// handled it and takes the replies of both channels, as the host would. A program the input
// starts runs at the board's normal pace until the input ends; then the board is switched off.
#include <array>
#include <chrono>
#include <string>

#include "board/board.h"
#include "fuzz/support.h"

namespace kavri::fuzz {

namespace {

// Far above what a chunk takes; a board that needs longer has stopped taking its input.
constexpr std::chrono::milliseconds kChunkLimit{2000};

void takeReplies(SerialPort& port) {
  std::array<std::uint8_t, 4096> buffer;
  while (port.receiveSome(buffer) > 0) {
  }
}

}  // namespace

void board(Input in) {
  Board board;
  SerialPort* channels[2] = {&board.runControl(), &board.memoryAccess()};
  std::size_t i = 0;
  while (i < in.size()) {
    const std::uint8_t header = in[i++];
    SerialPort& port = *channels[header >> 7];
    const std::size_t n = header & 0x7F;
    for (std::size_t k = 0; k < n && i < in.size(); ++k) port.send(in[i++]);
    if (!board.waitInputHandled(kChunkLimit))
      fail("the board did not handle its input within " + std::to_string(kChunkLimit.count()) +
           " ms");
    takeReplies(*channels[0]);
    takeReplies(*channels[1]);
  }
}

}  // namespace kavri::fuzz
