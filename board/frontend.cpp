#include "board/frontend.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <mutex>
#include <sstream>

#include "board/board.h"
#include "board/pty_bridge.h"

namespace kavri {

int runBoardCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  BoardOptions options;
  bool trace = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--trace") {
      trace = true;
    } else if (args[i] == "--clock" && i + 1 < args.size()) {
      char* end = nullptr;
      const double mhz = std::strtod(args[++i].c_str(), &end);
      if (end == args[i].c_str() || *end != '\0' || !(mhz >= 0) || mhz > 10000) {
        err << "kavri board: --clock needs a number of MHz (0 = as fast as possible)\n";
        return 2;
      }
      options.clockMhz = mhz;
    } else {
      err << "usage: kavri board [--clock MHZ] [--trace]\n";
      return 2;
    }
  }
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
  pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);

  int rc = 0;
  {
    Board board(options);
    auto run = PtyBridge::open(board.runControl());
    auto mem = run ? PtyBridge::open(board.memoryAccess()) : OpenFailure{run.reason()};
    if (!mem) {
      err << "kavri board: " << mem.reason() << '\n';
      rc = 1;
    } else {
      {
        std::lock_guard lk(outMu);
        out << "run-control: " << (*run)->path() << '\n'
            << "memory-access: " << (*mem)->path() << '\n'
            << std::flush;
      }
      int sig = 0;
      sigwait(&stopSignals, &sig);
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return rc;
}

}  // namespace kavri
