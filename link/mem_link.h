#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "base/target_buffer.h"
#include "link/link_config.h"
#include "link/link_ui.h"
#include "link/patch_ledger.h"
#include "link/serial_ports.h"
#include "platform/clock.h"

namespace kavri {

// The memory-access link: target memory and I/O ports, on its own fixed port (COM1) with its own
// parameter block. It owns the target data buffer.
class MemoryAccessLink {
 public:
  static constexpr std::uint8_t kPortNumber = 0;
  static constexpr std::uint32_t kByteDelayMs = 2;
  // Passes of the mailbox wait before it gives up with "TimeOut".
  static constexpr int kMailboxPasses = 200;

  MemoryAccessLink(SerialPorts& ports, LinkUi& ui, Clock& clock);

  // The breakpoint bytes the run-control link patched and has not seen restored: every memory
  // frame puts them back first, so no read shows the breakpoint opcode as the program's byte.
  void sharePatches(PatchLedger* ledger) { patches_ = ledger; }

  // Byte layer. The line check at the start of every frame also throws away every byte waiting.
  void checkLine();
  void sendByte(std::uint8_t b);
  std::uint8_t receiveByte();
  // The bytes that arrived, from dest's start; fewer than dest.size() after a time-out.
  std::size_t receiveBlock(std::span<std::uint8_t> dest);
  bool failed() const { return failed_; }

  // Frames.
  void controlLines();
  std::uint8_t controlBits() const;
  void setControlBit(int bit, bool on) { bits_[bit & 3] = on ? 1 : 0; }
  void writeMemoryByte(std::uint16_t addr, std::uint8_t b);
  std::uint8_t readMemoryByte(std::uint16_t addr);
  void writeMemoryBlock(std::uint16_t addr, std::span<const std::uint8_t> data);
  // The bytes that arrived into dest, from its start: all of them (up to 7FFFh) unless the line
  // failed (0 when the frame could not start, the bytes before the time-out otherwise).
  std::size_t readMemoryBlock(std::uint16_t addr, std::span<std::uint8_t> dest);

  // Ports through the mailbox; n = data.size(), 1 to 255. They leave the failure flag clear and
  // answer whether the monitor served the request.
  bool readPorts(std::uint8_t first, std::span<std::uint8_t> dest);
  bool writePorts(std::uint8_t first, std::span<const std::uint8_t> source);
  std::uint8_t readPort(std::uint8_t p);
  bool writePort(std::uint8_t p, std::uint8_t b);  // whether the monitor served it

  std::span<std::uint8_t, kTargetDataBufferSize> dataBuffer() { return data_; }

 private:
  SerialPort& port() { return ports_.memoryAccessPort(kPortNumber); }
  bool lineUp();
  void lineFailure();
  void timeOutFailure();
  void sendHeader(std::uint8_t cmd, std::uint16_t addr);
  bool mailboxWait();
  bool requestPorts(std::uint8_t first, std::uint8_t n, std::span<const std::uint8_t> values,
                    std::uint8_t command);
  // Writes back and reads again every listed original; false when the line failed doing it.
  bool restorePatches();

  SerialPorts& ports_;
  LinkUi& ui_;
  Clock& clock_;
  std::array<std::uint8_t, 4> bits_{0, 0, 0, 1};
  bool failed_ = false;
  bool exitChosen_ = false;  // an error box of this link was left with Esc
  PatchLedger* patches_ = nullptr;
  bool restoring_ = false;
  std::array<std::uint8_t, kTargetDataBufferSize> data_{};
};

}  // namespace kavri
