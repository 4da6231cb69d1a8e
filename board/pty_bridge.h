#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "base/opened.h"
#include "link/serial_port.h"

namespace kavri {

// Exposes one board channel on a pseudo-terminal: bytes written to the terminal's path reach the
// channel, the channel's replies can be read there.
class PtyBridge {
 public:
  // On failure answers the reason, naming the terminal when it has a name: "cannot open a
  // pseudo-terminal: ...", "cannot open /dev/pts/N: ...".
  static Opened<std::unique_ptr<PtyBridge>> open(SerialPort& channel);
  ~PtyBridge();
  PtyBridge(const PtyBridge&) = delete;
  PtyBridge& operator=(const PtyBridge&) = delete;

  const std::string& path() const { return path_; }

 private:
  PtyBridge(SerialPort& channel, int master, int slave, int wakeRead, int wakeWrite,
            std::string path);
  void toBoard();
  void toHost();

  SerialPort& channel_;
  int master_, slave_, wakeRead_, wakeWrite_;
  std::string path_;
  std::atomic<bool> quit_{false};
  std::thread in_, out_;
};

}  // namespace kavri
