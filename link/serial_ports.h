#pragma once
#include <array>
#include <memory>
#include <string>

#include "base/opened.h"
#include "link/link_config.h"
#include "link/serial_port.h"

namespace kavri {

// Which line each port number (0 = COM1 .. 3 = COM4) reaches. By default every number reaches the
// simulated board: the run-control link gets the board's run-control channel and the
// memory-access link its memory-access channel, whichever numbers they use. attach() puts a host
// device behind a number instead; both links then share that one device when they use the same
// number.
class SerialPorts {
 public:
  SerialPorts(SerialPort& boardRunControl, SerialPort& boardMemoryAccess);
  ~SerialPorts();

  // Opens path for port number n. On failure answers the reason for the user, with the port in
  // front ("COM3: cannot open ..."); the number then has nothing connected (DSR missing).
  Opened<void> attach(int n, const std::string& path, bool ignoreDsr);

  SerialPort& runControlPort(int n);
  SerialPort& memoryAccessPort(int n);
  bool attached(int n) const;

 private:
  SerialPort* device(int n);

  SerialPort& boardRun_;
  SerialPort& boardMem_;
  std::array<std::unique_ptr<SerialPort>, kPortCount> devices_;
  std::array<bool, kPortCount> failed_{};
  UnconnectedPort none_;
};

}  // namespace kavri
