#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "base/opened.h"
#include "link/serial_port.h"

namespace kavri {

// A serial device of the host, held for this program alone while it is open.
class HostSerialLine : public SerialPort {
 public:
  // The path it was opened by.
  virtual const std::string& path() const = 0;
  // Whether the line is still of use through its path: the other end has not hung up and the
  // path still names the device that is open (a USB adapter that went away and came back under
  // the same name is another device).
  virtual bool current() const = 0;
  // Whether `other` names the device that is open here.
  virtual bool isDevice(const std::string& other) const = 0;
};

// Opens a serial device of the host and programs it for 9600 baud, 8 data bits, 2 stop bits, no
// parity, DTR on. The device is taken exclusively before anything is set on it: an flock on its
// descriptor, which every other opener asking the same way is refused, and TIOCEXCL, with which
// the terminal refuses further opens (to all but root); a device held so elsewhere is refused as
// "PATH is busy: another program has it open", and its settings are left alone.
//
// A line with modem-control signals is driven through libserialport; a pseudo-terminal, which
// libserialport cannot open (its open insists on the modem-control ioctls a pty lacks), through
// termios with the same settings. On failure answers the reason, naming path: "cannot open PATH:
// ...", "PATH is not a serial device: ...", "cannot set up PATH: ...". A permission failure adds
// what usually grants access: membership of the group that owns the device ("...; the group
// dialout may open it: sudo usermod -aG dialout USER, then log in again"). With ignoreDsr the
// line counts as present whatever its DSR line says.
//
// On both, a hang-up of the other end (the device unplugged, the pseudo-terminal's far side
// closed) is a line failure: dsr() answers false, and waitByte() waits out its time instead of
// returning at once, so no wait loop spins on a dead line.
Opened<std::unique_ptr<HostSerialLine>> openSerialDevice(const std::string& path, bool ignoreDsr);

}  // namespace kavri
