/*
 * Reads and writes target memory and ports over the serial line. A memory frame first puts back
 * the listed breakpoint bytes, then checks the line and drops stale input, then sends command,
 * address and data. Port access uses a mailbox in target memory: requestPorts() fills it,
 * mailboxWait() toggles a control bit until the command byte reads 0, and values read are fetched
 * as a block. failed_ tells only of the latest step, so it has to be tested before the next frame
 * clears it.
 */
#include "link/mem_link.h"

#include <algorithm>

#include "link/monitor.h"

namespace kavri {
namespace {
constexpr std::uint32_t kControlPauseMs = 5;
}  // namespace

MemoryAccessLink::MemoryAccessLink(SerialPorts& ports, LinkUi& ui, Clock& clock)
    : ports_(ports), ui_(ui), clock_(clock) {}

void MemoryAccessLink::lineFailure() {
  failed_ = true;
  ui_.errorBox(false, kMsgLineFailure);
  // The answer counts only while boxes are enabled: a box that was not shown sets no new command,
  // and an older kExit could still be selected.
  if (ui_.errorBoxesEnabled() && ui_.selectedCommand() == LinkCommand::kExit) exitChosen_ = true;
}

void MemoryAccessLink::timeOutFailure() {
  failed_ = true;
  ui_.errorBox(false, kMsgTimeOut);
  if (ui_.errorBoxesEnabled() && ui_.selectedCommand() == LinkCommand::kExit) exitChosen_ = true;
}

bool MemoryAccessLink::lineUp() {
  // Cleared first, so that an earlier failure does not block this frame.
  failed_ = false;
  port().setDtr(true);
  if (port().dsr()) return true;
  lineFailure();
  return false;
}

void MemoryAccessLink::checkLine() {
  if (!lineUp()) return;
  // Whatever waits before a frame is stale: the late tail of a reply that timed out, say. A line
  // that never falls quiet floods the host: no reply on it could be trusted.
  if (!discardWaiting(port())) {
    failed_ = true;
    ui_.errorBox(false, kMsgBadReply);
    if (ui_.errorBoxesEnabled() && ui_.selectedCommand() == LinkCommand::kExit) exitChosen_ = true;
  }
}

void MemoryAccessLink::sendByte(std::uint8_t b) {
  checkLine();
  if (failed_) return;
  port().send(b);
  pace(port(), clock_, kByteDelayMs);
}

std::uint8_t MemoryAccessLink::receiveByte() {
  // The check before a reply must not take the reply away: DSR only, no discard.
  if (!lineUp()) return 0;
  // 1000 polls make a wait of 1000 / 4 = 250 ms. The 0 returned after a time-out may equal a real
  // byte; failed_ tells them apart.
  if (kMemoryTimeOut <= 1 || !port().waitByte(pollsToMs(kMemoryTimeOut))) {
    timeOutFailure();
    return 0;
  }
  failed_ = false;
  return port().receive();
}

std::size_t MemoryAccessLink::receiveBlock(std::span<std::uint8_t> dest) {
  const std::size_t got = receiveBlockFrom(port(), dest, pollsToMs(kMemoryTimeOut));
  if (got < dest.size())
    timeOutFailure();
  else
    failed_ = false;
  return got;
}

std::uint8_t MemoryAccessLink::controlBits() const {
  // The initial bits 0, 0, 0, 1 give 08h; with bit 0 set as well, 09h.
  return static_cast<std::uint8_t>(bits_[0] | (bits_[1] << 1) | (bits_[2] << 2) | (bits_[3] << 3));
}

void MemoryAccessLink::controlLines() {
  pace(port(), clock_, kControlPauseMs);
  sendByte(monitor::kControlLines);
  pace(port(), clock_, kControlPauseMs);
  sendByte(controlBits());
}

void MemoryAccessLink::sendHeader(std::uint8_t cmd, std::uint16_t addr) {
  // Sent directly, since sendByte() would repeat the line check for each byte. The caller has to
  // run checkLine() before this.
  port().send(cmd);
  sendWord(port(), addr);
}

bool MemoryAccessLink::restorePatches() {
  if (!patches_ || patches_->empty() || restoring_) return true;
  // The write and read below call restorePatches() themselves; this flag makes those calls return
  // at once instead of recursing without end.
  restoring_ = true;
  bool ok = true;
  while (ok && !patches_->empty()) {
    // A copy, because restored() erases the entry that pending() refers to.
    const PatchLedger::Patch p = patches_->pending().front();
    writeMemoryByte(p.address, p.original);
    const std::uint8_t now = failed_ ? 0 : readMemoryByte(p.address);
    ok = !failed_ && now == p.original;
    // Only a byte read back as the original leaves the ledger. Otherwise it stays listed, and the
    // next memory frame tries again.
    if (ok) patches_->restored(p.address);
  }
  restoring_ = false;
  // After a read-back that merely differs, the line itself worked and failed_ is still false.
  // Setting it stops callers that test only the flag.
  if (!ok) failed_ = true;
  return ok;
}

void MemoryAccessLink::writeMemoryByte(std::uint16_t addr, std::uint8_t b) {
  if (!restorePatches()) return;
  checkLine();
  if (failed_) return;
  sendHeader(monitor::kWriteByte, addr);
  port().send(b);
  pace(port(), clock_, kByteDelayMs);
}

std::uint8_t MemoryAccessLink::readMemoryByte(std::uint16_t addr) {
  if (!restorePatches()) return 0;
  checkLine();
  if (failed_) return 0;
  sendHeader(monitor::kReadByte, addr);
  return receiveByte();
}

void MemoryAccessLink::writeMemoryBlock(std::uint16_t addr, std::span<const std::uint8_t> data) {
  if (!restorePatches()) return;
  checkLine();
  if (failed_) return;
  // One frame carries at most 7FFFh bytes; the rest of a longer span is not sent.
  const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(data.size(), 0x7FFF));
  sendHeader(monitor::kWriteBlock, addr);
  sendWord(port(), n);
  sendBytes(port(), data.first(n));
  pace(port(), clock_, kByteDelayMs);
}

std::size_t MemoryAccessLink::readMemoryBlock(std::uint16_t addr, std::span<std::uint8_t> dest) {
  if (!restorePatches()) return 0;
  checkLine();
  if (failed_) return 0;
  const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(dest.size(), 0x7FFF));
  sendHeader(monitor::kReadBlock, addr);
  sendWord(port(), n);
  return receiveBlock(dest.first(n));
}

bool MemoryAccessLink::mailboxWait() {
  bits_[1] = 0;
  for (int pass = 0; pass < kMailboxPasses; ++pass) {
    if (exitChosen_) return false;
    bits_[0] = 0;
    controlLines();
    pace(port(), clock_, kControlPauseMs);
    bits_[0] = 1;
    controlLines();
    const std::uint8_t cmd = readMemoryByte(monitor::kMailboxCommand);
    // A failed read returns 0 too, so without the test of failed_ a time-out would pass for a
    // served request.
    if (!failed_ && cmd == 0) return true;
    // Esc ends the wait without an error box; only running out of passes reports "TimeOut".
    if (exitChosen_ || ui_.escPressed()) return false;
  }
  timeOutFailure();
  return false;
}

// The mailbox request: first port, count, the values to write (if any), then the command; false
// at the first frame that failed (it has said why), and nothing more is sent.
bool MemoryAccessLink::requestPorts(std::uint8_t first, std::uint8_t n,
                                    std::span<const std::uint8_t> values, std::uint8_t command) {
  writeMemoryByte(monitor::kMailboxFirstPort, first);
  if (failed_) return false;
  writeMemoryByte(monitor::kMailboxPortCount, n);
  if (failed_) return false;
  if (!values.empty()) {
    writeMemoryBlock(monitor::kMailboxData, values);
    if (failed_) return false;
  }
  // Goes last: a command other than 0 marks the request as waiting, so port, count and values must
  // already be in place.
  writeMemoryByte(monitor::kMailboxCommand, command);
  return !failed_;
}

bool MemoryAccessLink::readPorts(std::uint8_t first, std::span<std::uint8_t> dest) {
  const auto n =
      static_cast<std::uint8_t>(std::min<std::size_t>(dest.size(), monitor::kMailboxDataSize));
  bool served = false;
  // An Esc given during an earlier request must not end this one.
  exitChosen_ = false;
  if (n > 0 && requestPorts(first, n, {}, monitor::kMailboxReadPorts)) {
    served = mailboxWait();
    pace(port(), clock_, kControlPauseMs);
    if (served) readMemoryBlock(monitor::kMailboxData, dest.first(n));
    served = served && !failed_;
  }
  // Cleared on success and failure alike, so the return value alone tells the outcome. An empty
  // dest sends nothing and returns false.
  failed_ = false;
  return served;
}

bool MemoryAccessLink::writePorts(std::uint8_t first, std::span<const std::uint8_t> source) {
  const auto n =
      static_cast<std::uint8_t>(std::min<std::size_t>(source.size(), monitor::kMailboxDataSize));
  bool served = false;
  exitChosen_ = false;
  if (n > 0 && requestPorts(first, n, source.first(n), monitor::kMailboxWritePorts))
    served = mailboxWait();
  failed_ = false;
  return served;
}

std::uint8_t MemoryAccessLink::readPort(std::uint8_t p) {
  std::uint8_t b = 0;
  // b stays 0 when the request is not served; call readPorts() where that has to be told from a
  // port holding 0.
  readPorts(p, std::span<std::uint8_t>(&b, 1));
  return b;
}

bool MemoryAccessLink::writePort(std::uint8_t p, std::uint8_t b) {
  const bool served = writePorts(p, std::span<const std::uint8_t>(&b, 1));
  pace(port(), clock_, kByteDelayMs);
  return served;
}

}  // namespace kavri
