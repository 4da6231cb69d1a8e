/*
 * Carries bytes between a program's IN and OUT instructions and a host serial line, through two
 * queues under one mutex. Port writes fill out_, which the Line's receive calls drain; Line::send
 * fills in_, which reads of the data port drain. Only waitByte waits for data to come.
 */
#include "board/console.h"

#include <algorithm>
#include <chrono>

namespace kavri {

bool ConsoleDevice::configure(BoardMachine& machine, ConsolePorts ports) {
  if (ports.data == ports.status) return false;
  if (configured_) machine.detach(*this);
  machine.attach(*this);
  machine.claimPorts(*this, ports.data);
  machine.claimPorts(*this, ports.status);
  ports_ = ports;
  configured_ = true;
  return true;
}

std::uint8_t ConsoleDevice::portIn(std::uint8_t port) {
  std::lock_guard lk(mu_);
  // Reading the status takes no key: it gives 05h while one waits and 04h otherwise.
  if (port == ports_.status) return (in_.empty() ? 0 : kKeyWaiting) | kReadyToWrite;
  if (in_.empty()) return 0x00;
  const std::uint8_t b = in_.front();
  in_.pop_front();
  return b;
}

void ConsoleDevice::portOut(std::uint8_t port, std::uint8_t value) {
  if (port != ports_.data) return;  // the status port takes nothing
  {
    std::lock_guard lk(mu_);
    // At 65536 bytes held, the next one pushes out the oldest, so an absent reader never stalls
    // the program.
    if (out_.size() >= kOutputLimit) {
      out_.pop_front();
      ++dropped_;
    }
    out_.push_back(value);
  }
  outCv_.notify_all();
}

std::uint64_t ConsoleDevice::dropped() const {
  std::lock_guard lk(mu_);
  return dropped_;
}

void ConsoleDevice::Line::send(std::uint8_t b) {
  std::lock_guard lk(c_.mu_);
  c_.in_.push_back(b);
}

bool ConsoleDevice::Line::byteWaiting() {
  std::lock_guard lk(c_.mu_);
  return !c_.out_.empty();
}

std::uint8_t ConsoleDevice::Line::receive() {
  std::lock_guard lk(c_.mu_);
  if (c_.out_.empty()) return 0;
  const std::uint8_t b = c_.out_.front();
  c_.out_.pop_front();
  return b;
}

bool ConsoleDevice::Line::waitByte(std::uint32_t ms) {
  std::unique_lock lk(c_.mu_);
  // A byte already queued returns true at once; false means the time ran out.
  return c_.outCv_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return !c_.out_.empty(); });
}

std::size_t ConsoleDevice::Line::receiveSome(std::span<std::uint8_t> dest) {
  std::lock_guard lk(c_.mu_);
  const std::size_t n = std::min(dest.size(), c_.out_.size());
  std::copy_n(c_.out_.begin(), n, dest.begin());
  c_.out_.erase(c_.out_.begin(), c_.out_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

}  // namespace kavri
