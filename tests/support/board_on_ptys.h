#pragma once
// The simulated board reached as a board behind a serial device is: its two channels on
// pseudo-terminals, unpaced, their paths given to the program as Com-Port 0 (memory access) and
// Com-Port 1 (run control).
#include <functional>
#include <memory>

#include "board/board.h"
#include "board/pty_bridge.h"
#include "shell/app.h"
#include "tests/support/opened.h"

namespace kavri::testing {

struct BoardOnPtys {
  explicit BoardOnPtys(const std::function<void(BoardMachine&)>& attachDevices = {})
      : board(unpaced(), attachDevices),
        runLine(PtyBridge::open(board.runControl())),
        memLine(PtyBridge::open(board.memoryAccess())) {}
  // Both bridges open, else the first one's reason.
  ::testing::AssertionResult opened() const {
    if (const auto run = isOpened(runLine); !run) return run;
    return isOpened(memLine);
  }
  // The program's options with the two devices named.
  void nameIn(AppOptions& o) const {
    o.comDevice[0] = (*memLine)->path();
    o.comDevice[1] = (*runLine)->path();
  }

  Board board;
  Opened<std::unique_ptr<PtyBridge>> runLine, memLine;  // closed before the board

 private:
  static BoardOptions unpaced() {
    BoardOptions options;
    options.clockMhz = 0;
    return options;
  }
};

}  // namespace kavri::testing
