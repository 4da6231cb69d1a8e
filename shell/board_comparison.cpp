#include "shell/board_comparison.h"

#include <array>

#include "asm/timing.h"
#include "base/numfmt.h"
#include "debug/cell_cursor.h"
#include "debug/execution_line.h"
#include "shell/commands.h"

namespace kavri {

namespace {
// How long the built-in board may take to reach the stop the board reached.
constexpr std::uint32_t kBuiltInWaitMs = 2000;
}  // namespace

BoardComparison::BoardComparison(const Parts& p)
    : tk_(p.tk),
      program_(p.program),
      target_(p.target),
      views_(p.views),
      objects_(p.objects),
      settings_(p.settings) {}

void BoardComparison::registerCommands(Dispatcher& d) {
  d.on(Command::kCompareBoard, [this] { toggle(); });
}

void BoardComparison::toggle() {
  const std::string_view topic = commandInfo(Command::kCompareBoard).helpTopic;
  if (on_) {
    on_ = false;
    target_.mirrorToBuiltIn(false);
    tk_.menus.errorBox(false, kOff, topic);
    return;
  }
  if (target_.builtIn()) {
    tk_.menus.errorBox(false, kNeedsDevice, topic);
    return;
  }
  on_ = true;
  target_.mirrorToBuiltIn(true);
  objects_.setObjectTransfer();  // the next run writes the object to both boards
  tk_.menus.errorBox(false, kOn, topic);
}

std::string BoardComparison::message(const Difference& d, std::string_view last) {
  return "Compare Board: " + d.what + " is " +
         hexText(static_cast<std::uint16_t>(d.board), d.digits) + "H on the board, " +
         hexText(static_cast<std::uint16_t>(d.builtIn), d.digits) +
         "H on the built-in one; last instruction " + std::string(last);
}

void BoardComparison::atStop(bool byEsc) {
  if (!on_ || target_.builtIn()) return;
  const std::string_view topic = commandInfo(Command::kCompareBoard).helpTopic;
  if (byEsc) {
    // The stop byte went to the built-in board too; it is given its time to stop, and stopped
    // if it still runs, so that it stands still before the next frame goes out.
    target_.waitBuiltInIdle(kBuiltInWaitMs);
    target_.builtInStop(0, 0, 0);
    tk_.menus.errorBox(false, kEscStop, topic);
    return;
  }
  const std::optional<Difference> d = firstDifference();
  if (d) {
    tk_.menus.errorBox(false, message(*d, last_), topic);
  } else if (stopped_) {
    tk_.menus.errorBox(false,
                       "Compare Board: the built-in board had not stopped where the board did; "
                       "it was stopped",
                       topic);
  }
}

// The last step of the built-in board's history: its address and the source line there, else
// its bytes.
std::string BoardComparison::lastInstruction(const Target::BuiltInStop& stop) const {
  if (!stop.lastStep) return "not known (no history: History 0 or a reset)";
  const std::uint16_t at = *stop.lastStep;
  std::string text = hexText(at, 4) + "H";
  const PcLine line = findPcLine(program_.lines, at);
  if (line.inSource) {
    const SourceLine& l = program_.lines.line(line.line);
    return text + " " + l.instruction() + std::string(l.extension());
  }
  const TimedInstruction i = timeInstruction(stop.atLastStep);
  const std::size_t n = i.complete ? i.length : stop.atLastStep.size();
  for (std::size_t k = 0; k < n && k < stop.atLastStep.size(); ++k)
    text += " " + hexText(stop.atLastStep[k], 2);
  return text;
}

std::optional<BoardComparison::Difference> BoardComparison::firstDifference() {
  // The board has stopped; the built-in board, which got the same bytes, may still be on its
  // way there.
  target_.waitBuiltInIdle(kBuiltInWaitMs);

  MemoryAccessLink& link = target_.memoryLink();
  const std::uint16_t memoryStart = views_.memoryWindow().start();
  std::array<std::uint8_t, kCellCount> memory{};
  if (link.readMemoryBlock(memoryStart, memory) != memory.size()) return std::nullopt;
  const Target::BuiltInStop stop = target_.builtInStop(memoryStart, memory.size(), 0);
  stopped_ = stop.wasRunning;
  last_ = lastInstruction(stop);

  // Both monitors' register blocks as they stored them (the host corrects the PC of a stop at a
  // breakpoint in its own copy only), R left out: a real board's monitor runs instructions of
  // its own, which count in R.
  RegisterBlock b;
  if (link.readMemoryBlock(settings_.link().pBufReg, b.bytes) != b.bytes.size())
    return std::nullopt;
  b.setSp(static_cast<std::uint16_t>(b.sp() + 2));  // the program's SP, as the built-in one's
  const RegisterBlock& s = stop.registers;
  struct Reg {
    const char* name;
    unsigned board, builtIn;
    int digits;
  };
  const Reg regs[] = {
      {"PC", b.pc(), s.pc(), 4},        {"SP", b.sp(), s.sp(), 4},
      {"A", b.a(), s.a(), 2},           {"F", b.f(), s.f(), 2},
      {"BC", b.bc(), s.bc(), 4},        {"DE", b.de(), s.de(), 4},
      {"HL", b.hl(), s.hl(), 4},        {"IX", b.ix(), s.ix(), 4},
      {"IY", b.iy(), s.iy(), 4},        {"I", b.i(), s.i(), 2},
      {"AF'", b.afAlt(), s.afAlt(), 4}, {"BC'", b.bcAlt(), s.bcAlt(), 4},
      {"DE'", b.deAlt(), s.deAlt(), 4}, {"HL'", b.hlAlt(), s.hlAlt(), 4},
  };
  for (const Reg& r : regs) {
    if (r.board != r.builtIn) return Difference{r.name, r.digits, r.board, r.builtIn};
  }
  for (std::size_t i = 0; i < memory.size(); ++i) {
    if (memory[i] != stop.memory[i]) {
      return Difference{"memory " + hexText(static_cast<std::uint16_t>(memoryStart + i), 4) + "H",
                        2, memory[i], stop.memory[i]};
    }
  }
  // The ports the port window reads, run by run as it reads them: the same mailbox read on
  // both boards, the built-in board's answer in its mailbox.
  const std::uint16_t portStart = views_.portWindow().start();
  const std::uint8_t lo = settings_.loPort(), hi = settings_.hiPort();
  auto excluded = [&](std::uint8_t p) { return p >= lo && p <= hi; };
  int i = 0;
  while (i < kCellCount) {
    const auto port = [&](int k) { return static_cast<std::uint8_t>(portStart + k); };
    if (excluded(port(i))) {
      ++i;
      continue;
    }
    const int first = i;
    while (i < kCellCount && !excluded(port(i))) ++i;
    std::vector<std::uint8_t> ports(static_cast<std::size_t>(i - first));
    if (!link.readPorts(port(first), ports)) return std::nullopt;
    const Target::BuiltInStop builtIn = target_.builtInStop(0, 0, ports.size());
    for (std::size_t k = 0; k < ports.size(); ++k) {
      if (ports[k] != builtIn.ports[k]) {
        return Difference{"port " + hexText(port(first + static_cast<int>(k)), 2) + "H", 2,
                          ports[k], builtIn.ports[k]};
      }
    }
  }
  return std::nullopt;
}

}  // namespace kavri
