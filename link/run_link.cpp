#include "link/run_link.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/bytes.h"
#include "link/monitor.h"

namespace kavri {
namespace {
// The go wait looks at the keyboard at least this often.
constexpr std::uint32_t kGoPollMs = 20;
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
  failed_ = true;
  ui_.errorBox(false, kMsgTimeOut);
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
  if (failed_) return;
  discardWaiting(port());
  port().send(monitor::kStep);
  receiveByte();
}

void RunControlLink::sendHeader(std::uint8_t sub, std::uint16_t addr) {
  port().send(monitor::kMemoryFrame);
  port().send(sub);
  sendWord(port(), addr);
}

std::uint8_t RunControlLink::readTargetByte(std::uint16_t addr) {
  checkLine();
  if (failed_) return 0;
  discardWaiting(port());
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
  discardWaiting(port());
  sendHeader(monitor::kMemReadBlock, addr);
  sendWord(port(), n);
  receiveBlock(dest.first(n));
}

void RunControlLink::sendRegisters(const RegisterBlock& regs) {
  writeTargetBlock(config_.pBufReg, regs.bytes);
}

void RunControlLink::fetchRegisters(RegisterBlock& regs) {
  std::array<std::uint8_t, RegisterBlock::kSize> tmp = regs.bytes;
  readTargetBlock(config_.pBufReg, tmp);
  regs.bytes = tmp;
}

bool RunControlLink::resetHandshake() {
  ui_.setErrorBoxesEnabled(true);
  attention();
  // Kept on every line: it paces the reset loop while the target is silent, and a frame left
  // unfinished before it is abandoned by the monitor by the time the request comes.
  clock_.delayMs(kResetPauseMs);
  if (failed_) return false;
  ui_.setErrorBoxesEnabled(false);
  discardWaiting(port());
  sendByte(monitor::kResetPrefix);
  sendByte(monitor::kStep);
  const std::uint8_t reply = receiveByte();
  if (failed_ || reply != monitor::kAck) return false;
  const std::uint8_t id = readTargetByte(0x0000);
  return !failed_ && id == monitor::kIdByte;
}

void RunControlLink::stepExchange(RegisterBlock& regs) {
  regs.setSp(static_cast<std::uint16_t>(regs.sp() - 2));
  sendRegisters(regs);
  discardWaiting(port());
  sendByte(monitor::kStep);
  timeOut_ = kStepTimeOut;
  receiveByte();
  timeOut_ = config_.timeOut;
  fetchRegisters(regs);
  regs.setSp(static_cast<std::uint16_t>(regs.sp() + 2));
}

GoOutcome RunControlLink::goExchange(RegisterBlock& regs,
                                     std::span<const std::uint16_t> breakpoints) {
  struct Patch {
    std::uint16_t addr;
    std::uint8_t saved;
  };
  std::vector<Patch> patched;
  auto restore = [&] {
    for (auto it = patched.rbegin(); it != patched.rend(); ++it)
      writeTargetByte(it->addr, it->saved);
  };

  regs.setSp(static_cast<std::uint16_t>(regs.sp() - 2));
  sendRegisters(regs);
  for (std::size_t i = 0; i < breakpoints.size(); ++i) {
    const std::uint16_t b = breakpoints[i];
    if (std::find(breakpoints.begin(), breakpoints.begin() + i, b) != breakpoints.begin() + i) {
      continue;  // listed before: already patched, its saved byte is the original
    }
    if (failed_) break;
    if (regs.pc() == b) {
      // Step off the breakpoint first so the program does not stop on its own start.
      discardWaiting(port());
      sendByte(monitor::kStep);
      timeOut_ = kStepTimeOut;
      receiveByte();
      timeOut_ = config_.timeOut;
      if (failed_) break;
    }
    const std::uint8_t saved = readTargetByte(b);
    if (failed_) break;
    writeTargetByte(b, monitor::kBreakpointOpcode);
    if (failed_) break;
    patched.push_back({b, saved});
  }
  if (failed_) {
    // Give back what was replaced, as far as the line allows; the caller sees the failure.
    restore();
    failed_ = true;
    return GoOutcome::kAbandoned;
  }

  discardWaiting(port());
  sendByte(patched.empty() ? monitor::kGoFree : monitor::kGoBreakpoints);

  ui_.setErrorBoxesEnabled(false);
  bool stoppedAtBreakpoint = false;
  for (;;) {
    checkLine();
    if (!failed_) {
      std::uint8_t b = 0;
      if (receiveWithin(kGoPollMs, b) && b == monitor::kAck) {
        stoppedAtBreakpoint = true;
        break;
      }
    } else {
      clock_.delayMs(kGoPollMs);  // no line: do not spin while waiting for Esc
    }
    if (ui_.escPressed()) break;
  }
  ui_.setErrorBoxesEnabled(true);

  if (!stoppedAtBreakpoint) {
    // A breakpoint reply that came in with the Esc still counts: the program has stopped.
    while (!stoppedAtBreakpoint && port().byteWaiting()) {
      stoppedAtBreakpoint = port().receive() == monitor::kAck;
    }
    // Otherwise the program still runs: stop it before touching memory.
    if (!stoppedAtBreakpoint) stop();
  }
  restore();
  fetchRegisters(regs);
  regs.setSp(static_cast<std::uint16_t>(regs.sp() + 2));
  if (stoppedAtBreakpoint) {
    regs.setPc(static_cast<std::uint16_t>(regs.pc() - 1));
    return GoOutcome::kBreakpoint;
  }
  return GoOutcome::kStopped;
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

void RunControlLink::capture(RegisterBlock& regs) {
  sendByte(monitor::kCapture);
  pace(port(), clock_, 50);
  fetchRegisters(regs);
  regs.setSp(static_cast<std::uint16_t>(regs.sp() + 2));
}

void RunControlLink::realTimeEnd() {
  stop();
}

}  // namespace kavri
