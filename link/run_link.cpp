#include "link/run_link.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <vector>

#include "base/bytes.h"
#include "link/monitor.h"

namespace kavri {
namespace {
// The go wait looks at the keyboard at least this often, unless it can wait on the line and the
// keyboard together; then at least this often (a resize or a signal to end is seen then) and
// every kGoPollMs for kPollsAfterKey looks after the keyboard has woken it.
constexpr std::uint32_t kGoPollMs = 20;
constexpr int kGoIdleMs = 250;
constexpr int kPollsAfterKey = 5;

struct Ready {
  bool line = false, keys = false;
};
// Waits until one of the descriptors polls readable or `ms` have passed.
Ready waitReadable(int lineFd, int keyFd, int ms) {
  pollfd fds[2] = {{lineFd, POLLIN, 0}, {keyFd, POLLIN, 0}};
  if (::poll(fds, 2, ms) <= 0) return {};  // a signal counts as the time passing
  constexpr short kWoken = POLLIN | POLLHUP | POLLERR | POLLNVAL;
  return {.line = (fds[0].revents & kWoken) != 0, .keys = (fds[1].revents & kWoken) != 0};
}
// After the reset attempt's attention byte.
constexpr std::uint32_t kResetPauseMs = 50;
}  // namespace

RunControlLink::RunControlLink(SerialPorts& ports, LinkUi& ui, Clock& clock)
    : ports_(ports), ui_(ui), clock_(clock) {}

SerialPort& RunControlLink::port() {
  return ports_.runControlPort(portNumber_);
}

void RunControlLink::setUp() {
  portNumber_ = config_.comPort < kPortCount ? config_.comPort : 0;
  timeOut_ = config_.timeOut;
  port().setUp(config_.baudDivisor);
}

void RunControlLink::checkLine() {
  do {
    failed_ = false;
    port().setDtr(true);
    if (port().dsr()) return;
    failed_ = true;
    // With error boxes off nobody can retry or abandon: one check decides.
    if (!ui_.errorBoxesEnabled()) return;
    ui_.errorBox(true, kMsgLineFailure);
  } while (ui_.selectedCommand() != LinkCommand::kExit);
}

void RunControlLink::sendByte(std::uint8_t b) {
  checkLine();
  if (!failed_) port().send(b);
}

bool RunControlLink::byteWaiting() {
  return port().byteWaiting();
}

void RunControlLink::timeOutFailure() {
  failure(kMsgTimeOut);
}

bool RunControlLink::settle() {
  if (discardWaiting(port())) return true;
  failure(kMsgBadReply);
  return false;
}

void RunControlLink::failure(std::string_view message) {
  failed_ = true;
  ui_.errorBox(false, message);
}

bool RunControlLink::receiveWithin(std::uint32_t ms, std::uint8_t& b) {
  if (!port().waitByte(ms)) return false;
  b = port().receive();
  return true;
}

std::uint8_t RunControlLink::receiveByte() {
  checkLine();
  if (failed_) return 0;
  std::uint8_t b = 0;
  if (timeOut_ <= 1 || !receiveWithin(pollsToMs(timeOut_), b)) {
    timeOutFailure();
    return 0;
  }
  failed_ = false;
  return b;
}

void RunControlLink::receiveBlock(std::span<std::uint8_t> dest) {
  if (receiveBlockFrom(port(), dest, pollsToMs(timeOut_)) < dest.size()) {
    timeOutFailure();
    return;
  }
  failed_ = false;
}

void RunControlLink::attention() {
  sendByte(monitor::kAttention);
}

void RunControlLink::stop() {
  checkLine();
  if (failed_ || !settle()) return;
  port().send(monitor::kStep);
  const std::uint8_t reply = receiveByte();
  if (!failed_ && reply != monitor::kAck) failure(kMsgBadReply);
  if (!failed_) goRunning_ = false;
}

void RunControlLink::sendHeader(std::uint8_t sub, std::uint16_t addr) {
  port().send(monitor::kMemoryFrame);
  port().send(sub);
  sendWord(port(), addr);
}

std::uint8_t RunControlLink::readTargetByte(std::uint16_t addr) {
  checkLine();
  if (failed_ || !settle()) return 0;
  sendHeader(monitor::kMemReadByte, addr);
  return receiveByte();
}

void RunControlLink::writeTargetByte(std::uint16_t addr, std::uint8_t b) {
  checkLine();
  if (failed_) return;
  sendHeader(monitor::kMemWriteByte, addr);
  port().send(b);
}

void RunControlLink::writeTargetBlock(std::uint16_t addr, std::span<const std::uint8_t> data) {
  checkLine();
  if (failed_) return;
  const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(data.size(), 0xFFFF));
  sendHeader(monitor::kMemWriteBlock, addr);
  sendWord(port(), n);
  sendBytes(port(), data.first(n));
}

void RunControlLink::readTargetBlock(std::uint16_t addr, std::span<std::uint8_t> dest) {
  checkLine();
  if (failed_) return;
  const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(dest.size(), 0xFFFF));
  if (!settle()) return;
  sendHeader(monitor::kMemReadBlock, addr);
  sendWord(port(), n);
  receiveBlock(dest.first(n));
}

void RunControlLink::sendRegisters(const RegisterBlock& regs) {
  writeTargetBlock(config_.pBufReg, regs.bytes);
}

void RunControlLink::fetchRegisters(RegisterBlock& regs) {
  std::array<std::uint8_t, RegisterBlock::kSize> tmp{};
  readTargetBlock(config_.pBufReg, tmp);
  if (failed_) return;
  // A monitor answers the 26 bytes asked for and falls silent; more waiting at once is noise.
  if (port().byteWaiting()) {
    failure(kMsgBadReply);
    return;
  }
  regs.bytes = tmp;
}

bool RunControlLink::restorePatches() {
  // Oldest first; each is read back, so a write the line lost keeps its entry.
  while (!patches_.empty()) {
    const PatchLedger::Patch p = patches_.pending().front();
    writeTargetByte(p.address, p.original);
    if (failed_) return false;
    const std::uint8_t now = readTargetByte(p.address);
    if (failed_) return false;
    if (now != p.original) {
      failure(kMsgBadReply);
      return false;
    }
    patches_.restored(p.address);
  }
  return true;
}

bool RunControlLink::stepAcknowledged() {
  if (!settle()) return false;
  sendByte(monitor::kStep);
  if (failed_) return false;
  timeOut_ = kStepTimeOut;
  const std::uint8_t reply = receiveByte();
  timeOut_ = config_.timeOut;
  if (failed_) return false;
  if (reply != monitor::kAck) {
    failure(kMsgBadReply);
    return false;
  }
  return true;
}

bool RunControlLink::resetHandshake() {
  ui_.setErrorBoxesEnabled(true);
  attention();
  // Kept on every line: it paces the reset loop while the target is silent, and a frame left
  // unfinished before it is abandoned by the monitor by the time the request comes.
  clock_.delayMs(kResetPauseMs);
  if (failed_) return false;
  ui_.setErrorBoxesEnabled(false);
  if (!settle()) return false;
  sendByte(monitor::kResetPrefix);
  sendByte(monitor::kStep);
  const std::uint8_t reply = receiveByte();
  if (failed_ || reply != monitor::kAck) return false;
  const std::uint8_t id = readTargetByte(0x0000);
  if (failed_ || id != monitor::kIdByte) return false;
  goRunning_ = false;  // a reset stops whatever ran
  // The monitor answers again: breakpoint bytes a failed run left are put back first.
  ui_.setErrorBoxesEnabled(true);
  restorePatches();
  ui_.setErrorBoxesEnabled(false);
  return true;
}

void RunControlLink::sendUserRegisters(const RegisterBlock& regs) {
  RegisterBlock sent = regs;
  sent.setSp(static_cast<std::uint16_t>(regs.sp() - 2));
  sendRegisters(sent);
}

bool RunControlLink::fetchUserRegisters(RegisterBlock& regs) {
  RegisterBlock fetched = regs;
  fetchRegisters(fetched);
  if (failed_) return false;
  fetched.setSp(static_cast<std::uint16_t>(fetched.sp() + 2));
  regs = fetched;
  return true;
}

bool RunControlLink::stepExchange(RegisterBlock& regs) {
  if (!restorePatches()) return false;
  sendUserRegisters(regs);
  if (failed_ || !stepAcknowledged()) return false;
  return fetchUserRegisters(regs);
}

GoResult RunControlLink::goExchange(RegisterBlock& regs,
                                    std::span<const std::uint16_t> breakpoints) {
  GoResult result;
  if (!restorePatches()) return result;
  // Puts back what this run patched, reading each byte again; what cannot be put back stays in
  // the ledger for the next exchange.
  auto restore = [&] {
    restorePatches();
    return !failed_;
  };
  // After a failure that has been said: the same, without a second box; the exchange stays
  // failed.
  auto restoreQuietly = [&] {
    const bool boxes = ui_.errorBoxesEnabled();
    ui_.setErrorBoxesEnabled(false);
    restorePatches();
    ui_.setErrorBoxesEnabled(boxes);
    failed_ = true;
  };

  sendUserRegisters(regs);
  std::size_t placed = 0;
  for (std::size_t i = 0; i < breakpoints.size() && !failed_; ++i) {
    const std::uint16_t b = breakpoints[i];
    if (std::find(breakpoints.begin(), breakpoints.begin() + i, b) != breakpoints.begin() + i) {
      continue;  // listed before: already patched
    }
    if (regs.pc() == b) {
      // Step off the breakpoint first so the program does not stop on its own start.
      if (!stepAcknowledged()) break;
    }
    const std::uint8_t original = readTargetByte(b);
    if (failed_) break;
    // Listed before writing: a write that arrives unseen is still known to have happened.
    patches_.patched(b, original);
    writeTargetByte(b, monitor::kBreakpointOpcode);
    ++placed;
  }
  if (failed_) {
    // Nothing ran (or only the step off a breakpoint): give back what was replaced, as far as
    // the line allows; the caller sees the failure.
    restoreQuietly();
    return result;
  }

  if (settle()) sendByte(placed == 0 ? monitor::kGoFree : monitor::kGoBreakpoints);
  goRunning_ = !failed_;
  if (failed_) {
    restoreQuietly();
    return result;
  }

  ui_.setErrorBoxesEnabled(false);
  bool stoppedAtBreakpoint = false;
  bool lineGone = false;
  pollsLeft_ = 0;
  for (;;) {
    checkLine();
    if (failed_) {
      lineGone = true;  // said once, below, with the boxes on again
      break;
    }
    std::uint8_t b = 0;
    if (receiveOrKey(kGoPollMs, b) && b == monitor::kAck) {
      stoppedAtBreakpoint = true;
      break;
    }
    if (ui_.escPressed()) break;
  }
  ui_.setErrorBoxesEnabled(true);
  result.outcome = GoOutcome::kLineLost;
  result.stopConfirmed = false;
  if (lineGone) {
    failure(kMsgLineFailure);
    return result;
  }

  if (!stoppedAtBreakpoint) {
    // A breakpoint reply that came in with the Esc still counts: the program has stopped.
    for (std::size_t n = 0; !stoppedAtBreakpoint && n < kDiscardLimit && port().byteWaiting(); ++n)
      stoppedAtBreakpoint = port().receive() == monitor::kAck;
    // Otherwise the program still runs: stop it before touching memory.
    if (!stoppedAtBreakpoint) {
      stop();
      if (failed_) return result;
    }
  }
  result.stopConfirmed = true;
  goRunning_ = false;
  result.outcome = stoppedAtBreakpoint ? GoOutcome::kBreakpoint : GoOutcome::kStopped;
  if (!restore() || !fetchUserRegisters(regs)) return result;
  if (stoppedAtBreakpoint) regs.setPc(static_cast<std::uint16_t>(regs.pc() - 1));
  result.registersFetched = true;
  return result;
}

bool RunControlLink::realTimeCheck() {
  attention();
  pace(port(), clock_, 100);
  const std::uint8_t id = readTargetByte(0x0000);
  return !failed_ && id == monitor::kIdByte;
}

void RunControlLink::realTimeStart(std::uint16_t start) {
  writeTargetByte(config_.addrRtg, lo(start));
  pace(port(), clock_, 1);
  writeTargetByte(static_cast<std::uint16_t>(config_.addrRtg + 1), hi(start));
  pace(port(), clock_, 50);
  sendByte(monitor::kRealTime);
}

bool RunControlLink::capture(RegisterBlock& regs) {
  sendByte(monitor::kCapture);
  if (failed_) return false;
  pace(port(), clock_, 50);
  return fetchUserRegisters(regs);
}

bool RunControlLink::stoppedByItself(std::uint32_t ms) {
  std::uint8_t b = 0;
  return receiveOrKey(ms, b) && b == monitor::kAck;
}

// A line and a keyboard that both have a descriptor are waited on together: the host wakes when
// a byte or a key comes, not every `pollMs`. A key may still be on its way through the terminal
// (the rest of an escape sequence, keys read ahead), so after the keyboard wakes the wait it
// polls for a few passes as it does without descriptors.
bool RunControlLink::receiveOrKey(std::uint32_t pollMs, std::uint8_t& b) {
  const int lineFd = port().readableFd();
  const int keyFd = ui_.keyFd();
  if (lineFd < 0 || keyFd < 0 || pollsLeft_ > 0) {
    if (pollsLeft_ > 0) --pollsLeft_;
    return receiveWithin(pollMs, b);
  }
  const Ready ready = waitReadable(lineFd, keyFd, kGoIdleMs);
  const bool got = ready.line && receiveWithin(0, b);
  // A line that woke the wait with no byte (an error on it) is polled as well.
  if (ready.keys || (ready.line && !got)) pollsLeft_ = kPollsAfterKey;
  return got;
}

void RunControlLink::realTimeEnd() {
  stop();
}

}  // namespace kavri
