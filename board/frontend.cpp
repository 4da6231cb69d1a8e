/*
 * Runs a simulated board as a command of its own until a signal ends it. Options are parsed and
 * checked first, so a bad argument returns before any thread or pseudo-terminal exists. The board
 * is then built with its console and optional faulty bit, three of its serial lines are bridged to
 * pseudo-terminals, and their paths are printed. From there the calling thread only sleeps in
 * sigwait, while the work goes on in other threads.
 */
#include "board/frontend.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <mutex>
#include <optional>
#include <sstream>

#include "board/board.h"
#include "board/console.h"
#include "board/pty_bridge.h"
#include "board/stuck_bit.h"

namespace kavri {

namespace {

// An id joins a row of kBoardOptions to the parsed.has or parsed.last call that reads it, so a new
// option needs all three.
enum BoardOption { kClock = 1, kTrace, kStuckBit };

constexpr OptionSpec kBoardOptions[] = {
    {kClock, "clock", 0, OptionSpec::Value::required, "MHZ",
     "the CPU clock in MHz (default 4; 0: as fast as it goes)"},
    {kTrace, "trace", 0, OptionSpec::Value::none, "", "print every port write as out PP VV"},
    {kStuckBit, "stuck-bit", 0, OptionSpec::Value::required, "ADDR:BIT:VALUE",
     "a faulty byte: bit BIT at ADDR (hex) stays VALUE (0 or 1) when the program writes it"},
    kHelpSpec,
    kVersionSpec,
};

constexpr CommandHelp kBoardHelp{
    "kavri board", "kavri board [OPTION]...",
    "Runs the simulated Z80 board with its resident monitor on its own, its run-control and\n"
    "memory-access channels each on a pseudo-terminal whose path is printed at the start\n"
    "(\"run-control: /dev/pts/N\"), so that the program on another terminal, or any serial\n"
    "program, can reach it there. Its console (data port 06h, status port 07h) is on a third\n"
    "(\"console: /dev/pts/N\"): what the program writes is read there, what is typed there\n"
    "the program reads. The last line printed is the command that starts the program on it\n"
    "(\"kavri --com1=MEMORY-ACCESS --com2=RUN-CONTROL\"). SIGINT (Ctrl-C) or SIGTERM end it.\n"
    "\n"
    "Exit status: 0 ended by a signal, 1 the pseudo-terminals could not be opened, 2 bad\n"
    "arguments.\n",
    kBoardOptions};

}  // namespace

const CommandHelp& boardCommandHelp() {
  return kBoardHelp;
}

int runBoardCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  const ParsedArgs parsed = parseOptions(args, kBoardOptions);
  if (auto end = standardOutcome(parsed, kBoardHelp, out, err)) return *end;
  if (!parsed.operands.empty())
    return usageError(kBoardHelp, "unexpected argument '" + parsed.operands[0] + "'", err);
  BoardOptions options;
  const bool trace = parsed.has(kTrace);
  if (auto clock = parsed.last(kClock)) {
    char* end = nullptr;
    const double mhz = std::strtod(clock->c_str(), &end);
    // Rejects text with no number and trailing characters ("4MHz" stops at the M). Written as
    // !(mhz >= 0), the test refuses NaN along with negatives; infinity fails the upper limit.
    if (end == clock->c_str() || *end != '\0' || !(mhz >= 0) || mhz > 10000)
      return usageError(
          kBoardHelp,
          "--clock needs a number of MHz from 0 to 10000 (0 = as fast as possible): '" + *clock +
              "'",
          err);
    options.clockMhz = mhz;
  }
  // Declared outside the board's block because a device must outlive the board it is attached to.
  std::optional<StuckBit> stuck;
  if (auto fault = parsed.last(kStuckBit)) {
    const auto parsedFault = StuckBit::parse(*fault);
    if (!parsedFault)
      return usageError(kBoardHelp,
                        "--stuck-bit needs ADDR:BIT:VALUE, a hex address, a bit 0 to 7 and a "
                        "value 0 or 1: '" +
                            *fault + "'",
                        err);
    stuck.emplace(*parsedFault);
  }
  // Keeps trace lines from cutting into the start lines, as the board already runs when those are
  // printed.
  std::mutex outMu;
  options.onFrameAbandoned = [&err, &outMu](int channel) {
    std::lock_guard lk(outMu);
    err << "kavri board: "
        << (channel == BoardMachine::kRunControl ? "run-control" : "memory-access")
        << " frame abandoned: no byte for more than " << BoardMachine::kFramePauseMs << " ms\n"
        << std::flush;
  };
  if (trace) {
    options.onPortWrite = [&out, &outMu](std::uint8_t port, std::uint8_t value) {
      // A stream of its own keeps the hex and fill settings out of the caller's. The int casts
      // print numbers rather than characters: port 6 with value 41h gives "out 06 41".
      std::ostringstream line;
      line << "out " << std::hex << std::uppercase << std::setfill('0') << std::setw(2) << int(port)
           << ' ' << std::setw(2) << int(value) << '\n';
      std::lock_guard lk(outMu);
      out << line.str() << std::flush;
    };
  }

  // SIGINT and SIGTERM are taken by sigwait below; every thread started from here blocks them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigset_t previous;
  // A new thread inherits this mask, so the call must come before the Board is built. A thread
  // left unblocked could take the signal with its default action and end the process without any
  // destructor running.
  pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);

  int rc = 0;
  {
    ConsoleDevice console;  // the board refers to them: they outlive the board
    Board board(options, [&](BoardMachine& m) {
      // The default ports differ, so configure cannot refuse them here.
      console.configure(m, {});
      if (stuck) stuck->attachTo(m);
    });
    auto run = PtyBridge::open(board.runControl());
    // Each failure passes its reason on, so testing con alone covers all three. The bridges are
    // declared after the board and console and so are destroyed first, while the ports they were
    // given still exist.
    auto mem = run ? PtyBridge::open(board.memoryAccess()) : OpenFailure{run.reason()};
    auto con = mem ? PtyBridge::open(console.line()) : OpenFailure{mem.reason()};
    if (!con) {
      err << "kavri board: " << con.reason() << '\n';
      rc = 1;
    } else {
      {
        std::lock_guard lk(outMu);
        out << "run-control: " << (*run)->path() << '\n'
            << "memory-access: " << (*mem)->path() << '\n'
            << "console: " << (*con)->path()
            << '\n'
            // The program's default Com-Port 1 puts run control on COM2, memory access on COM1.
            << "start KAVRI on it: kavri --com1=" << (*mem)->path() << " --com2=" << (*run)->path()
            << '\n'
            << std::flush;
      }
      int sig = 0;
      // A signal that came during the setup has stayed pending and is taken here at once.
      sigwait(&stopSignals, &sig);
    }
  }
  // Runs after the block has torn down the bridges and the board, so a further signal during that
  // time waits until here.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return rc;
}

}  // namespace kavri
