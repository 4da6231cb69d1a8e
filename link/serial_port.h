#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "platform/clock.h"

namespace kavri {

// One serial line as the links see it. Every operation is non-blocking except waitByte(), which
// blocks (without using the processor) until a byte is waiting or the time has passed.
class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Programs the line for 115200 / divisor baud, 8 data bits, 2 stop bits, no parity. A divisor
  // of 0 is refused: the line keeps its last valid rate and the answer is false.
  virtual bool setUp(std::uint16_t divisor) = 0;
  virtual void send(std::uint8_t b) = 0;
  virtual bool byteWaiting() = 0;
  // The next waiting byte; 0 when none is waiting.
  virtual std::uint8_t receive() = 0;
  // True as soon as a byte is waiting; false when none arrived within ms milliseconds. With ms 0
  // it only looks.
  virtual bool waitByte(std::uint32_t ms) = 0;
  virtual void setDtr(bool on) = 0;
  // True while the other side is present (its DSR line is up).
  virtual bool dsr() = 0;
  // True when the far end is a monitor on a real line, which needs the links' fixed pauses (the
  // byte delay, the control-line pauses, the settling pauses of Real time and Capture) to keep
  // up. A line whose far end takes every byte in order at once, like the built-in board's
  // channels, answers false and the links skip those pauses; the bytes they send stay the same.
  virtual bool needsPacing() const { return true; }
  // A descriptor that polls readable while a byte is waiting and whose line stays up (its DSR
  // never drops), so that a long wait can watch it together with other input; -1 when the line
  // has none and is waited on with waitByte() and looked at now and then.
  virtual int readableFd() const { return -1; }

  // Takes up to dest.size() bytes that are already waiting; answers how many.
  virtual std::size_t receiveSome(std::span<std::uint8_t> dest) {
    std::size_t n = 0;
    while (n < dest.size() && byteWaiting()) dest[n++] = receive();
    return n;
  }
};

// A line whose far end lives in this process (the simulated board's channels, its console):
// there is no rate or control line to set, the far end is always present and takes every byte
// in order at once.
class InProcessPort : public SerialPort {
 public:
  bool setUp(std::uint16_t divisor) override { return divisor != 0; }
  void setDtr(bool) override {}
  bool dsr() override { return true; }
  bool needsPacing() const override { return false; }
};

// A 16-bit address or count of a monitor frame: low byte first.
inline void sendWord(SerialPort& port, std::uint16_t w) {
  port.send(lo(w));
  port.send(hi(w));
}

// The data of a block frame, after its header and count.
inline void sendBytes(SerialPort& port, std::span<const std::uint8_t> data) {
  for (std::uint8_t b : data) port.send(b);
}

// The fast block receive of both links: fills dest from its start, allowing each byte `ms`
// milliseconds to arrive. Answers how many bytes arrived (dest.size() when all did); the bytes
// already stored stay.
inline std::size_t receiveBlockFrom(SerialPort& port, std::span<std::uint8_t> dest,
                                    std::uint32_t ms) {
  std::size_t i = 0;
  while (i < dest.size()) {
    const std::size_t got = port.receiveSome(dest.subspan(i));
    i += got;
    if (got == 0 && i < dest.size() && !port.waitByte(ms)) break;
  }
  return i;
}

// More bytes than any reply and its late tail: a line still bringing bytes after this many is
// flooding the host, not finishing a reply.
inline constexpr std::size_t kDiscardLimit = 16384;

// Throws away the bytes waiting on the line; false when it was still bringing bytes after
// kDiscardLimit of them (the far end floods it), so a frame after it could not be told apart.
inline bool discardWaiting(SerialPort& port) {
  std::uint8_t sink[64];
  std::size_t thrown = 0;
  while (thrown < kDiscardLimit) {
    const std::size_t n = port.receiveSome(sink);
    if (n == 0) return true;
    thrown += n;
  }
  return !port.byteWaiting();
}

// A fixed pause of the links for a slow monitor; none on a line that needs no pacing.
inline void pace(SerialPort& port, Clock& clock, std::uint32_t ms) {
  if (port.needsPacing()) clock.delayMs(ms);
}

// A port number with nothing behind it: DSR is missing and nothing ever arrives.
class UnconnectedPort final : public SerialPort {
 public:
  bool setUp(std::uint16_t divisor) override { return divisor != 0; }
  void send(std::uint8_t) override {}
  bool byteWaiting() override { return false; }
  std::uint8_t receive() override { return 0; }
  bool waitByte(std::uint32_t) override { return false; }
  void setDtr(bool) override {}
  bool dsr() override { return false; }
};

}  // namespace kavri
