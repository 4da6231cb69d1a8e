#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "base/opened.h"
#include "link/serial_port.h"

namespace kavri {

// Opens a serial device of the host and programs it for 9600 baud, 8 data bits, 2 stop bits, no
// parity, DTR on. A line with modem-control signals becomes a LibserialportLine; a pseudo-terminal,
// which libserialport cannot open (its open insists on the modem-control ioctls a pty lacks),
// becomes a TermiosLine with the same settings. On failure answers the reason, naming path: "cannot
// open PATH: ...", "PATH is not a serial device: ...", "cannot set up PATH: ...". With ignoreDsr
// the line counts as present whatever its DSR line says.
//
// On both, a hang-up of the other end (the device unplugged, the pseudo-terminal's far side
// closed) is a line failure: dsr() answers false, and waitByte() waits out its time instead of
// returning at once, so no wait loop spins on a dead line.
Opened<std::unique_ptr<SerialPort>> openSerialDevice(const std::string& path, bool ignoreDsr);

}  // namespace kavri
