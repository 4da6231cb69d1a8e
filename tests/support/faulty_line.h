#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

#include "link/serial_port.h"

namespace kavri::testing {

// A line in front of one of the built-in board's channels that can go wrong while the program
// uses it, as a cable, an adapter or a board does: bytes lost both ways with DSR still up (cut),
// every byte the board sends replaced (garbage), a stream of bytes nobody asked for (flood), or
// the far end gone (hang-up). A wait on a line that brings nothing ends at once, as if its time
// had passed, so a test does not wait for real time-outs.
class FaultyLine final : public SerialPort {
 public:
  enum class Fault { kNone, kCut, kGarbage, kFlood, kHangUp };

  explicit FaultyLine(SerialPort& inner) : inner_(inner) {}

  void set(Fault fault, std::uint8_t byte = 0x15) {
    std::lock_guard lock(mu_);
    fault_ = fault;
    byte_ = byte;
  }
  Fault fault() const {
    std::lock_guard lock(mu_);
    return fault_;
  }
  // Runs before each byte the host sends goes on (or is lost): a test switches faults there.
  std::function<void(std::uint8_t)> beforeSend;
  // Bytes the host sent since the line was made, lost ones included.
  std::size_t sentCount() const { return sent_; }

  bool setUp(std::uint16_t divisor) override { return inner_.setUp(divisor); }
  void send(std::uint8_t b) override {
    ++sent_;
    if (beforeSend) beforeSend(b);
    const Fault f = fault();
    if (f == Fault::kCut || f == Fault::kHangUp) return;
    inner_.send(b);
  }
  bool byteWaiting() override {
    if (fault() == Fault::kFlood) return true;
    return !silent() && inner_.byteWaiting();
  }
  std::uint8_t receive() override {
    switch (fault()) {
      case Fault::kFlood:
        return byte_;
      case Fault::kGarbage:
        inner_.receive();
        return byte_;
      case Fault::kCut:
      case Fault::kHangUp:
        silent();
        return 0;
      default:
        return inner_.receive();
    }
  }
  bool waitByte(std::uint32_t ms) override {
    if (fault() == Fault::kFlood) return true;
    return !silent() && inner_.waitByte(ms);
  }
  void setDtr(bool on) override { inner_.setDtr(on); }
  bool dsr() override { return fault() != Fault::kHangUp && inner_.dsr(); }
  bool needsPacing() const override { return inner_.needsPacing(); }
  std::size_t receiveSome(std::span<std::uint8_t> dest) override {
    if (fault() == Fault::kNone) return inner_.receiveSome(dest);
    return SerialPort::receiveSome(dest);
  }

 private:
  // Whether nothing comes through; what the board sends meanwhile is lost.
  bool silent() {
    const Fault f = fault();
    if (f != Fault::kCut && f != Fault::kHangUp) return false;
    while (inner_.byteWaiting()) inner_.receive();
    return true;
  }

  SerialPort& inner_;
  mutable std::mutex mu_;
  Fault fault_ = Fault::kNone;
  std::uint8_t byte_ = 0x15;
  std::size_t sent_ = 0;
};

}  // namespace kavri::testing
