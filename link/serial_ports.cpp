#include "link/serial_ports.h"

namespace kavri {

namespace {
std::string comName(int n) {
  return "COM" + std::to_string(n + 1);
}
bool inRange(int n) {
  return n >= 0 && n < kPortCount;
}
}  // namespace

SerialPorts::SerialPorts(SerialPort& boardRunControl, SerialPort& boardMemoryAccess)
    : boardRun_(boardRunControl),
      boardMem_(boardMemoryAccess),
      runMirrored_{Mirrored(boardRunControl), Mirrored(boardRunControl), Mirrored(boardRunControl),
                   Mirrored(boardRunControl)},
      memMirrored_{Mirrored(boardMemoryAccess), Mirrored(boardMemoryAccess),
                   Mirrored(boardMemoryAccess), Mirrored(boardMemoryAccess)} {
  static_assert(kPortCount == 4);
}

bool SerialPorts::Mirrored::setUp(std::uint16_t divisor) {
  board_.setUp(divisor);
  return device->setUp(divisor);
}

void SerialPorts::Mirrored::send(std::uint8_t b) {
  discardWaiting(board_);  // what it answered beyond the device's answer
  device->send(b);
  board_.send(b);
}

std::uint8_t SerialPorts::Mirrored::receive() {
  const bool waiting = device->byteWaiting();
  const std::uint8_t b = device->receive();
  if (waiting) keepInStep(1);
  return b;
}

std::size_t SerialPorts::Mirrored::receiveSome(std::span<std::uint8_t> dest) {
  const std::size_t n = device->receiveSome(dest);
  keepInStep(n);
  return n;
}

// A simulated board that answers less than the device, or not at all, is waited for once up to
// the bound; after that it is only looked at until it answers again, so a board that has parted
// from the device (the comparison at the stop says so) does not hold up every frame.
void SerialPorts::Mirrored::keepInStep(std::size_t received) {
  constexpr std::uint32_t kBoundMs = 1000;
  for (std::size_t i = 0; i < received; ++i) {
    if (!board_.waitByte(behind_ ? 0 : kBoundMs)) {
      behind_ = true;
      return;
    }
    behind_ = false;
    board_.receive();
  }
}

SerialPorts::~SerialPorts() = default;

void SerialPorts::name(int n, const std::string& path, bool ignoreDsr) {
  if (!inRange(n)) return;
  devices_[n].reset();
  paths_[n] = path;
  ignoreDsr_[n] = ignoreDsr;
}

Opened<void> SerialPorts::attach(int n, const std::string& path, bool ignoreDsr) {
  if (!inRange(n)) return OpenFailure{"no such port number: " + std::to_string(n + 1)};
  name(n, path, ignoreDsr);
  return open(n);
}

Opened<void> SerialPorts::reopen(int n) {
  if (!inRange(n) || paths_[n].empty()) return {};
  if (devices_[n] && devices_[n]->current()) return {};
  devices_[n].reset();
  return open(n);
}

// The device of another number is not opened a second time: the links' frames would mix on it.
Opened<void> SerialPorts::open(int n) {
  const std::string& path = paths_[n];
  for (int other = 0; other < kPortCount; ++other) {
    if (other != n && devices_[other] && devices_[other]->isDevice(path))
      return OpenFailure{comName(n) + ": " + path + " is already the device of " + comName(other)};
  }
  auto opened = openSerialDevice(path, ignoreDsr_[n]);
  if (!opened) return OpenFailure{comName(n) + ": " + opened.reason()};
  devices_[n] = std::move(*opened);
  return {};
}

SerialPort* SerialPorts::device(int n) {
  if (!inRange(n)) return &none_;
  if (devices_[n]) return devices_[n].get();
  if (!paths_[n].empty()) return &none_;
  return nullptr;
}

SerialPort& SerialPorts::line(int n, SerialPort& board,
                              std::array<Mirrored, kPortCount>& mirrored) {
  SerialPort* d = device(n);
  if (!d) return board;
  if (!mirror_ || d == &none_) return *d;
  Mirrored& m = mirrored[static_cast<std::size_t>(n)];
  m.device = d;
  return m;
}

SerialPort& SerialPorts::runControlPort(int n) {
  return line(n, boardRun_, runMirrored_);
}

SerialPort& SerialPorts::memoryAccessPort(int n) {
  return line(n, boardMem_, memMirrored_);
}

bool SerialPorts::attached(int n) const {
  return inRange(n) && devices_[n];
}

bool SerialPorts::named(int n) const {
  return inRange(n) && !paths_[n].empty();
}

}  // namespace kavri
