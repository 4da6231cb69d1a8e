#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/serial_port.h"

struct sp_port;

namespace kavri {

// Opens a serial device of the host and programs it for 9600 baud, 8 data bits, 2 stop bits, no
// parity, DTR on. A line with modem-control signals becomes a LibserialportLine; a pseudo-terminal,
// which libserialport cannot open (its open insists on the modem-control ioctls a pty lacks),
// becomes a TermiosLine with the same settings. On failure answers null and puts the reason into
// error. With ignoreDsr the line counts as present whatever its DSR line says.
//
// On both, a hang-up of the other end (the device unplugged, the pseudo-terminal's far side
// closed) is a line failure: dsr() answers false, and waitByte() waits out its time instead of
// returning at once, so no wait loop spins on a dead line.
std::unique_ptr<SerialPort> openSerialDevice(const std::string& path, bool ignoreDsr,
                                             std::string& error);

// A real serial line through libserialport.
class LibserialportLine final : public SerialPort {
 public:
  // Takes over an open, configured port.
  LibserialportLine(sp_port* port, bool ignoreDsr);
  ~LibserialportLine() override;
  LibserialportLine(const LibserialportLine&) = delete;
  LibserialportLine& operator=(const LibserialportLine&) = delete;

  bool setUp(std::uint16_t divisor) override;
  void send(std::uint8_t b) override;
  bool byteWaiting() override;
  std::uint8_t receive() override;
  bool waitByte(std::uint32_t ms) override;
  void setDtr(bool on) override;
  bool dsr() override;
  std::size_t receiveSome(std::span<std::uint8_t> dest) override;

 private:
  bool hungUp() const;

  sp_port* port_;
  bool ignoreDsr_;
};

// A pseudo-terminal (or any terminal without modem lines) through termios. Without modem lines
// DSR counts as present while the far end is there.
class TermiosLine final : public SerialPort {
 public:
  // Takes over an open, configured descriptor.
  TermiosLine(int fd, bool ignoreDsr);
  ~TermiosLine() override;
  TermiosLine(const TermiosLine&) = delete;
  TermiosLine& operator=(const TermiosLine&) = delete;

  bool setUp(std::uint16_t divisor) override;
  void send(std::uint8_t b) override;
  bool byteWaiting() override;
  std::uint8_t receive() override;
  bool waitByte(std::uint32_t ms) override;
  void setDtr(bool on) override;
  bool dsr() override;
  std::size_t receiveSome(std::span<std::uint8_t> dest) override;

 private:
  // Reads ahead what has arrived, waiting up to timeoutMs for the first byte; false when nothing
  // is there.
  bool fill(std::uint32_t timeoutMs);

  int fd_;
  bool ignoreDsr_;
  std::vector<std::uint8_t> buf_;  // bytes read ahead
  std::size_t bufPos_ = 0;
};

}  // namespace kavri
