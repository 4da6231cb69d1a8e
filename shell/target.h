#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "board/board.h"
#include "link/link_config.h"
#include "link/mem_link.h"
#include "link/register_block.h"
#include "link/run_link.h"
#include "link/serial_ports.h"
#include "shell/screen_adapters.h"
#include "shell/toolkit.h"

namespace kavri {

// What the links reach each of the built-in board's channels through.
enum class BoardChannel { kRunControl, kMemoryAccess };
using BoardLines = std::function<SerialPort&(BoardChannel which, SerialPort& channel)>;

// The target as the host sees it: the built-in board, which line each port number reaches, both
// links, and the register block the host keeps for the target's registers between runs.
class Target {
 public:
  static constexpr int kComPorts = 4;

  Target(Toolkit& tk, const BoardOptions& board, const BoardLines& lines = {});
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  // The links' buffers charged to the heap: register-block transfers and the target data buffer.
  void takeBuffers(Heap& heap) const;
  // Puts each named device behind its port number; a device that cannot be opened leaves its
  // number with nothing connected and shows why.
  void attachDevices(const std::array<std::string, kComPorts>& devices, bool ignoreDsr);
  // The message for a reset that reached the built-in board under a configuration whose PBufReg
  // or Addr Rtg are not where its monitor keeps them; nothing otherwise.
  std::optional<std::string> builtInMonitorMismatch(const LinkConfig& config) const;

  // A new action of the user: the links' first failure in it is shown (see ScreenLinkUi).
  void newAction() { linkUi_.newAction(); }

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
