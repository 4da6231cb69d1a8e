#include "shell/target.h"

#include "base/numfmt.h"

namespace kavri {

Target::Target(Toolkit& tk, const BoardOptions& board)
    : tk_(tk),
      boardOptions_(board),
      board_(board),
      ports_(board_.runControl(), board_.memoryAccess()),
      linkUi_(tk),
      runLink_(ports_, linkUi_, tk.clock),
      memLink_(ports_, linkUi_, tk.clock) {}

void Target::takeBuffers(Heap& heap) const {
  heap.take(kTransferBuffer);
  heap.take(kTargetDataBufferSize);
}

void Target::nameDevices(const std::array<std::string, kComPorts>& devices, bool ignoreDsr) {
  for (int n = 0; n < kComPorts; ++n) {
    const std::string& device = devices[static_cast<std::size_t>(n)];
    if (!device.empty()) ports_.name(n, device, ignoreDsr);
  }
}

void Target::reopenDevices() {
  for (int n = 0; n < kComPorts; ++n) {
    const auto reopened = ports_.reopen(n);
    if (!reopened) tk_.menus.errorBox(false, reopened.reason(), kDeviceHelpTopic);
  }
}

// The built-in board's monitor keeps its register block and Real time address where it was
// built to; a configuration that names other addresses would have every run read registers the
// monitor never wrote.
std::optional<std::string> Target::builtInMonitorMismatch(const LinkConfig& config) const {
  if (ports_.attached(runLink_.portNumber())) return std::nullopt;
  const BoardOptions& b = boardOptions_;
  if (config.pBufReg == b.registerBlock && config.addrRtg == b.realTimeStart) return std::nullopt;
  return "Built-in board: its monitor needs PBufReg " + hexText(b.registerBlock, 4) +
         " and Addr Rtg " + hexText(b.realTimeStart, 4);
}

}  // namespace kavri
