// The board's thread: the host's waits while the board is busy.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "board/board.h"
#include "link/monitor.h"

namespace kavri {
namespace {

using Steady = std::chrono::steady_clock;

void sendAll(SerialPort& ch, const std::vector<std::uint8_t>& bytes) {
  for (std::uint8_t b : bytes) ch.send(b);
}

TEST(BoardThread, AHostWaitEndsAtItsTimeOutWhileTheBoardWorks) {
  // An OUT whose port write takes 600 ms: the board is busy with the step all that time.
  std::atomic<bool> inside{false};
  BoardOptions options;
  options.clockMhz = 0;
  options.onPortWrite = [&](std::uint8_t port, std::uint8_t) {
    if (port != 0x10) return;
    inside = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  };
  Board board(options);
  // 9000h: OUT (10h),A; the register block starts there with SP 9FF0h.
  sendAll(board.memoryAccess(), {monitor::kWriteBlock, 0x00, 0x90, 0x02, 0x00, 0xD3, 0x10});
  sendAll(board.memoryAccess(),
          {monitor::kWriteBlock, 0x05, 0x81, 0x04, 0x00, 0x00, 0x90, 0xF0, 0x9F});
  board.runControl().send(monitor::kStep);
  const auto give = Steady::now() + std::chrono::seconds(2);
  while (!inside && Steady::now() < give) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(inside);

  for (SerialPort* ch : {&board.runControl(), &board.memoryAccess()}) {
    const auto t0 = Steady::now();
    EXPECT_FALSE(ch->waitByte(50));
    EXPECT_FALSE(ch->byteWaiting());
    EXPECT_LT(Steady::now() - t0, std::chrono::milliseconds(250));
  }
  // The step then ends as usual.
  ASSERT_TRUE(board.runControl().waitByte(2000));
  EXPECT_EQ(board.runControl().receive(), monitor::kAck);
}

}  // namespace
}  // namespace kavri
