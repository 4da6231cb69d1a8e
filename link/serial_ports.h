#pragma once
#include <array>
#include <memory>
#include <string>

#include "base/opened.h"
#include "link/link_config.h"
#include "link/serial_device.h"
#include "link/serial_port.h"

namespace kavri {

// Which line each port number (0 = COM1 .. 3 = COM4) reaches. By default every number reaches the
// simulated board: the run-control link gets the board's run-control channel and the
// memory-access link its memory-access channel, whichever numbers they use. A host device named
// for a number is put behind it instead; both links then share that one device when they use the
// same number. The device is known by its path, so it can be opened again when it was missing or
// has gone away (a USB adapter that comes back when the board is power-cycled).
class SerialPorts {
 public:
  SerialPorts(SerialPort& boardRunControl, SerialPort& boardMemoryAccess);
  ~SerialPorts();

  // Names path as the device of port number n, closing what was open there, without opening
  // it: the number has nothing connected until reopen() opens it.
  void name(int n, const std::string& path, bool ignoreDsr);
  // Names path for n and opens it. On failure answers the reason for the user, with the port in
  // front ("COM3: cannot open ..."); the number then has nothing connected (DSR missing).
  Opened<void> attach(int n, const std::string& path, bool ignoreDsr);
  // Opens the device named for n again by its path when it is not open or no longer of use
  // through that path (hung up, or the path names another device now); a line in order is kept
  // as it is. Answers as attach() does; nothing to do (no device named) counts as opened.
  Opened<void> reopen(int n);

  SerialPort& runControlPort(int n);
  SerialPort& memoryAccessPort(int n);
  // While on, every byte sent to a device behind a number goes to the simulated board's channel
  // of the same kind too, so that the board does what the device's board is told; the replies
  // are the device's, the simulated board's are thrown away.
  void mirrorToBoard(bool on) { mirror_ = on; }
  bool mirroring() const { return mirror_; }
  bool attached(int n) const;
  // Whether a device is named for n.
  bool named(int n) const;

 private:
  SerialPort* device(int n);
  Opened<void> open(int n);

  // A device's line with the simulated board's channel beside it.
  class Mirrored final : public SerialPort {
   public:
    explicit Mirrored(SerialPort& board) : board_(board) {}
    SerialPort* device = nullptr;
    bool setUp(std::uint16_t divisor) override;
    void send(std::uint8_t b) override;
    bool byteWaiting() override { return device->byteWaiting(); }
    std::uint8_t receive() override;
    bool waitByte(std::uint32_t ms) override { return device->waitByte(ms); }
    void setDtr(bool on) override { device->setDtr(on); }
    bool dsr() override { return device->dsr(); }
    bool needsPacing() const override { return device->needsPacing(); }
    std::size_t receiveSome(std::span<std::uint8_t> dest) override;

   private:
    // The simulated board answers its copy of each frame on a thread of its own, and its two
    // channels are not ordered with each other: a byte of the device's answer is taken once the
    // simulated board has given its byte too, so a frame on one channel is done on both boards
    // before the next goes out on the other (a breakpoint planted before a Go starts).
    void keepInStep(std::size_t received);

    SerialPort& board_;
    bool behind_ = false;  // the simulated board did not answer within the bound
  };
  SerialPort& line(int n, SerialPort& board, std::array<Mirrored, kPortCount>& mirrored);

  SerialPort& boardRun_;
  SerialPort& boardMem_;
  bool mirror_ = false;
  std::array<Mirrored, kPortCount> runMirrored_, memMirrored_;
  std::array<std::unique_ptr<HostSerialLine>, kPortCount> devices_;
  std::array<std::string, kPortCount> paths_;  // the device named for each number, if any
  std::array<bool, kPortCount> ignoreDsr_{};
  UnconnectedPort none_;
};

}  // namespace kavri
