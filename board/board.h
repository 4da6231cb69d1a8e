#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "link/monitor.h"
#include "link/serial_port.h"

struct _z80_cpu_context;

namespace kavri {

struct BoardOptions {
  double clockMhz = 4.0;  // pace of the CPU; 0 runs as fast as the host allows
  std::uint16_t registerBlock = monitor::kDefaultRegisterBlock;
  std::uint16_t realTimeStart = monitor::kDefaultRealTimeStart;
  // Sees every port write (OUT and the mailbox service), on the board's thread. It must not call
  // back into the board.
  std::function<void(std::uint8_t port, std::uint8_t value)> onPortWrite;
};

// A Z80 single-board computer with 64 KiB of RAM and its resident monitor. The CPU runs in the
// board's own thread; the host reaches the monitor through two serial channels, run-control and
// memory-access, whose host ends are the ports runControl() and memoryAccess().
class Board {
 public:
  enum class State { kIdle, kGo, kRealTime };
  static constexpr std::uint16_t kResetStackPointer = 0x9FEE;

  explicit Board(BoardOptions options = {});
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  SerialPort& runControl() { return channels_[kRun]; }
  SerialPort& memoryAccess() { return channels_[kMem]; }

  // Bytes arriving on the board's own serial channel (read through port 04h).
  void serialInput(std::span<const std::uint8_t> bytes);

  State state();
  // Waits until the board has handled every byte sent to it so far; false when it has not within
  // `limit`. For harnesses that feed the channels and must know the bytes were taken.
  bool waitInputHandled(std::chrono::milliseconds limit);
  std::uint64_t instructions() const { return instructions_.load(std::memory_order_relaxed); }
  std::uint64_t tStates() const { return tStates_.load(std::memory_order_relaxed); }

 private:
  static constexpr int kRun = 0, kMem = 1;

  class Channel final : public SerialPort {
   public:
    Channel(Board& board, int index) : board_(board), index_(index) {}
    bool setUp(std::uint16_t divisor) override { return divisor != 0; }
    void send(std::uint8_t b) override;
    bool byteWaiting() override;
    std::uint8_t receive() override;
    bool waitByte(std::uint32_t ms) override;
    void setDtr(bool) override {}
    bool dsr() override { return true; }
    std::size_t receiveSome(std::span<std::uint8_t> dest) override;

   private:
    Board& board_;
    int index_;
  };

  // Frame reassembly of one channel.
  struct Parser {
    enum class Step { kCommand, kAfterReset, kSub, kArgs, kData } step = Step::kCommand;
    std::uint8_t command = 0;
    std::array<std::uint8_t, 4> args{};
    int have = 0, need = 0;
    std::uint16_t addr = 0;
    std::uint32_t remaining = 0;
  };

  void threadMain();
  void processInput();
  void feedRunControl(std::uint8_t b);
  void feedMemoryAccess(std::uint8_t b);
  enum class MemOp { kReadByte, kWriteByte, kWriteBlock, kReadBlock };
  // True when `b` completes the frame's arguments.
  bool collectArgument(Parser& p, std::uint8_t b);
  void storeData(Parser& p, std::uint8_t b);
  void serveMemory(Parser& p, int channel, MemOp op);
  static std::optional<MemOp> memOpOf(int channel, std::uint8_t command);
  void reply(int channel, std::uint8_t b);
  void powerOn();
  void monitorReset();
  void loadCpu(std::uint16_t pc);
  void storeCpu(bool writeStack);
  void stepInstruction();
  void startProgram(State s, std::uint16_t pc);
  void stopProgram();
  void runSlice(std::uint64_t budget, bool& breakpoint);
  void mailboxService();
  std::uint8_t portIn(std::uint8_t port);
  void portOut(std::uint8_t port, std::uint8_t value);
  std::uint16_t memWord(std::uint16_t addr) const;
  void setMemWord(std::uint16_t addr, std::uint16_t v);

  static std::uint8_t cbMemRead(_z80_cpu_context*, std::uint16_t addr, int, void* self);
  static void cbMemWrite(_z80_cpu_context*, std::uint16_t addr, std::uint8_t v, void* self);
  static std::uint8_t cbPortRead(_z80_cpu_context*, std::uint16_t port, void* self);
  static void cbPortWrite(_z80_cpu_context*, std::uint16_t port, std::uint8_t v, void* self);
  static std::uint8_t cbIntRead(_z80_cpu_context*, void* self);

  const BoardOptions options_;
  _z80_cpu_context* cpu_ = nullptr;
  // RAM, CPU, latches and parsers belong to the board thread; the host reaches them only through
  // the channel queues.
  std::array<std::uint8_t, 0x10000> mem_{};
  std::array<std::uint8_t, 256> latch_{};
  Parser run_, memp_;
  std::uint8_t controlBits_ = 0;
  bool atBoundary_ = true;

  std::mutex mu_;  // guards the queues, state_ and quit_
  std::condition_variable boardCv_, hostCv_;
  // Bytes to the board in their order of arrival, each with its channel; replies per channel.
  std::deque<std::pair<int, std::uint8_t>> in_;
  std::array<std::deque<std::uint8_t>, 2> out_;
  State state_ = State::kIdle;
  bool quit_ = false;

  std::mutex serialMu_;
  std::deque<std::uint8_t> serialIn_;

  std::atomic<std::uint64_t> instructions_{0}, tStates_{0};
  std::array<Channel, 2> channels_{Channel(*this, kRun), Channel(*this, kMem)};
  std::thread thread_;
};

}  // namespace kavri
