#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "link/serial_port.h"

namespace kavri {

// Exposes one board channel on a pseudo-terminal: bytes written to the terminal's path reach the
// channel, the channel's replies can be read there.
class PtyBridge {
 public:
  // Answers null and sets error when no pseudo-terminal can be had.
  static std::unique_ptr<PtyBridge> open(SerialPort& channel, std::string& error);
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
