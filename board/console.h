#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>

#include "board/device.h"
#include "board/machine.h"
#include "link/serial_port.h"

namespace kavri {

// The console's two ports. Their default sits beside the board's serial channel (04h data, 05h
// status), inside the range the port window never reads (Lo Port 04 to Hi Port 07), so a refresh
// of that window takes no key from the program.
struct ConsolePorts {
  static constexpr std::uint8_t kDefaultData = 0x06, kDefaultStatus = 0x07;
  std::uint8_t data = kDefaultData;
  std::uint8_t status = kDefaultStatus;
};

// A serial console on the built-in board. The program writes a character to the data port and
// reads a typed one from it; the status port reads bit 0 set while a typed character waits and
// bit 2 set (always) when a character may be written, as the board's serial channel does.
// The host end is a serial line (`line()`): what the program wrote is received there, and what
// is sent there is typed to the program. That end is safe from any thread; the ports are the
// machine's thread's.
class ConsoleDevice final : public BoardDevice {
 public:
  static constexpr std::uint8_t kKeyWaiting = 0x01, kReadyToWrite = 0x04;
  // Output the host has not taken yet is kept up to this many bytes; the oldest go first and the
  // count of those dropped is kept (dropped()).
  static constexpr std::size_t kOutputLimit = 1 << 16;

  ConsoleDevice() : line_(*this) {}

  // Attaches it to `machine` on `ports` (again: the old ports go back to the latches). On the
  // machine's thread, or before the board's thread starts. Equal ports are refused (false),
  // the device left as it was.
  bool configure(BoardMachine& machine, ConsolePorts ports);

  std::uint8_t portIn(std::uint8_t port) override;
  void portOut(std::uint8_t port, std::uint8_t value) override;

  SerialPort& line() { return line_; }
  // Output bytes dropped because the host did not take them in time.
  std::uint64_t dropped() const;

 private:
  class Line final : public InProcessPort {
   public:
    explicit Line(ConsoleDevice& c) : c_(c) {}
    void send(std::uint8_t b) override;
    bool byteWaiting() override;
    std::uint8_t receive() override;
    bool waitByte(std::uint32_t ms) override;
    std::size_t receiveSome(std::span<std::uint8_t> dest) override;

   private:
    ConsoleDevice& c_;
  };

  ConsolePorts ports_;
  bool configured_ = false;
  mutable std::mutex mu_;
  std::condition_variable outCv_;
  std::deque<std::uint8_t> in_, out_;  // typed to the program; written by it
  std::uint64_t dropped_ = 0;
  Line line_;
};

}  // namespace kavri
