#include "shell/target.h"

#include <fstream>
#include <iterator>

#include "base/numfmt.h"
#include "source/source_file.h"

namespace kavri {

namespace {
SerialPort& lineTo(BoardChannel which, SerialPort& channel, const BoardLines& lines) {
  return lines ? lines(which, channel) : channel;
}
}  // namespace

Target::Target(Toolkit& tk, const BoardOptions& board, const BoardLines& lines)
    : tk_(tk),
      boardOptions_(board),
      board_(board, [this](BoardMachine& m) { watches_.attachTo(m); }),
      ports_(lineTo(BoardChannel::kRunControl, board_.runControl(), lines),
             lineTo(BoardChannel::kMemoryAccess, board_.memoryAccess(), lines)),
      linkUi_(tk),
      runLink_(ports_, linkUi_, tk.clock),
      memLink_(ports_, linkUi_, tk.clock) {
  memLink_.sharePatches(&runLink_.patches());
}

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

bool Target::endOnSignal(const std::filesystem::path& note) {
  const bool boxes = tk_.menus.errorBoxesEnabled();
  tk_.menus.setErrorBoxesEnabled(false);
  if (runLink_.programMayRun()) runLink_.stop();
  if (!runLink_.patches().empty()) runLink_.restorePatches();
  tk_.menus.setErrorBoxesEnabled(boxes);
  if (runLink_.patches().empty()) return true;
  return writeFileReplacing(note, runLink_.patches().noteText());
}

std::optional<std::string> Target::takeNote(const std::filesystem::path& note) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(note, ec)) return std::nullopt;
  std::ifstream in(note, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::optional<PatchLedger> left = in.bad() ? std::nullopt : PatchLedger::fromNote(text);
  if (!left) return "Not a note of breakpoint bytes, left as it is: " + note.filename().string();
  for (const PatchLedger::Patch& p : left->pending())
    runLink_.patches().patched(p.address, p.original);
  std::filesystem::remove(note, ec);
  return std::string(kNoteMessage);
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

bool Target::reachesBuiltInBoard() const {
  return !ports_.named(runLink_.portNumber());
}

void Target::setWatchpoints(std::span<const Watchpoint> list) {
  const std::vector<Watchpoint> copy(list.begin(), list.end());
  board_.withMachine([&](BoardMachine& m) { watches_.set(m, copy); });
}

// A number with a device named reaches that device, or nothing while it is not open; only a
// number with none reaches the built-in board.
std::optional<std::uint64_t> Target::builtInTStates() const {
  if (ports_.named(runLink_.portNumber())) return std::nullopt;
  return board_.tStates();
}

}  // namespace kavri
