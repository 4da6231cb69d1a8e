#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "board/machine.h"
#include "link/serial_port.h"

namespace kavri {

// A Z80 single-board computer with 64 KiB of RAM and its resident monitor: a BoardMachine driven
// by a thread of its own at the pace of BoardOptions::clockMhz. The host reaches the monitor
// through two serial channels, run-control and memory-access, whose host ends are the ports
// runControl() and memoryAccess().
class Board {
 public:
  using State = BoardMachine::State;
  static constexpr std::uint16_t kResetStackPointer = BoardMachine::kResetStackPointer;

  // attachDevices, when given, wires devices to the machine (BoardMachine::attach and the
  // rest) before the board's thread starts; the devices must outlive the board.
  explicit Board(BoardOptions options = {},
                 const std::function<void(BoardMachine&)>& attachDevices = {});
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  SerialPort& runControl() { return channels_[kRun]; }
  SerialPort& memoryAccess() { return channels_[kMem]; }

  // Bytes arriving on the board's own serial channel (read through port 04h).
  void serialInput(std::span<const std::uint8_t> bytes);

  // Runs `work` on the board's thread between two of its slices and waits for it: how the owner
  // of a device or journal reaches it and the machine (BoardMachine::restore, a debugger's
  // watches and the rest). `work` must not call back into the Board.
  void call(const std::function<void(BoardMachine&)>& work);

  // Runs the CPU as fast as the host allows while set, at the clock's pace again when cleared.
  void runUnpaced(bool on) { unpaced_.store(on, std::memory_order_relaxed); }

  State state() const { return machine_.state(); }
  // Waits, on the host's real clock as the channels' waits do, until the bytes sent so far have
  // reached the machine and it is between runs, or `ms` have passed; true when it is.
  bool waitIdle(std::uint32_t ms);
  std::uint64_t instructions() const { return machine_.instructions(); }
  std::uint64_t tStates() const { return machine_.tStates(); }
  std::uint64_t interrupts() const { return machine_.interrupts(); }
  BoardMachine::Interrupt lastInterrupt() const { return machine_.lastInterrupt(); }

 private:
  static constexpr int kRun = BoardMachine::kRunControl, kMem = BoardMachine::kMemoryAccess;
  static constexpr int kSerial = 2;  // the board's own serial channel, in the input queue

  class Channel final : public InProcessPort {
   public:
    Channel(Board& board, int index) : board_(board), index_(index) {}
    void send(std::uint8_t b) override;
    bool byteWaiting() override;
    std::uint8_t receive() override;
    bool waitByte(std::uint32_t ms) override;
    std::size_t receiveSome(std::span<std::uint8_t> dest) override;
    int readableFd() const override { return board_.readable_[static_cast<std::size_t>(index_)]; }

   private:
    Board& board_;
    int index_;
  };

  struct Input {
    int channel;
    std::uint8_t byte;
    std::uint64_t atMs;  // arrival, on the steady clock
  };

  struct Held {
    int channel;
    std::vector<std::uint8_t> bytes;
  };

  void threadMain();
  // Under mu_: replies appended to a channel's queue, and its descriptor made readable.
  void queueReply(int channel, std::span<const std::uint8_t> bytes);
  // Under mu_, after bytes were taken from a channel's queue: not readable once it is empty.
  void taken(int channel);
  // Hands the host a reply, or holds it while holding_ (a paced run, on the board's thread).
  void publish(int channel, std::span<const std::uint8_t> bytes);

  // The queues are all the host and the board's thread share. The thread takes the input out and
  // works on it, and runs the CPU, without holding mu_, so the host never waits on the CPU.
  std::mutex mu_;
  std::mutex callMu_;
  std::condition_variable boardCv_, hostCv_;
  std::vector<Input> in_;  // bytes to the board in their order of arrival, each with its channel
  const std::function<void(BoardMachine&)>* work_ = nullptr;  // a call() waiting for the thread
  std::array<std::deque<std::uint8_t>, 2> out_;               // replies per channel
  // Per channel an eventfd that polls readable while its replies wait (-1 if none was had).
  std::array<int, 2> readable_{-1, -1};
  bool quit_ = false;

  const double clockMhz_;
  std::atomic<bool> unpaced_{false};
  // The board's thread's own: replies made during a paced run, held until the run's end is due.
  bool holding_ = false;
  std::vector<Held> held_;
  BoardMachine machine_;  // the board's thread alone works on it
  std::array<Channel, 2> channels_{Channel(*this, kRun), Channel(*this, kMem)};
  std::thread thread_;
};

}  // namespace kavri
