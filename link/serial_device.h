#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/serial_port.h"

struct sp_port;

namespace kavri {

// A serial device of the host. Real serial lines go through libserialport. A pseudo-terminal has
// no modem-control lines, which libserialport refuses to open; such a device is driven through
// termios directly with the same line settings, and counts as DSR present.
class SerialDevice final : public SerialPort {
 public:
  // Opens path and programs it for 9600 baud with DTR on. On failure answers null and puts the
  // reason into error. With ignoreDsr the device counts as present whatever its DSR line says.
  static std::unique_ptr<SerialDevice> open(const std::string& path, bool ignoreDsr,
                                            std::string& error);
  ~SerialDevice() override;
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  bool setUp(std::uint16_t divisor) override;
  void send(std::uint8_t b) override;
  bool byteWaiting() override;
  std::uint8_t receive() override;
  bool waitByte(std::uint32_t ms) override;
  void setDtr(bool on) override;
  bool dsr() override;
  std::size_t receiveSome(std::span<std::uint8_t> dest) override;

  // True when the device runs through termios (no modem lines).
  bool withoutModemLines() const { return sp_ == nullptr; }

 private:
  SerialDevice() = default;
  bool fill(int timeoutMs);

  sp_port* sp_ = nullptr;  // libserialport handle, or null for the termios path
  int fd_ = -1;            // termios path
  bool ignoreDsr_ = false;
  std::vector<std::uint8_t> buf_;  // bytes read ahead on the termios path
  std::size_t bufPos_ = 0;
};

}  // namespace kavri
