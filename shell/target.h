#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "board/board.h"
#include "link/link_config.h"
#include "link/mem_link.h"
#include "link/register_block.h"
#include "link/run_link.h"
#include "link/serial_ports.h"
#include "shell/screen_adapters.h"
#include "shell/toolkit.h"

namespace kavri {

// The target as the host sees it: the built-in board, which line each port number reaches, both
// links, and the register block the host keeps for the target's registers between runs.
class Target {
 public:
  static constexpr int kComPorts = 4;
  // The help page of the boxes about a device that cannot be opened.
  static constexpr std::string_view kDeviceHelpTopic = "Serial devices";

  Target(Toolkit& tk, const BoardOptions& board);
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  // The links' buffers charged to the heap: register-block transfers and the target data buffer.
  void takeBuffers(Heap& heap) const;
  // Names each device given for a port number (--comN) as the line behind it, to be opened by
  // reopenDevices(); until then the number has nothing connected.
  void nameDevices(const std::array<std::string, kComPorts>& devices, bool ignoreDsr);
  // Opens every named device by its path that is not open or no longer of use through it (not
  // opened yet, missing at start, or gone and come back when the board was power-cycled); a line
  // in order is kept. Each that cannot be opened leaves its number with nothing connected and is
  // shown ("COM2: cannot open ..."). Start-up and the target reset run it.
  void reopenDevices();
  // The message for a reset that reached the built-in board under a configuration whose PBufReg
  // or Addr Rtg are not where its monitor keeps them; nothing otherwise.
  std::optional<std::string> builtInMonitorMismatch(const LinkConfig& config) const;

  RunControlLink& runLink() { return runLink_; }
  MemoryAccessLink& memoryLink() { return memLink_; }
  RegisterBlock& registers() { return registers_; }
  const RegisterBlock& registers() const { return registers_; }

 private:
  static constexpr std::size_t kTransferBuffer = 16000;

  Toolkit& tk_;
  BoardOptions boardOptions_;
  Board board_;
  SerialPorts ports_;
  ScreenLinkUi linkUi_;
  RunControlLink runLink_;
  MemoryAccessLink memLink_;
  RegisterBlock registers_;
};

}  // namespace kavri
