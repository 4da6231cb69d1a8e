#include "link/serial_ports.h"

#include "link/serial_device.h"

namespace kavri {

SerialPorts::SerialPorts(SerialPort& boardRunControl, SerialPort& boardMemoryAccess)
    : boardRun_(boardRunControl), boardMem_(boardMemoryAccess) {}

SerialPorts::~SerialPorts() = default;

std::string SerialPorts::attach(int n, const std::string& path, bool ignoreDsr) {
  if (n < 0 || n >= kPortCount) return "no such port number: " + std::to_string(n + 1);
  devices_[n].reset();
  failed_[n] = false;
  std::string error;
  devices_[n] = openSerialDevice(path, ignoreDsr, error);
  if (devices_[n]) return "";
  failed_[n] = true;
  return "COM" + std::to_string(n + 1) + ": " + error;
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
