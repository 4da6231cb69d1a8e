// The board's thread: the host's waits while the board is busy.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "board/board.h"
#include "board/device.h"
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

// Devices wired in before the thread starts are on the board's ports from the first step.
TEST(BoardThread, DevicesAttachedAtConstructionServeTheirPorts) {
  struct Latch : BoardDevice {
    std::atomic<int> written{-1};
    std::uint8_t portIn(std::uint8_t) override { return 0x5A; }
    void portOut(std::uint8_t, std::uint8_t v) override { written = v; }
  } latch;
  BoardOptions options;
  options.clockMhz = 0;
  Board board(options, [&](BoardMachine& m) {
    m.attach(latch);
    m.claimPorts(latch, 0x80);
  });
  // 9000h: IN A,(80h) / OUT (80h),A; the register block starts there with SP 9FF0h.
  sendAll(board.memoryAccess(),
          {monitor::kWriteBlock, 0x00, 0x90, 0x04, 0x00, 0xDB, 0x80, 0xD3, 0x80});
  sendAll(board.memoryAccess(),
          {monitor::kWriteBlock, 0x05, 0x81, 0x04, 0x00, 0x00, 0x90, 0xF0, 0x9F});
  for (int step = 0; step < 2; ++step) {
    board.runControl().send(monitor::kStep);
    ASSERT_TRUE(board.runControl().waitByte(2000));
    EXPECT_EQ(board.runControl().receive(), monitor::kAck);
  }
  EXPECT_EQ(latch.written, 0x5A);
}

}  // namespace
}  // namespace kavri
