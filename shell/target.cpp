/*
 * Joins the built-in board, with its timer, console, history and watchpoints, to the two links
 * that run a program and reach its memory. Both links share one set of ports, one error display
 * and one ledger of patched bytes. The history is used only inside functions handed to
 * board_.call, and several of those fill locals of the caller by reference, so the call must have
 * run them before it returns. Whether a device is named for the run link's port decides if the
 * built-in board answers for interrupts, NMI and T-states.
 */
#include "shell/target.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "base/numfmt.h"
#include "link/monitor.h"
#include "source/source_file.h"

namespace kavri {

namespace {
SerialPort& lineTo(BoardChannel which, SerialPort& channel, const BoardLines& lines) {
  // With no function given, the board's own channel is used directly.
  return lines ? lines(which, channel) : channel;
}
}  // namespace

// The set-up function reaches timer_, console_, history_ and watches_ through this, so they must
// be constructed before board_ runs it. The timer starts with default settings until setUpDevices
// gives others.
Target::Target(Toolkit& tk, const BoardOptions& board, const BoardLines& lines, int keyFd)
    : tk_(tk),
      boardOptions_(board),
      board_(board,
             [this](BoardMachine& m) {
               timer_.configure(m, {});
               console_.configure(m, consolePorts_);
               m.setJournal(&history_);
               watches_.attachTo(m);
             }),
      ports_(lineTo(BoardChannel::kRunControl, board_.runControl(), lines),
             lineTo(BoardChannel::kMemoryAccess, board_.memoryAccess(), lines)),
      linkUi_(tk, keyFd),
      runLink_(ports_, linkUi_, tk.clock),
      memLink_(ports_, linkUi_, tk.clock) {
  // One ledger for both links lets endOnSignal and takeNote work on the run link's patches alone.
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
    // A failure is reported and the loop goes on, so one bad device does not keep the later ones
    // closed.
    if (!reopened) tk_.menus.errorBox(false, reopened.reason(), kDeviceHelpTopic);
  }
}

bool Target::endOnSignal(const std::filesystem::path& note) {
  const bool boxes = tk_.menus.errorBoxesEnabled();
  // No box may wait for an answer here; the switch is put back afterwards to what it was, not
  // simply to on.
  tk_.menus.setErrorBoxesEnabled(false);
  // The program is stopped before its original bytes are written back. Patches still in the ledger
  // after that go into the note, which takeNote can read; the result is then whether the note was
  // written.
  if (runLink_.programMayRun()) runLink_.stop();
  if (!runLink_.patches().empty()) runLink_.restorePatches();
  tk_.menus.setErrorBoxesEnabled(boxes);
  if (runLink_.patches().empty()) return true;
  return writeFileReplacing(note, runLink_.patches().noteText());
}

std::optional<std::string> Target::takeNote(const std::filesystem::path& note) {
  std::error_code ec;
  // With the error code passed in, a missing path gives false and no exception, so having no note
  // is silent.
  if (!std::filesystem::is_regular_file(note, ec)) return std::nullopt;
  std::ifstream in(note, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::optional<PatchLedger> left = in.bad() ? std::nullopt : PatchLedger::fromNote(text);
  if (!left) return "Not a note of breakpoint bytes, left as it is: " + note.filename().string();
  for (const PatchLedger::Patch& p : left->pending())
    runLink_.patches().patched(p.address, p.original);
  // Removed only after its patches are in the ledger, so they are not lost between the two.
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

void Target::setWatchpoints(std::span<const Watchpoint> list) {
  const std::vector<Watchpoint> copy(list.begin(), list.end());
  // The locals are captured by reference and end with this method.
  board_.call([&](BoardMachine& m) { watches_.set(m, copy); });
}

// A number with a device named reaches that device, or nothing while it is not open; only a
// number with none reaches the built-in board.
bool Target::builtIn() const {
  return !ports_.named(runLink_.portNumber());
}

std::optional<std::string> Target::setUpDevices(TimerSettings timer, ConsolePorts console) {
  // The timer is set before the ports are checked, so it takes effect even when the console ports
  // are refused.
  board_.call([this, timer](BoardMachine& m) { timer_.configure(m, timer); });
  const auto serial = [](std::uint8_t p) { return p == 0x04 || p == 0x05; };
  // Equal ports such as 10/10 are refused, and so is a pair with 04 or 05 in either place.
  if (console.data == console.status || serial(console.data) || serial(console.status)) {
    return "Console ports " + hexText(console.data, 2) + "/" + hexText(console.status, 2) +
           " refused: Con.Data and Con.Stat must be two ports other than 04 and 05 (the serial "
           "channel); the console stays on " +
           hexText(consolePorts_.data, 2) + "/" + hexText(consolePorts_.status, 2);
  }
  // Unchanged ports leave the console as it is, without configuring it again.
  if (console.data != consolePorts_.data || console.status != consolePorts_.status) {
    consolePorts_ = console;
    board_.call([this, console](BoardMachine& m) { console_.configure(m, console); });
  }
  return std::nullopt;
}

std::optional<Target::Interrupts> Target::builtInInterrupts() const {
  if (!builtIn()) return std::nullopt;
  return Interrupts{board_.interrupts(), board_.lastInterrupt()};
}

bool Target::raiseNmi() {
  if (!builtIn()) return false;
  board_.call([](BoardMachine& m) { m.requestNmi(); });
  return true;
}

void Target::setHistoryLength(std::size_t steps) {
  board_.call([&](BoardMachine& m) {
    // Asking for the present length does nothing, so the journal stays attached and the history is
    // not resized.
    if (steps == history_.capacity()) return;
    // The journal is detached while its capacity changes; with a length of 0 it stays detached.
    m.setJournal(nullptr);
    history_.setCapacity(steps);
    if (steps > 0) m.setJournal(&history_);
  });
}

Target::StepBack Target::stepBackBuiltIn() {
  StepBack r;
  board_.call([&](BoardMachine& m) {
    // Only an idle board is stepped back. Otherwise running is set and the other results keep
    // their defaults.
    if (m.state() != BoardMachine::State::kIdle) {
      r.running = true;
      return;
    }
    // Read before the step back, so it tells the state of the history as the user left it.
    r.cleared = history_.cleared();
    r.undone = history_.stepBack(m);
    for (std::size_t i = 0; i < RegisterBlock::kSize; ++i) {
      // The address wraps at 64K: a block at FFF8 has its ninth byte at 0000.
      r.registers.bytes[i] = m.memory()[(boardOptions_.registerBlock + i) & 0xFFFF];
    }
    // The block's SP is below the PC the monitor keeps on the stack; the host's is the
    // program's, as the run-control link fetches it.
    r.registers.setSp(static_cast<std::uint16_t>(r.registers.sp() + 2));
    r.left = history_.size();
  });
  return r;
}

Target::BuiltInStop Target::builtInStop(std::uint16_t memoryStart, std::size_t memoryCount,
                                        std::size_t portCount) {
  BuiltInStop r;
  board_.call([&](BoardMachine& m) {
    if (m.state() != BoardMachine::State::kIdle) {
      r.wasRunning = true;
      // Comes before the reads below, which are meant to show the stopped program.
      m.input(BoardMachine::kRunControl, monitor::kAttention, 0);  // stops it as the host would
    }
    const auto bytes = [&](std::uint16_t from, std::size_t n) {
      std::vector<std::uint8_t> v(n);
      // Wraps as well: four bytes from FFFE come from FFFE, FFFF, 0000 and 0001.
      for (std::size_t i = 0; i < n; ++i) v[i] = m.memory()[(from + i) & 0xFFFF];
      return v;
    };
    const std::vector<std::uint8_t> block =
        bytes(boardOptions_.registerBlock, RegisterBlock::kSize);
    std::copy(block.begin(), block.end(), r.registers.bytes.begin());
    // The same correction as in stepBackBuiltIn: a stored SP of 7FFE becomes 8000, above the two
    // bytes of the kept PC.
    r.registers.setSp(static_cast<std::uint16_t>(r.registers.sp() + 2));
    r.memory = bytes(memoryStart, memoryCount);
    // The port values come from the monitor's mailbox in memory; no port is read here.
    r.ports = bytes(monitor::kMailboxData, portCount);
    r.lastStep = history_.lastPc();
    // With no step in the history, atLastStep keeps its default.
    if (r.lastStep) r.atLastStep = bytes(*r.lastStep, 4);
  });
  return r;
}

std::optional<std::uint16_t> Target::builtInLastStep() {
  std::optional<std::uint16_t> pc;
  board_.call([&](BoardMachine&) { pc = history_.lastPc(); });
  return pc;
}

std::optional<std::uint64_t> Target::builtInTStates() const {
  // A named device gives no count even while it is not open. RunMeter takes the empty answer at
  // its start as the sign to add up the steps' timing instead.
  if (ports_.named(runLink_.portNumber())) return std::nullopt;
  return board_.tStates();
}

}  // namespace kavri
