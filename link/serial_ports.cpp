#include "link/serial_ports.h"

#include "link/serial_device.h"

namespace kavri {

SerialPorts::SerialPorts(SerialPort& boardRunControl, SerialPort& boardMemoryAccess)
    : boardRun_(boardRunControl), boardMem_(boardMemoryAccess) {}

SerialPorts::~SerialPorts() = default;

Opened<void> SerialPorts::attach(int n, const std::string& path, bool ignoreDsr) {
  if (n < 0 || n >= kPortCount) return OpenFailure{"no such port number: " + std::to_string(n + 1)};
  devices_[n].reset();
  auto opened = openSerialDevice(path, ignoreDsr);
  failed_[n] = !opened;
  if (!opened) return OpenFailure{"COM" + std::to_string(n + 1) + ": " + opened.reason()};
  devices_[n] = std::move(*opened);
  return {};
}

SerialPort* SerialPorts::device(int n) {
  if (n < 0 || n >= kPortCount) return &none_;
  if (devices_[n]) return devices_[n].get();
  if (failed_[n]) return &none_;
  return nullptr;
}

SerialPort& SerialPorts::runControlPort(int n) {
  SerialPort* d = device(n);
  return d ? *d : boardRun_;
}

SerialPort& SerialPorts::memoryAccessPort(int n) {
  SerialPort* d = device(n);
  return d ? *d : boardMem_;
}

bool SerialPorts::attached(int n) const {
  return n >= 0 && n < kPortCount && devices_[n];
}

}  // namespace kavri
